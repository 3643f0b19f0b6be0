// Sequential runs of a CT-XAFS series, and setup files.
#include "body.h"

#include "app/log.h"
#include "app/textutils.h"
#include "automation/xafsbatch.h"
#include "display/seekctrl.h"
#include "input/selectdir.h"
#include "ui_body.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

// Sets the sequential range to cover every one of `count` sets, from 1 to count, unless the user
// asked to keep the range on a new set; 12 sets give From 1 and To 12.
void Body::newSets(int count)
{
    if (ui->keepOnNewSet->isChecked())
        return;
    ui->SeqCalcFrom->setValue(1);
    ui->SeqCalcTo->setValue(count);
}

void Body::setFirstImageSet()
{
    // The spin boxes count from 1 and the set index sent on counts from 0, so From = 1 asks for
    // set 0. The stage message carries the interval returned by takeInterval.
    emit stage(tr("Loading first Data Set"), qulonglong(xafsBatch->takeInterval()));
    emit setFirstSet(ui->SeqCalcFrom->value() - 1);
}

void Body::setNextImageSet()
{
    emit stage(tr("Loading next Data Set"), qulonglong(xafsBatch->takeInterval()));
    // The bound is also sent 0-based: To = 12 sends 11.
    emit setNextSet(ui->SeqCalcTo->value() - 1);
}

void Body::startingSeqCalc()
{
    // The button keeps this colour while a sequential run goes on, until finishedSeqCalc sets the
    // other one.
    ui->SeqCalc->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 128);"));
}

void Body::finishedSeqCalc()
{
    ui->SeqCalc->setStyleSheet(QStringLiteral("background-color: rgb(213, 245, 255);"));
}

void Body::noticedStage(QString msg, qlonglong dEt)
{
    ui->ProgressMsg->setText(msg);
    // Dividing by 100 in integers and then by 10.0 keeps one truncated decimal of dEt / 1000:
    // 12345 is shown as 12.3. The total is elapsed() divided by 1000.
    ui->DeltaET->setText(QString::number(int(dEt / 100) / 10.0, 'g', 6));
    ui->TotalET->setText(QString::number(xafsBatch->elapsed() / 1000));
}

void Body::showSaveSetupD()
{
    // One dialog serves saving and loading; this flag tells saveLoadFileSelected which of the two
    // to run on the chosen name.
    setupDialogSaves = true;
    setupDialog->setAcceptMode(QFileDialog::AcceptSave);
    setupDialog->setFileMode(QFileDialog::AnyFile);
    setupDialog->show();
}

void Body::showLoadSetupD()
{
    setupDialogSaves = false;
    setupDialog->setAcceptMode(QFileDialog::AcceptOpen);
    setupDialog->setFileMode(QFileDialog::ExistingFile);
    setupDialog->show();
}

void Body::saveLoadFileSelected(QString fname)
{
    if (setupDialogSaves)
        saveSetup(fname);
    else
        loadSetup(fname);
}

namespace {

// A value that holds blanks is quoted, so that it loads back whole.
QString valueText(const QString &v)
{
    // Any whitespace character causes quoting, so "/data/ct set" is written in quotes. A value
    // without one, including an empty value, is written as it is.
    for (const QChar c : v) {
        if (c.isSpace())
            return u'"' + v + u'"';
    }
    return v;
}

// The directory of the first listed file and a pattern of its suffix, as images_load takes.
QString dirAndPattern(const QString &file)
{
    // "/data/ct/img001.tif" gives "/data/ct *.tif": only the directory is quoted if needed. A file
    // without a suffix gives a pattern of "*.".
    const QFileInfo info(file);
    return valueText(info.absolutePath()) + QStringLiteral(" *.") + info.suffix();
}

// Writes one setup line per call: the command word, then its value as text, then a newline.
class SetupWriter
{
public:
    explicit SetupWriter(QTextStream &out) : out(out) { }
    void text(const char *line) { out << line << '\n'; }
    void entry(const QString &word, const QString &value)
    {
        // Words shorter than 25 characters are padded by padRight to 25 so the values line up.
        // Longer words get a single space: "seq_exec_keep_range_on_new_set" is 30 characters and
        // its value follows after one blank.
        out << (word.size() < 25 ? padRight(word, 25) : word + u' ') << value << '\n';
    }
    void entry(const char *word, const QString &value) { entry(QLatin1String(word), value); }
    void onOff(const char *word, bool on)
    {
        entry(word, on ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void integer(const char *word, int v) { entry(word, QString::number(v)); }
    // Six significant digits: 1024.567 is written as 1024.57.
    void real(const char *word, double v) { entry(word, QString::number(v, 'g', 6)); }
    void path(const char *word, const QString &v) { entry(word, valueText(v)); }

private:
    QTextStream &out;
};

} // namespace

void Body::saveSetup(QString fname)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed save
    // therefore leaves an earlier setup file as it was.
    QSaveFile file(fname);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        logWithFile(QStringLiteral("can't open save setup file : "), fname);
        return;
    }
    QTextStream out(&file);
    SetupWriter w(out);
    Ui::Body *f = ui.get();
    ProcCtrl *proc = f->procCtrl;

    w.text("### zorvik setup saving setup file");
    w.text("");
    w.text("## Original Images");
    w.text("");
    const QStringList files = f->CTFiles->files();
    // The word is written with a leading '#', and only the first listed file is used, reduced to
    // its directory and suffix pattern.
    if (!files.isEmpty())
        w.entry(QStringLiteral("#%1").arg(QLatin1String("images_load")),
                dirAndPattern(files.first()));
    w.onOff("images_new_on_load", f->CTFiles->loadNewFiles());
    w.onOff("images_keep_setup", f->CTFiles->keepConditions());
    // Two values on one line: the multi flag as 1 or 0, then the multiTimes count.
    w.entry("images_multi",
            QStringLiteral("%1 %2").arg(f->CTFiles->multi() ? 1 : 0).arg(f->CTFiles->multiTimes()));
    w.integer("images_seek", f->seekCtrl->value());
    w.path("i0_load", f->I0ImgSel->path());
    w.path("bg_load", f->BGImgSel->path());

    w.text("");
    w.text("## CT Reconstruction setting");
    w.text("");
    w.integer("ct_proc_slice", proc->sliceNo());
    w.real("ct_angle_origin", proc->angleOriginDeg());
    w.real("ct_dataset_range", proc->dataSetRangeDeg());
    w.entry("ct_use_partial_data_set",
            proc->usePartialDataSet() ? QStringLiteral("1") : QStringLiteral(" 0"));
    w.integer("ct_dataset_using_images", proc->dataSetUsingImages());
    w.integer("ct_dataset_start_image_no", proc->dataSetStartImageNo());
    w.onOff("ct_auto_exec", proc->autoExec());
    w.integer("ct_slice_from", proc->sliceFrom());
    w.integer("ct_slice_to", proc->sliceTo());
    w.integer("ct_slice_step", proc->sliceStep());
    w.integer("ct_threads", proc->threads());
    w.real("ct_cor", proc->cor());
    // The file holds the opposite flag, so a vertical axis writes 0.
    w.onOff("ct_rot_ax_is_h", !proc->rotAxIsV());
    CalcParams recorded;
    // The recorded centres are read through a full parameter fill. Each is written as slice, then
    // centre: for example "512 1023.5".
    proc->fillCalcParams(recorded, false, false);
    w.entry("ct_recorded_cor_1",
            QStringLiteral("%1 %2")
                .arg(recorded.recSlice1)
                .arg(QString::number(recorded.recCor1, 'g', 6)));
    w.entry("ct_recorded_cor_2",
            QStringLiteral("%1 %2")
                .arg(recorded.recSlice2)
                .arg(QString::number(recorded.recCor2, 'g', 6)));

    w.text("");
    w.text("## CT Reconstruction calculation");
    w.text("");
    w.onOff("calc_ct1", f->SelectCt1->isChecked());
    w.onOff("calc_show_res", f->ShowCalcRes->isChecked());
    w.onOff("fix_color_scale", f->FixColorScale->isChecked());
    w.real("fix_color_min", colorMin());
    w.real("fix_color_max", colorMax());
    w.onOff("auto_save_image", f->AutoSaveImage->isChecked());
    w.path("auto_save_image_path", f->SelectImageSaveDir->path());
    w.path("auto_save_image_name", f->SelectImageSaveDir->name());
    w.path("auto_save_image_tag", f->SelectImageSaveDir->addTag());
    w.onOff("auto_save_data", f->AutoSaveData->isChecked());
    w.path("auto_save_data_path", f->SelectDataSaveDir->path());
    w.path("auto_save_data_name", f->SelectDataSaveDir->name());
    w.path("auto_save_data_tag", f->SelectDataSaveDir->addTag());
    w.real("auto_save_data_upper_limit", f->DataUpperLimit->text().toDouble());
    w.real("auto_save_data_lower_limit", f->DataLowerLimit->text().toDouble());
    w.real("auto_save_data_offset", f->DataOffset->text().toDouble());
    w.onOff("auto_save_in_sub_folders", f->SaveInSubFolders->isChecked());
    w.onOff("auto_save_in_sub_folders_of_energy", f->SubOfEnergy->isChecked());

    w.text("");
    w.text("## Additional Settings for CT-XAFS");
    w.text("");
    w.onOff("add_inf_show", f->ShowAdditionalInfo->isChecked());
    w.onOff("add_inf_KWZ_standard", f->SelDDir->isKWZStandard());
    w.path("seq_exec_dir", f->SelDDir->selDir()->dirName());
    w.path("seq_exec_file_pattern", f->SelDDir->pattern());
    const QStringList i0Files = f->SelI0Files->files();
    if (!i0Files.isEmpty())
        w.entry("seq_exec_select_i0", dirAndPattern(i0Files.first()));
    w.onOff("seq_exec_keep_range_on_new_set", f->keepOnNewSet->isChecked());

    // The stream's buffer must reach the file before commit. A failed commit is logged with the
    // same text as a failed open.
    out.flush();
    if (!file.commit())
        logWithFile(QStringLiteral("can't open save setup file : "), fname);
}

void Body::loadSetup(QString fname)
{
    QFile file(fname);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        logWithFile(QStringLiteral("can't open save setup file : "), fname);
        return;
    }
    QTextStream in(&file);
    QString line;
    // Each line is parsed and run as a command with the Replay source, in file order, as it is
    // read.
    while (in.readLineInto(&line))
        execLine(parseCommand(line), Session::Source::Replay);
}
