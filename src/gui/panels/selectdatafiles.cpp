/*
 * Chooses the data or I0 image files to load and lists them in the Selected box. It also holds the
 * load options (new or added files, loading one file several times, a row window, an exposure
 * time) and a progress bar. Without a session, a choice is turned into a file list and emitted as
 * filesSelected. After setSession the choice goes to the session, and the list is rebuilt from the
 * session's signals. For data files the options are bound to the session's settings; an I0 list
 * only mirrors the session's I0 files.
 */
#include "panels/selectdatafiles.h"

#include "session/session.h"
#include "support/configstore.h"
#include "ui_selectdatafiles.h"
#include "widgets/readout.h"
#include "widgets/settingsbinding.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>

#include <algorithm>

SelectDataFiles::SelectDataFiles(QWidget *parent)
    : QFrame(parent), ui(std::make_unique<Ui::SelectDataFiles>())
{
    ui->setupUi(this);
    // The progress of a load keeps its room while hidden: the row, and with it the main window
    // that the pictures are placed beside, keeps one width.
    QSizePolicy progressPolicy = ui->LoadProgress->sizePolicy();
    progressPolicy.setRetainSizeWhenHidden(true);
    ui->LoadProgress->setSizePolicy(progressPolicy);
    // The row fields show their placeholder ("all", or its translation) whole.
    for (QLineEdit *rows : {ui->LoadRowsFrom, ui->LoadRowsTo}) {
        // Each row field is made as wide as the wider of its placeholder and five digits, so a
        // translated placeholder longer than 00000 still shows whole.
        const QString digits = QStringLiteral("00000");
        const QString hint = rows->placeholderText();
        ReadOut::fit(
            rows, ReadOut::widthFor(rows, hint) > ReadOut::widthFor(rows, digits) ? hint : digits);
    }
    // The exclusive group keeps at most one of new files and added files checked at a time.
    loadMode = new QButtonGroup(this);
    loadMode->addButton(ui->LoadNewFiles);
    loadMode->addButton(ui->AddFiles);
    loadMode->setExclusive(true);

    fileDialog = new QFileDialog(this);
    fileDialog->setFileMode(QFileDialog::ExistingFiles);
    fileDialog->setAcceptMode(QFileDialog::AcceptOpen);
    fileDialog->setNameFilters({tr("Itex File (*.img)"), tr("Tiff File (*.tif *.tiff)"),
                                tr("HDF5 File (*.h5 *.hdf5 *.nxs)"), tr("Any Files (* *.*)")});
    fileDialog->setDirectory(dataRoot());
    connect(fileDialog, &QFileDialog::filesSelected, this, &SelectDataFiles::filesChosen);

    connect(ui->Select, &QPushButton::clicked, this, &SelectDataFiles::showDialog);
    connect(ui->Clear, &QPushButton::clicked, this, &SelectDataFiles::clearFiles);
    connect(ui->Selected, &QComboBox::currentIndexChanged, this,
            &SelectDataFiles::currentIndexChanged);
}

SelectDataFiles::~SelectDataFiles() = default;

void SelectDataFiles::setSession(Session *s, bool i0Files)
{
    session = s;
    i0List = i0Files;
    // An I0 list only follows the session's I0 files and is rebuilt whole on each change; none of
    // the load options are bound for it.
    if (i0Files) {
        connect(s, &Session::i0FilesChanged, this, [this](const QStringList &files) {
            clearList();
            for (const QString &file : files)
                addFileName(file);
        });
        return;
    }
    Settings *st = s->settings();
    // The LoadNewFiles setting is bound to both buttons, so it chooses between new files and added
    // files.
    Bind::toggle(st, Settings::LoadNewFiles, ui->LoadNewFiles, ui->AddFiles);
    Bind::toggle(st, Settings::KeepConditions, ui->KeepConditions);
    Bind::toggle(st, Settings::Multi, ui->LoadMultiTimes);
    Bind::text(st, Settings::MultiTimes, ui->MultiTimes);
    Bind::text(st, Settings::RowFrom, ui->LoadRowsFrom);
    Bind::text(st, Settings::RowTo, ui->LoadRowsTo);
    Bind::text(st, Settings::ImagesExpTime, ui->ExpTime);
    connect(s, &Session::dataFileAdded, this, &SelectDataFiles::addFileName);
    connect(s, &Session::dataFilesCleared, this, &SelectDataFiles::clearList);
    connect(s, &Session::loadProgress, this, &SelectDataFiles::showLoadProgress);
}

void SelectDataFiles::showDialog()
{
    fileDialog->show();
}

void SelectDataFiles::filesChosen(const QStringList &files)
{
    // With a session, the files go to the session, which fills the list through its signals.
    if (session) {
        if (i0List)
            session->chooseI0Files(files);
        else
            session->chooseDataFiles(files);
        return;
    }
    const bool newFile = ui->LoadNewFiles->isChecked();
    if (newFile)
        clearFiles();
    // Without multiple loading, or with no files chosen, the files are passed on unchanged.
    if (!ui->LoadMultiTimes->isChecked() || files.isEmpty()) {
        emit filesSelected(files, newFile);
        return;
    }
    // Only the first file is repeated: with MultiTimes 3 and files a and b, the list is a, a, a. A
    // text that is not a number reads as 0 and gives an empty list.
    const int times = ui->MultiTimes->text().toInt();
    QStringList copies;
    for (int i = 0; i < times; ++i)
        copies << files.first();
    emit filesSelected(copies, newFile);
}

void SelectDataFiles::addFileName(const QString &path)
{
    ui->Selected->addItem(path);
    ui->Count->setText(QString::number(ui->Selected->count()));
}

void SelectDataFiles::loadDir(const QString &dir, const QStringList &patterns, bool moveDialog)
{
    if (moveDialog)
        fileDialog->setDirectory(dir);
    if (session) {
        if (i0List)
            session->loadI0Dir(dir, patterns);
        else
            session->loadDataDir(dir, patterns);
        return;
    }
    // Without a session the directory is listed here: only files matching the patterns, sorted by
    // name without regard to case, with the dot entries left out.
    if (ui->LoadNewFiles->isChecked())
        clearFiles();
    QDir d(dir);
    const QFileInfoList entries = d.entryInfoList(patterns, QDir::Files | QDir::NoDotAndDotDot,
                                                  QDir::Name | QDir::IgnoreCase);
    QStringList files;
    for (const QFileInfo &fi : entries)
        files << fi.absoluteFilePath();
    filesChosen(files);
}

void SelectDataFiles::loadFileInfos(const QFileInfoList &list)
{
    QStringList files;
    // filePath keeps each path as the info entry holds it, relative or absolute.
    for (const QFileInfo &fi : list)
        files << fi.filePath();
    filesChosen(files);
}

void SelectDataFiles::setSimpleMode(bool f)
{
    for (QWidget *w :
         {static_cast<QWidget *>(ui->LoadNewFiles), static_cast<QWidget *>(ui->AddFiles),
          static_cast<QWidget *>(ui->KeepConditions)})
        w->setVisible(!f);
    // Options shown elsewhere stay where they are.
    if (!loadOptionsTaken) {
        ui->SepLine->setVisible(!f);
        ui->LoadOptions->setVisible(!f);
    }
    // Simple mode hides the choice between new and added files, so it fixes the choice to new
    // files.
    if (f)
        ui->LoadNewFiles->setChecked(true);
}

QWidget *SelectDataFiles::takeLoadOptions()
{
    // The flag keeps setSimpleMode from showing or hiding the options that were moved elsewhere.
    loadOptionsTaken = true;
    ui->SepLine->hide();
    return ui->LoadOptions;
}

bool SelectDataFiles::keepConditions() const
{
    return ui->KeepConditions->isChecked();
}

bool SelectDataFiles::loadNewFiles() const
{
    return ui->LoadNewFiles->isChecked();
}

void SelectDataFiles::setLoadNewFiles(bool f)
{
    (f ? ui->LoadNewFiles : ui->AddFiles)->setChecked(true);
}

void SelectDataFiles::setKeepConditions(bool f)
{
    ui->KeepConditions->setChecked(f);
}

void SelectDataFiles::setMulti(bool f, int times)
{
    ui->LoadMultiTimes->setChecked(f);
    ui->MultiTimes->setText(QString::number(times));
}

bool SelectDataFiles::multi() const
{
    return ui->LoadMultiTimes->isChecked();
}

int SelectDataFiles::multiTimes() const
{
    return ui->MultiTimes->text().toInt();
}

void SelectDataFiles::setTitle(const QString &title)
{
    ui->Title->setText(title);
}

void SelectDataFiles::setSelectText(const QString &text)
{
    ui->Select->setText(text);
}

QStringList SelectDataFiles::files() const
{
    QStringList list;
    for (int i = 0; i < ui->Selected->count(); ++i)
        list << ui->Selected->itemText(i);
    return list;
}

void SelectDataFiles::clearFiles()
{
    // Data files are cleared by the session, whose dataFilesCleared signal empties the list. An I0
    // list, or a list without a session, is emptied here.
    if (session && !i0List) {
        session->clearDataFiles();
        return;
    }
    clearList();
}

void SelectDataFiles::clearList()
{
    ui->Selected->clear();
    ui->Count->setText(QStringLiteral("0"));
    emit filesCleared();
}

void SelectDataFiles::prev()
{
    const int i = ui->Selected->currentIndex();
    // prev does nothing at the first entry, as next does at the last; select ignores an index out
    // of range.
    if (i > 0)
        ui->Selected->setCurrentIndex(i - 1);
}

void SelectDataFiles::next()
{
    const int i = ui->Selected->currentIndex();
    if (i + 1 < ui->Selected->count())
        ui->Selected->setCurrentIndex(i + 1);
}

void SelectDataFiles::select(int idx)
{
    if (idx >= 0 && idx < ui->Selected->count())
        ui->Selected->setCurrentIndex(idx);
}

void SelectDataFiles::setExpTime(double time)
{
    ui->ExpTime->setText(QString::number(time, 'g', 6));
}

double SelectDataFiles::expTime() const
{
    return ui->ExpTime->text().toDouble();
}

void SelectDataFiles::rowWindow(int &from, int &to) const
{
    bool okFrom = false, okTo = false;
    from = ui->LoadRowsFrom->text().toInt(&okFrom);
    to = ui->LoadRowsTo->text().toInt(&okTo);
    // An empty or non-numeric field, a negative start or an end before the start all mean the
    // whole image, given as from 0, to -1. Example: from 10 and to 5 gives 0 and -1.
    if (!okFrom || !okTo || from < 0 || to < from) {
        from = 0;
        to = -1;
    }
}

void SelectDataFiles::setRowWindow(int from, int to)
{
    // A negative start or an end before the start empties both fields, which then show their
    // placeholder.
    const bool whole = from < 0 || to < from;
    ui->LoadRowsFrom->setText(whole ? QString() : QString::number(from));
    ui->LoadRowsTo->setText(whole ? QString() : QString::number(to));
}

void SelectDataFiles::showLoadProgress(int done, int total)
{
    // The maximum is at least 1, so a zero total still leaves a valid range, and the value is
    // clamped into that range.
    ui->LoadProgress->setMaximum(std::max(total, 1));
    ui->LoadProgress->setValue(std::clamp(done, 0, std::max(total, 1)));
    // The bar shows only while a load with a total is unfinished: 4 of 10 shows it, while 10 of 10
    // or any total of 0 hides it.
    ui->LoadProgress->setVisible(total > 0 && done < total);
}
