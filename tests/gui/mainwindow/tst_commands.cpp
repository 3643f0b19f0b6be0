/*
 * Drives the main window's batch command words and its setup files against image and slice files
 * written into one temporary directory. Fixtures come from writeSeries (projection images of one
 * phantom, one set per energy) and writeSlices (result data slices). Tests call batchExCmd
 * directly, or load a batch file and follow the runner through a Journal connected by queued
 * signals. Setups are saved by one window and loaded by a second, so each value has to travel
 * through the file. initTestCase must set `scan` before any fixture is written, and every test
 * works in its own subdirectory of `tmp`.
 */
#include "support/configstore.h"
#include "support/runproblems.h"
#include "support/textutils.h"
#include "automation/batch.h"
#include "automation/xafsbatch.h"
#include "ctseries.h"
#include "widgets/seekctrl.h"
#include "imagewriters.h"
#include "panels/i0ofimage.h"
#include "io/imgdatas.h"
#include "panels/selectdir.h"
#include "logcapture.h"
#include "mainwindow/body.h"
#include "panels/procctrl.h"
#include "panels/ctcalc.h"
#include "panels/ctcalc2ui.h"
#include "panels/ctdisp.h"
#include "io/resultfile.h"
#include "ui_body.h"
#include "panels/ctview.h"
#include "volume/slicedatas.h"
#include "panels/slicesctrl.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Collects what happens on the GUI thread in the order it happens.
class Journal : public QObject
{
    Q_OBJECT

public:
    // Command lines and stage messages, in the order the event loop delivers them to this object.
    QStringList entries;
    // Optional hook, called after the line is recorded. Tests use it to sample the window's state
    // at the moment the runner hands out a given command word.
    std::function<void(const BatchCmd &)> onCommand;

public slots:
    // Records the line before calling the hook, so the hook already finds its own line in
    // `entries`.
    void command(BatchCmd cmd)
    {
        entries << cmd.line;
        if (onCommand)
            onCommand(cmd);
    }
    // The "stage " prefix keeps stage messages apart from command lines in the single list.
    void stage(QString msg) { entries << "stage " + msg; }
};

// Each private slot is one test; QTest runs them in declaration order, all against the same `tmp`
// and `scan`.
class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyCommandSetsItsControl();
    void completionOfCommands();
    void calcExecHoldsTheNextLine();
    void setupRoundTrip();
    void setupFileLayout();
    void setupRestoresEverySavedControl();
    void nonFiniteNumbersAreRefused();
    void setupKeepsEveryText_data();
    void setupKeepsEveryText();
    void setupCommands();
    void qualityOptionsInSetups();
    void badLinesNameTheirFileAndLine();
    void nestedSetupLoads();
    void everyCommandIsDocumented();
    void unreadableSetup();
    void sequentialRunOverDataSets();
    void view3dRunLeavesAPicture();
    void view3dCommandsSetTheView();
    void view3dLinesThatCannotBeCarriedOut();

private:
    // Writes scan.projections images per energy, named s-<energy>eV-<k>.img with k padded to three
    // digits: energy 7112 and k = 5 give s-7112eV-005.img. The padding makes name order match
    // projection order.
    void writeSeries(const QString &dir, const QList<int> &energies);
    // Result data files v-00000.dat, v-00001.dat, ... of 4 x 4 points, slice j holding
    // 10 j + x + z (so the stack's range is 0 .. 10 (count - 1) + 6), and a file the pattern
    // *.dat leaves out.
    void writeSlices(const QString &dir, int count);
    // Arguments that change a saved row from `current`, by the row's argument kind; files and
    // directories are made in `dir`. Empty for kinds the test cannot make up values for.
    QStringList changedValues(const Command &row, const QString &current, const QString &dir);
    // Lives for the whole run. Each test works in its own subdirectory, so one test's files never
    // match another test's file pattern.
    QTemporaryDir tmp;
    // The geometry every fixture image is written with.
    CtScan scan;
};

// Sets the geometry before any test writes images: 32 columns, 3 rows and 30 projections per set,
// with 16.5 as the centre, the value later lines pass as ct_cor 16.5.
void TestCommands::initTestCase()
{
    QVERIFY(tmp.isValid());
    scan.width = 32;
    scan.height = 3;
    scan.projections = 30;
    scan.cor = 16.5;
}

void TestCommands::writeSeries(const QString &dir, const QList<int> &energies)
{
    // mkpath creates every missing parent as well.
    QDir().mkpath(dir);
    // One phantom serves every energy. The counts depend only on the projection number k, so every
    // set holds the same images.
    const Phantom phantom = Phantom::sheppLogan(12, 0.03);
    for (int e : energies) {
        for (int k = 0; k < scan.projections; ++k) {
            // A failed QVERIFY returns only from this helper. The calling test goes on, with the
            // failure already recorded.
            QVERIFY(writeItex16(
                QStringLiteral("%1/s-%2eV-%3.img").arg(dir).arg(e).arg(k, 3, 10, QChar(u'0')),
                scan.width, scan.height, projectionCounts(phantom, scan, k)));
        }
    }
}

// Runs one line per command word and checks the control it should set. Cases run in list order,
// each on the state the earlier ones left behind.
void TestCommands::everyCommandSetsItsControl()
{
    const QString dir = tmp.filePath("cmds");
    writeSeries(dir + "/data", {7112});
    QVERIFY(writeItex16(dir + "/i0.img", scan.width, scan.height, flatCounts(scan)));
    QVERIFY(writeItex16(dir + "/bg.img", scan.width, scan.height, darkCounts(scan)));
    QDir().mkpath(dir + "/i0s");
    // One I0 image in its own directory, so seq_exec_select_i0 finds exactly one file, as its case
    // expects.
    QVERIFY(writeItex16(dir + "/i0s/i0-7112eV-0.img", scan.width, scan.height, flatCounts(scan)));

    Body body;
    Ui::Body *f = body.form();
    ProcCtrl *p = f->procCtrl;
    // Sets the runner's result flag before each line, so a case can check whether its own line
    // cleared it.
    auto run = [&](const QString &line) {
        body.batchRunner()->ok = true;
        body.batchExCmd(parseCommand(line));
    };

    // A command line paired with the check that must hold right after it runs.
    struct Case
    {
        QString line;
        std::function<bool()> holds;
    };
    // Order carries meaning. "images_multi 1.5 3" follows "images_multi 1 12" to show that a
    // fraction switches multi off. Each clear follows its load. "calc_ct2 0" and "calc_ct1 0"
    // leave the other choice checked. "auto_save_data_digits many" relies on the 0 case before it
    // having left 1.
    const QList<Case> cases = {
        {"images_load " + dir + "/data *.img", [&] { return body.isLoading(); }},
        {"IMAGES_ADD_ON_LOAD 1", [&] { return !f->CTFiles->loadNewFiles(); }},
        {"images_new_on_load 1", [&] { return f->CTFiles->loadNewFiles(); }},
        {"images_exp_time 0.25", [&] { return f->CTFiles->expTime() == 0.25; }},
        {"images_multi 1 12",
         [&] { return f->CTFiles->multi() && f->CTFiles->multiTimes() == 12; }},
        {"images_multi 1.5 3", [&] { return !f->CTFiles->multi(); }}, // a fraction switches off
        {"images_keep_setup 0", [&] { return !f->CTFiles->keepConditions(); }},
        {"images_seek 9999", [&] { return f->seekCtrl->value() == f->seekCtrl->maximum(); }},
        {"images_seek -3", [&] { return f->seekCtrl->value() == 0; }},
        {"images_clear", [&] { return f->CTFiles->files().isEmpty(); }},
        {"i0_load " + dir + "/i0.img", [&] { return f->I0ImgSel->image() != nullptr; }},
        {"i0_exp_time 2", [&] { return f->I0ImgSel->expTime() == 2; }},
        {"i0_clear", [&] { return f->I0ImgSel->image() == nullptr; }},
        {"bg_load " + dir + "/bg.img", [&] { return f->BGImgSel->image() != nullptr; }},
        {"bg_exp_time 3", [&] { return f->BGImgSel->expTime() == 3; }},
        {"bg_clear", [&] { return f->BGImgSel->image() == nullptr; }},
        {"ct_proc_slice 2", [&] { return p->sliceNo() == 2; }},
        {"ct_auto_exec 1", [&] { return p->autoExec() && f->SelectCt2->isChecked(); }},
        {"ct_slice_from 1", [&] { return p->sliceFrom() == 1; }},
        {"ct_slice_to 2", [&] { return p->sliceTo() == 2; }},
        {"ct_slice_step 2", [&] { return p->sliceStep() == 2; }},
        {"ct_threads 1", [&] { return p->threads() == 1; }},
        {"ct_cor", [&] { return p->cor() == 0; }}, // a missing argument reads as 0
        {"ct_cor 15.5", [&] { return p->cor() == 15.5; }},
        {"ct_recorded_cor_1 10 15.25",
         [&] {
             // The recorded slice and centre are read back through the calculation parameters the
             // panel fills in.
             CalcParams c;
             p->fillCalcParams(c, false, false);
             return c.recSlice1 == 10 && c.recCor1 == 15.25;
         }},
        {"ct_recorded_cor_2 20 16",
         [&] {
             // The same read-back for the second recorded pair: slice 20 and centre 16.
             CalcParams c;
             p->fillCalcParams(c, false, false);
             return c.recSlice2 == 20 && c.recCor2 == 16;
         }},
        {"ct_rot_ax_is_h 1", [&] { return !p->rotAxIsV(); }},
        {"ct_rot_ax_is_v 1", [&] { return p->rotAxIsV(); }},
        {"ct_angle_offset 5", [&] { return p->angleOriginDeg() == 5; }},
        {"ct_angle_origin -2.5", [&] { return p->angleOriginDeg() == -2.5; }},
        {"ct_use_partial_data_set 1", [&] { return p->usePartialDataSet(); }},
        {"ct_dataset_range 360", [&] { return p->dataSetRangeDeg() == 360; }},
        {"ct_dataset_using_images 20", [&] { return p->dataSetUsingImages() == 20; }},
        {"ct_dataset_start_image_no 4", [&] { return p->dataSetStartImageNo() == 4; }},
        {"ct_set_calc_region 1 2 30 31",
         [&] {
             // One command must reach both panels: x0 is read from the calculation panel and z1
             // from the first worker panel.
             const CalcRegion r = body.workerPanels().first()->calcRegion();
             return body.ctCalcPanel()->calcRegion().x0 == 1 && r.z1 == 31;
         }},
        {"ct_set_disp_region 0 0 20 20", [&] { return true; }},
        {"calc_ct1 1", [&] { return f->SelectCt1->isChecked(); }},
        {"calc_ct2 1", [&] { return f->SelectCt2->isChecked(); }},
        {"calc_ct2 0", [&] { return f->SelectCt1->isChecked(); }},
        {"calc_ct1 0", [&] { return f->SelectCt2->isChecked(); }},
        {"calc_show_res 0", [&] { return !f->ShowCalcRes->isChecked(); }},
        {"fix_color_min -1", [&] { return f->ColorMin->text() == "-1"; }},
        {"fix_color_max 0.5", [&] { return f->ColorMax->text() == "0.5"; }},
        {"fix_color_scale 1", [&] { return f->FixColorScale->isChecked(); }},
        {"auto_save_image 1", [&] { return f->AutoSaveImage->isChecked(); }},
        {"auto_save_image_path " + dir + "/img", [&] { return QFileInfo(dir + "/img").isDir(); }},
        {"auto_save_image_name Fe", [&] { return f->SelectImageSaveDir->name() == "Fe"; }},
        {"auto_save_image_tag t1", [&] { return f->SelectImageSaveDir->addTag() == "t1"; }},
        {"auto_save_image_clear", [&] { return f->SelectImageSaveDir->path().isEmpty(); }},
        {"auto_save_data 1", [&] { return f->AutoSaveData->isChecked(); }},
        {"auto_save_data_path " + dir + "/dat",
         [&] { return f->SelectDataSaveDir->path() == dir + "/dat"; }},
        {"auto_save_data_name Ni", [&] { return f->SelectDataSaveDir->name() == "Ni"; }},
        {"auto_save_data_tag t2", [&] { return f->SelectDataSaveDir->addTag() == "t2"; }},
        {"auto_save_data_clear", [&] { return f->SelectDataSaveDir->path().isEmpty(); }},
        {"auto_save_in_sub_folders 0", [&] { return !f->SaveInSubFolders->isChecked(); }},
        {"auto_save_in_sub_folders_of_slice 0", [&] { return !f->SubOfSlice->isChecked(); }},
        {"auto_save_in_sub_folders_of_energy 1", [&] { return f->SubOfEnergy->isChecked(); }},
        {"auto_save_data_upper_limit 5", [&] { return f->DataUpperLimit->text() == "5"; }},
        {"auto_save_data_lower_limit -5", [&] { return f->DataLowerLimit->text() == "-5"; }},
        {"auto_save_data_offset 1", [&] { return f->DataOffset->text() == "1"; }},
        {"ct_filter_padding Zero",
         [&] { return f->procCtrl->filterOptions().padding == FilterPadding::Zero; }},
        {"ct_filter_window shepp-logan",
         [&] { return f->procCtrl->filterOptions().window == FilterWindow::SheppLogan; }},
        {"ct_ring_removal 21", [&] { return f->procCtrl->ringRemoval() == 21; }},
        {"auto_save_data_digits 9", [&] { return f->DataDigits->value() == 9; }},
        // Beyond 1 to 17 the nearest is taken; what is no number is refused and changes nothing.
        {"auto_save_data_digits 40", [&] { return f->DataDigits->value() == 17; }},
        {"auto_save_data_digits 0", [&] { return f->DataDigits->value() == 1; }},
        {"auto_save_data_digits many",
         [&] { return f->DataDigits->value() == 1 && !body.batchRunner()->ok; }},
        {"auto_save_tiff 1", [&] { return f->AutoSaveTiff->isChecked(); }},
        {"auto_save_tiff_path " + dir + "/tif",
         [&] {
             // The path is both stored and created as a directory.
             return f->SelectTiffSaveDir->path() == dir + "/tif" && QFileInfo(dir + "/tif").isDir();
         }},
        {"add_inf_show 1", [&] { return !f->AdditionalInfo->isHidden(); }},
        {"add_inf_KWZ_standard 0", [&] { return !f->SelDDir->isKWZStandard(); }},
        {"add_inf_raw_i0_val 2.5", [&] { return f->I0ofRawImage_->i0Val() == "2.5"; }},
        {"add_inf_raw_i0_from_xafs 0", [&] { return !f->I0ofRawImage_->calcFromXafs(); }},
        {"add_inf_raw_i0_xafs " + dir + "/scan.dat",
         [&] { return !f->I0ofRawImage_->xafsFile()->path().isEmpty(); }},
        {"add_inf_raw_i0_xafs_clear",
         [&] { return f->I0ofRawImage_->xafsFile()->path().isEmpty(); }},
        {"add_inf_raw_i0_eng_ptn ##", [&] { return f->I0ofRawImage_->engPattern() == "##"; }},
        {"add_inf_i0_i0_val 3", [&] { return f->I0ofI0Image_->i0Val() == "3"; }},
        {"add_inf_i0_i0_from_xafs 0", [&] { return !f->I0ofI0Image_->calcFromXafs(); }},
        {"add_inf_i0_i0_xafs " + dir + "/scan.dat",
         [&] { return !f->I0ofI0Image_->xafsFile()->path().isEmpty(); }},
        {"add_inf_i0_i0_xafs_clear", [&] { return f->I0ofI0Image_->xafsFile()->path().isEmpty(); }},
        {"add_inf_i0_i0_eng_ptn #_#", [&] { return f->I0ofI0Image_->engPattern() == "#_#"; }},
        {"show_tab 6", [&] { return f->ImgsTab->currentIndex() == 6; }},
        {"show_orig", [&] { return f->ImgsTab->currentWidget() == f->RawImageTab; }},
        {"show_sinogram", [&] { return f->ImgsTab->currentWidget() == f->SinogramTab; }},
        {"show_ct1", [&] { return f->ImgsTab->currentWidget() == f->CTImageTab; }},
        {"show_i0", [&] { return f->ImgsTab->currentWidget() == f->I0ImageTab; }},
        {"show_bg", [&] { return f->ImgsTab->currentWidget() == f->BGImageTab; }},
        {"show_ct2 0", [&] { return f->ImgsTab->tabText(f->ImgsTab->currentIndex()) == "CT2"; }},
        {"orbisaLink_set_send_msg 0", [&] { return !f->SendMsg2Orbisa->isChecked(); }},
        {"seq_exec_show 1", [&] { return f->ShowAdditionalInfo->isChecked(); }},
        {"add_inf_KWZ_standard 1", [&] { return f->SelDDir->isKWZStandard(); }},
        {"seq_exec_file_pattern *.img", [&] { return f->SelDDir->pattern() == "*.img"; }},
        {"seq_exec_dir " + dir + "/data",
         [&] {
             // The data directory holds a single energy set (7112 eV), so exactly one set is
             // found.
             return f->SelDDir->count() == 1 && f->SelDDir->selDir()->dirName() == dir + "/data";
         }},
        {"seq_exec_select_i0 " + dir + "/i0s *.img",
         [&] { return f->SelI0Files->files().size() == 1; }},
        {"seq_exec_keep_range_on_new_set 1", [&] { return f->keepOnNewSet->isChecked(); }},
        {"seq_exec_next", [&] { return !body.batchRunner()->ok; }}, // one set: no next one
        {"seq_exec_set", [&] { return body.isLoading(); }},
    };
    // Each check runs right after its call, so every effect except a load must already be visible.
    // The wait that follows keeps images_load and seq_exec_set from overlapping the next line.
    for (const Case &c : cases) {
        run(c.line);
        // On failure the message names the command line.
        QVERIFY2(c.holds(), qPrintable(c.line));
        QTRY_VERIFY(!body.isLoading());
    }
}

// callBatchCheckEnd marks the completion of a line. An unknown word and a plain setting each
// complete once, during the call itself.
void TestCommands::completionOfCommands()
{
    Body body;
    QSignalSpy done(&body, &Body::callBatchCheckEnd);
    body.batchExCmd(parseCommand("no_such_command 1 2"));
    QCOMPARE(done.count(), 1);
    body.batchExCmd(parseCommand("ct_cor 3"));
    QCOMPARE(done.count(), 2);

    // Loading completes its line when the last file is in.
    const QString dir = tmp.filePath("completion");
    writeSeries(dir, {7000});
    body.batchExCmd(parseCommand("images_load " + dir + " *.img"));
    // A load does not complete when it is called. The count stays at 2 until the last of the 30
    // files is in, then reaches 3 within QTRY's default wait.
    QCOMPARE(done.count(), 2);
    QTRY_COMPARE(done.count(), 3);
    // Every projection of the set is loaded: scan.projections, 30.
    QCOMPARE(body.imageSet()->count(), scan.projections);
}

// A batch file in which calc_exec must hold back the following line until the reconstruction has
// ended. after_calc is a marker line that the journal's hook samples.
void TestCommands::calcExecHoldsTheNextLine()
{
    const QString dir = tmp.filePath("calcexec");
    writeSeries(dir, {7100});
    const QString bat = tmp.filePath("calc.bat");
    QFile f(bat);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Slices 0 to 2 make three reconstructed slices, hence the expected image count of 3.
    f.write(QStringLiteral("images_load %1 *.img\nct_rot_ax_is_v 1\nct_cor 16.5\nct_auto_exec 1\n"
                           "ct_slice_from 0\nct_slice_to 2\ncalc_exec\nafter_calc\n")
                .arg(dir)
                .toUtf8());
    f.close();

    Body body;
    Journal journal;
    // Both start at values that fail the checks, so the checks only pass if the hook ran on
    // after_calc.
    int imagesWhenAfter = -1;
    bool runningWhenAfter = true;
    // Samples the image count and the running state when after_calc comes through.
    journal.onCommand = [&](const BatchCmd &cmd) {
        if (cmd.name == "after_calc") {
            imagesWhenAfter = body.ctImages()->count();
            runningWhenAfter = body.isCalcRunning();
        }
    };
    // Queued, so the journal runs from the event loop and sees the window as it stands once that
    // event is delivered.
    connect(body.batchRunner(), &Batch::batchExCmd, &journal, &Journal::command,
            Qt::QueuedConnection);
    // finished covers the whole batch, all eight lines.
    QSignalSpy finished(body.batchRunner(), &Batch::finished);
    body.batchLoad(bat);
    body.batchExec();
    // Allows up to 60 s for loading and reconstruction.
    QVERIFY(finished.wait(60000));
    // after_calc as the last entry shows that every line reached the window.
    QCOMPARE(journal.entries.last(), QStringLiteral("after_calc"));
    QVERIFY(!runningWhenAfter);
    QCOMPARE(imagesWhenAfter, 3);
}

// Saves a setup from one window and loads it into a fresh one. The directory name holds a blank,
// so every path has to be written quoted and read back whole.
void TestCommands::setupRoundTrip()
{
    const QString dir = tmp.filePath("setup dir"); // a path with a blank
    writeSeries(dir + "/data", {7200});
    const QString setup = tmp.filePath("saved.cfg");
    {
        Body body;
        Ui::Body *f = body.form();
        // Images are loaded first, so the setup has a directory to write for its image line.
        f->CTFiles->loadDir(dir + "/data", {"*.img"});
        QTRY_VERIFY(!body.isLoading());
        // The axis first: an axis change sets slice, centre and regions anew.
        for (const char *line : {"ct_rot_ax_is_v 1",
                                 "ct_proc_slice 2",
                                 "ct_angle_origin 1.5",
                                 "ct_dataset_range 360",
                                 "ct_use_partial_data_set 1",
                                 "ct_dataset_using_images 25",
                                 "ct_dataset_start_image_no 3",
                                 "ct_slice_from 1",
                                 "ct_slice_to 2",
                                 "ct_slice_step 1",
                                 "ct_threads 1",
                                 "ct_cor 17.25",
                                 "ct_recorded_cor_1 1 17",
                                 "ct_recorded_cor_2 2 17.5",
                                 "calc_ct2 1",
                                 "calc_show_res 0",
                                 "fix_color_scale 1",
                                 "fix_color_min -0.5",
                                 "fix_color_max 2.5",
                                 "auto_save_image 1",
                                 "auto_save_image_name Fe",
                                 "auto_save_image_tag edge",
                                 "auto_save_data 1",
                                 "auto_save_data_name Ni",
                                 "auto_save_data_tag pre",
                                 "auto_save_data_upper_limit 5",
                                 "auto_save_data_lower_limit -5",
                                 "auto_save_data_offset 2",
                                 "auto_save_data_digits 9",
                                 "auto_save_tiff 1",
                                 "auto_save_in_sub_folders 0",
                                 "auto_save_in_sub_folders_of_energy 1",
                                 "auto_save_in_sub_folders_of_slice 0",
                                 "seq_exec_show 1",
                                 "seq_exec_file_pattern *.img",
                                 "images_keep_setup 0",
                                 "images_multi 1 7",
                                 "seq_exec_keep_range_on_new_set 1"})
            body.batchExCmd(parseCommand(QLatin1String(line)));
        // Quoted because `dir` contains a blank.
        body.batchExCmd(parseCommand("auto_save_data_path \"" + dir + "/out\""));
        body.batchExCmd(parseCommand("auto_save_tiff_path \"" + dir + "/tif\""));
        body.batchExCmd(parseCommand("seq_exec_dir \"" + dir + "/data\""));
        // saveSetup is called by name through the meta-object, the same way the other setup tests
        // reach it.
        QMetaObject::invokeMethod(&body, "saveSetup", Q_ARG(QString, setup));
    }
    QFile saved(setup);
    QVERIFY(saved.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(saved.readAll());
    // The image line is written behind '#'. That matches the last check below: a loaded setup does
    // not reload images.
    QVERIFY(text.startsWith(
        "### zorvik setup saving setup file\n\n## Original Images\n\n#images_load"));
    QVERIFY(text.contains("\nct_dataset_start_image_no 3\n"));
    // Values start at column 25. ct_use_partial_data_set (23 characters) gets two blanks,
    // ct_rot_ax_is_h (14) gets eleven, and ct_dataset_start_image_no (25) only one.
    QVERIFY(text.contains("\nct_use_partial_data_set  1\n"));
    // The setup names the axis by its horizontal form, so ct_rot_ax_is_v 1 is saved as
    // ct_rot_ax_is_h 0.
    QVERIFY(text.contains("\nct_rot_ax_is_h           0\n"));
    // The last row of the file, followed by a newline.
    QVERIFY(text.endsWith("seq_exec_keep_range_on_new_set 1\n"));

    // A fresh window with no images, so every value it shows must come from the file.
    Body back;
    Ui::Body *f = back.form();
    QMetaObject::invokeMethod(&back, "loadSetup", Q_ARG(QString, setup));
    ProcCtrl *p = f->procCtrl;
    CalcParams c;
    // Filled only to read back the second recorded slice and centre.
    p->fillCalcParams(c, false, false);
    // Slice 2 survives because the axis line is applied before the slice line; an axis change
    // would set it anew.
    QCOMPARE(p->sliceNo(), 2);
    QCOMPARE(p->angleOriginDeg(), 1.5);
    QCOMPARE(p->dataSetRangeDeg(), 360.0);
    QVERIFY(p->usePartialDataSet());
    QCOMPARE(p->dataSetUsingImages(), 25);
    QCOMPARE(p->dataSetStartImageNo(), 3);
    QCOMPARE(p->sliceFrom(), 1);
    QCOMPARE(p->sliceTo(), 2);
    QCOMPARE(p->threads(), 1);
    QCOMPARE(p->cor(), 17.25);
    QVERIFY(p->rotAxIsV());
    QCOMPARE(c.recSlice2, 2);
    QCOMPARE(c.recCor2, 17.5);
    // calc_ct2 1 leaves the CT1 choice unchecked.
    QVERIFY(!f->SelectCt1->isChecked());
    QVERIFY(!f->ShowCalcRes->isChecked());
    QVERIFY(f->FixColorScale->isChecked());
    QCOMPARE(f->ColorMin->text(), QStringLiteral("-0.5"));
    QCOMPARE(f->SelectImageSaveDir->name(), QStringLiteral("Fe"));
    QCOMPARE(f->SelectDataSaveDir->addTag(), QStringLiteral("pre"));
    QCOMPARE(f->SelectDataSaveDir->path(), dir + "/out");
    QCOMPARE(f->DataUpperLimit->text(), QStringLiteral("5"));
    QCOMPARE(f->DataLowerLimit->text(), QStringLiteral("-5"));
    QCOMPARE(f->DataOffset->text(), QStringLiteral("2"));
    QCOMPARE(f->DataDigits->value(), 9);
    QVERIFY(f->AutoSaveTiff->isChecked());
    QCOMPARE(f->SelectTiffSaveDir->path(), dir + "/tif");
    QVERIFY(!f->SaveInSubFolders->isChecked());
    QVERIFY(f->SubOfEnergy->isChecked());
    QVERIFY(!f->SubOfSlice->isChecked());
    QVERIFY(f->ShowAdditionalInfo->isChecked());
    QVERIFY(!f->AdditionalInfo->isHidden()); // add_inf_show shows the frames
    QCOMPARE(f->SelDDir->selDir()->dirName(), dir + "/data");
    QCOMPARE(f->SelDDir->count(), 1);
    QVERIFY(!f->CTFiles->keepConditions());
    QVERIFY(f->CTFiles->multi());
    QCOMPARE(f->CTFiles->multiTimes(), 7);
    QVERIFY(f->keepOnNewSet->isChecked());
    QCOMPARE(back.imageSet()->count(), 0); // images are not reloaded by a setup
}

// Compares a whole saved setup with fixed text, including padding, section headers, row order and
// empty values.
void TestCommands::setupFileLayout()
{
    const QString dir = tmp.filePath("layout dir");
    writeSeries(dir + "/data", {7300});
    QVERIFY(writeItex16(dir + "/i0.img", scan.width, scan.height, flatCounts(scan)));
    QDir().mkpath(dir + "/i0s");
    QVERIFY(writeItex16(dir + "/i0s/i0-7300eV.img", scan.width, scan.height, flatCounts(scan)));
    const QString setup = tmp.filePath("layout.cfg");

    Body body;
    // Loads the data first, so #images_load names its directory.
    body.form()->CTFiles->loadDir(dir + "/data", {"*.img"});
    QTRY_VERIFY(!body.isLoading());
    // "a b" has to be saved inside quotes. An I0 image and an I0 directory give i0_load and
    // seq_exec_select_i0 values to write.
    for (const QString &line : QStringList{"ct_threads 1", "auto_save_image_name \"a b\"",
                                           "i0_load \"" + dir + "/i0.img\"",
                                           "seq_exec_select_i0 \"" + dir + "/i0s\" *.img"})
        body.batchExCmd(parseCommand(line));
    // Written by the same slot that the setup command and the button use.
    QMetaObject::invokeMethod(&body, "saveSetup", Q_ARG(QString, setup));

    QFile saved(setup);
    // In the text below, rows these lines did not set keep the values the window shows once this
    // set is loaded. An empty value still writes its padded word, as bg_load and the empty paths
    // show.
    QVERIFY(saved.open(QIODevice::ReadOnly | QIODevice::Text));
    // The layout of a setup file, byte for byte: what older setups hold and other tools read.
    const QString expected = QStringLiteral("### zorvik setup saving setup file\n"
                                            "\n"
                                            "## Original Images\n"
                                            "\n"
                                            "#images_load             \"%1/data\" *.img\n"
                                            "images_new_on_load       1\n"
                                            "images_keep_setup        1\n"
                                            "images_multi             0 180\n"
                                            "images_seek              0\n"
                                            "i0_load                  \"%1/i0.img\"\n"
                                            "bg_load                  \n"
                                            "\n"
                                            "## CT Reconstruction setting\n"
                                            "\n"
                                            "ct_proc_slice            16\n"
                                            "ct_angle_origin          0\n"
                                            "ct_dataset_range         180\n"
                                            "ct_use_partial_data_set   0\n"
                                            "ct_dataset_using_images  180\n"
                                            "ct_dataset_start_image_no 0\n"
                                            "ct_auto_exec             0\n"
                                            "ct_slice_from            0\n"
                                            "ct_slice_to              31\n"
                                            "ct_slice_step            1\n"
                                            "ct_threads               1\n"
                                            "ct_cor                   1\n"
                                            "ct_rot_ax_is_h           1\n"
                                            "ct_recorded_cor_1        -1 0\n"
                                            "ct_recorded_cor_2        -1 0\n"
                                            "\n"
                                            "## CT Reconstruction calculation\n"
                                            "\n"
                                            "calc_ct1                 1\n"
                                            "calc_show_res            1\n"
                                            "fix_color_scale          0\n"
                                            "fix_color_min            0\n"
                                            "fix_color_max            1\n"
                                            "auto_save_image          0\n"
                                            "auto_save_image_path     \n"
                                            "auto_save_image_name     \"a b\"\n"
                                            "auto_save_image_tag      \n"
                                            "auto_save_data           0\n"
                                            "auto_save_data_path      \n"
                                            "auto_save_data_name      \n"
                                            "auto_save_data_tag       \n"
                                            "auto_save_data_upper_limit 10\n"
                                            "auto_save_data_lower_limit -10\n"
                                            "auto_save_data_offset    10\n"
                                            "auto_save_in_sub_folders 1\n"
                                            "auto_save_in_sub_folders_of_energy 0\n"
                                            "auto_save_in_sub_folders_of_slice 1\n"
                                            "\n"
                                            "## Additional Settings for CT-XAFS\n"
                                            "\n"
                                            "add_inf_show             0\n"
                                            "add_inf_KWZ_standard     1\n"
                                            "seq_exec_dir             \n"
                                            "seq_exec_file_pattern    *.img\n"
                                            "seq_exec_select_i0       \"%1/i0s\" *.img\n"
                                            "seq_exec_keep_range_on_new_set 0\n")
                                 .arg(dir);
    // Compares the whole file, so a change of padding, order, header or newline anywhere fails
    // here.
    QCOMPARE(QString::fromUtf8(saved.readAll()), expected);
}

// The candidates are tried in turn until the row's value changes. Most kinds get one candidate;
// numbers get two, because one step may run into a range end.
QStringList TestCommands::changedValues(const Command &row, const QString &current,
                                        const QString &dir)
{
    // Multi-argument arg fills %1 and %2 and leaves %3 for later. With dir "/t/every saved" and
    // word "i0_load", named.arg("file.img") gives "/t/every saved/i0_load file.img".
    const QString named = QStringLiteral("%1/%2 %3").arg(dir, row.word);
    switch (row.kind) {
    case ArgKind::Switch:
        // Any current value other than "1" becomes "1". trimmed() ignores blanks around the saved
        // value.
        return {current.trimmed() == "1" ? "0" : "1"};
    case ArgKind::Integer:
        // Up first, then down. If the current value sits at the top of a range, the step up may be
        // clamped back: digits at 17 take 18 as 17, as the digits cases show, so 16 changes it.
        return {QString::number(current.toInt() + 1), QString::number(current.toInt() - 1)};
    case ArgKind::Real:
        // The same two-way step for reals: 2.5 gives 4 and then 1.
        return {QString::number(current.toDouble() + 1.5),
                QString::number(current.toDouble() - 1.5)};
    case ArgKind::Text:
        // A text row that holds a number gets a number: "5" becomes "6.5".
        if (row.numbers == u"r") // a number kept as text
            return {QString::number(current.toDouble() + 1.5)};
        // A quoted text that holds the row's own word, so each text row gets a different value.
        return {"\"t " + row.word + "\""};
    case ArgKind::File:
        // Writes a real image so the load accepts it. If the write fails there is no candidate,
        // and the caller reports that nothing changed the row.
        if (!writeItex16(named.arg("file.img"), scan.width, scan.height, flatCounts(scan)))
            return {};
        // Quoted because the test directory's name contains a blank.
        return {'"' + named.arg("file.img") + '"'};
    case ArgKind::Directory:
        // The directory has to exist before the row can take it.
        QDir().mkpath(named.arg("dir"));
        return {'"' + named.arg("dir") + '"'};
    // These kinds get no value here. Rows of this sort need an entry in the made-up table.
    case ArgKind::None:
    case ArgKind::Several:
        break;
    }
    // Empty: the caller's loop runs zero times and the row counts as unchanged.
    return {};
}

void TestCommands::setupRestoresEverySavedControl()
{
    // Every row a setup saves is changed from what the window shows once a data set is in, the
    // setup is written, and a new window that has loaded the same data set loads it: each
    // value must come back. Rows taking several arguments need a value made up here.
    const QString dir = tmp.filePath("every saved");
    writeSeries(dir + "/data", {7400});
    QDir().mkpath(dir + "/i0s");
    QVERIFY(writeItex16(dir + "/i0s/i0-7400eV.img", scan.width, scan.height, flatCounts(scan)));
    // Values for rows that changedValues cannot build, such as rows with several arguments or a
    // fixed set of words. Each must differ from what the window shows, or the check below fails.
    const QHash<QString, QString> madeUp = {
        {"images_multi", "1 7"},
        {"images_load_rows", "1 2"},
        {"ct_recorded_cor_1", "1 17.5"},
        {"ct_recorded_cor_2", "2 18.25"},
        {"seq_exec_select_i0", '"' + dir + "/i0s\" *.img"},
        {"ct_filter_padding", "edge"},
        {"ct_filter_window", "hann"},
    };
    const QString setup = dir + "/every.cfg";
    // value() is optional. A row without a value compares as "(no line)" on both sides.
    auto valueOf = [](const Command *row) { return row->value().value_or("(no line)"); };
    // Both windows load the same set, since what a window shows depends on the set it holds.
    auto loadData = [&](Body &body) {
        body.form()->CTFiles->loadDir(dir + "/data", {"*.img"});
        QTRY_VERIFY(!body.isLoading());
    };

    QHash<QString, QString> expected;
    {
        Body body;
        loadData(body);
        QList<const Command *> rows;
        QHash<QString, QString> before;
        // The rows in table order. Commented rows are left out here and in the final comparison.
        for (const Command *row : body.commandTable().savedRows()) {
            if (row->commented)
                continue; // a note for the reader that loading skips
            rows << row;
            before[row->word] = valueOf(row);
        }
        // The axis first: an axis change sets slice, range, centre and regions anew.
        std::stable_partition(rows.begin(), rows.end(),
                              [](const Command *row) { return row->word == "ct_rot_ax_is_h"; });
        for (const Command *row : rows) {
            const QStringList candidates = madeUp.contains(row->word)
                ? QStringList{madeUp.value(row->word)}
                : changedValues(*row, before[row->word], dir);
            bool changed = false;
            for (const QString &args : candidates) {
                // Each candidate is carried out as a real command line and compared with the value
                // from before.
                body.batchExCmd(parseCommand(row->word + ' ' + args));
                changed = valueOf(row) != before[row->word];
                if (changed)
                    break;
            }
            QVERIFY2(changed, qPrintable("no value changes " + row->word));
        }
        // A second pass over all rows catches a row that a later row set back to its value from
        // before.
        for (const Command *row : rows) {
            expected[row->word] = valueOf(row);
            QVERIFY2(expected[row->word] != before[row->word],
                     qPrintable(row->word + " was set back by a later row"));
        }
        // Saved before the scope ends and this window is destroyed.
        QMetaObject::invokeMethod(&body, "saveSetup", Q_ARG(QString, setup));
    }

    Body back;
    loadData(back);
    // The data is loaded before the setup, as on the saving side, so both windows start from the
    // same state.
    QMetaObject::invokeMethod(&back, "loadSetup", Q_ARG(QString, setup));
    for (const Command *row : back.commandTable().savedRows()) {
        if (!row->commented)
            QVERIFY2(valueOf(row) == expected.value(row->word),
                     qPrintable(QStringLiteral("%1: %2 instead of %3")
                                    .arg(row->word, valueOf(row), expected.value(row->word))));
    }
}

// Eight lines put a non-finite number first, last, or among several arguments, and across
// different command words.
void TestCommands::nonFiniteNumbersAreRefused()
{
    // NaN and the infinities read as numbers but are no setting: each line is refused like a
    // word that is no number, the flag is cleared, the line counted, the control unchanged.
    Body body;
    ProcCtrl *p = body.form()->procCtrl;
    // Known values set first, so the final checks show that the refused lines changed nothing.
    body.batchExCmd(parseCommand("ct_cor 12.5"));
    body.batchExCmd(parseCommand("auto_save_data_upper_limit 4"));
    // The tally is a shared instance. It is reset so that only these lines are counted.
    RunProblems::instance().reset();
    const QStringList lines = {"ct_set_calc_region nan nan 10 10",
                               "ct_cor inf",
                               "ct_angle_origin NaN",
                               "ct_recorded_cor_1 3 -inf",
                               "auto_save_data_upper_limit -inf",
                               "auto_save_data_offset nan",
                               "ct_cor_scan 10 nan 1",
                               "view3d_rotate 0 0 1 inf"};
    for (const QString &line : lines) {
        // Set for each line, so each check sees only that line's effect on the flag.
        body.batchRunner()->ok = true;
        // A fresh capture per line, so one line's warning cannot satisfy the next line's check.
        LogCapture log;
        body.batchExCmd(parseCommand(line));
        QVERIFY2(!body.batchRunner()->ok, qPrintable(line));
        QVERIFY2(log.texts(QtWarningMsg).join(u'|').contains("is not a finite number (argument"),
                 qPrintable(line + ": " + log.texts(QtWarningMsg).join(u'|')));
    }
    // Exactly one failed line counted for each of the eight lines.
    QCOMPARE(RunProblems::instance().count(RunProblems::LineFailed), int(lines.size()));
    // Leaves the shared tally at zero for the tests that follow.
    RunProblems::instance().reset();
    QCOMPARE(p->cor(), 12.5);
    // The angle origin stays at its default of 0, since the NaN line was refused.
    QCOMPARE(p->angleOriginDeg(), 0.0);
    QCOMPARE(body.form()->DataUpperLimit->text(), QStringLiteral("4"));
}

// Texts that a reader could cut at '#', trim at the ends, or break at a quote, plus non-ASCII text
// and an empty text.
void TestCommands::setupKeepsEveryText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("comment sign") << "a#b";
    QTest::newRow("blanks at both ends") << "  a b  ";
    QTest::newRow("double quote") << "say \"hi\"";
    QTest::newRow("apostrophe and comment sign") << "it's #1";
    QTest::newRow("non-ASCII") << "Fe–Ni 鉄";
    QTest::newRow("empty") << "";
}

void TestCommands::setupKeepsEveryText()
{
    // Every text a setup saves, set to a text the reader could cut or trim, comes back whole.
    QFETCH(QString, text);
    // One directory per data row, named after its tag. The row "comment sign" gives
    // ".../texts-comment sign", so the paths themselves hold blanks.
    const QString dir = tmp.filePath(QStringLiteral("texts-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(dir));
    const QString setup = dir + "/texts.cfg";
    QHash<QString, QString> saved;
    {
        Body body;
        for (const Command *row : body.commandTable().savedRows()) {
            // Only rows whose value is free text or a directory take an arbitrary text.
            if (row->commented || (row->kind != ArgKind::Text && row->kind != ArgKind::Directory))
                continue;
            QString value = text;
            if (row->kind == ArgKind::Directory) {
                // The text becomes part of a directory name that must really exist. For "a#b" the
                // value is ".../d a#b", and the empty row gives a name ending in a blank.
                value = dir + "/d " + text;
                QVERIFY(QDir().mkpath(value));
            }
            // Set through the row itself, not through a parsed line, so the text goes in exactly
            // as given.
            row->set(CommandArgs(QStringList{value}));
            // The value in its saved form, which the loaded window has to reproduce.
            saved[row->word] = row->value().value_or("(no line)");
        }
        QVERIFY(saved.contains("auto_save_data_tag"));
        // The saved form of a text is its quoted command item, whatever characters the text holds.
        QCOMPARE(saved.value("auto_save_data_tag"), quotedCommandItem(text));
        QMetaObject::invokeMethod(&body, "saveSetup", Q_ARG(QString, setup));
    }
    Body back;
    QMetaObject::invokeMethod(&back, "loadSetup", Q_ARG(QString, setup));
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        // The same word looked up in the new window's table.
        const Command *row = back.commandTable().find(it.key());
        QVERIFY2(row->value().value_or("(no line)") == it.value(),
                 qPrintable(QStringLiteral("%1: %2 instead of %3")
                                .arg(it.key(), row->value().value_or("(no line)"), it.value())));
    }
}

// Returns an empty array for a file that cannot be opened. That is why the test checks for a
// non-empty file before comparing two of them.
static QByteArray contentsOf(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Written in text mode as UTF-8. A failed open stops only this helper.
static void writeText(const QString &fileName, const QString &text)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write(text.toUtf8());
}

// The setup command and the button must write the same bytes, and setup_load must restore the
// value written.
void TestCommands::setupCommands()
{
    const QString dir = tmp.filePath("setup commands");
    QVERIFY(QDir().mkpath(dir));
    const QString byCommand = dir + "/by command.cfg";
    const QString byButton = dir + "/by button.cfg";
    {
        Body body;
        QSignalSpy done(&body, &Body::callBatchCheckEnd);
        body.batchExCmd(parseCommand("ct_cor 12.5"));
        // An upper-case command word is accepted here, as IMAGES_ADD_ON_LOAD is in the first test.
        body.batchExCmd(parseCommand("SETUP_SAVE \"" + byCommand + "\""));
        // Both lines complete during their calls, one completion each.
        QCOMPARE(done.count(), 2);
        QMetaObject::invokeMethod(&body, "saveSetup", Q_ARG(QString, byButton));
        QVERIFY(!contentsOf(byCommand).isEmpty());
        // Identical bytes from the command and the button.
        QCOMPARE(contentsOf(byCommand), contentsOf(byButton));
    }
    Body back;
    QSignalSpy done(&back, &Body::callBatchCheckEnd);
    back.batchExCmd(parseCommand("setup_load \"" + byCommand + "\""));
    QCOMPARE(back.form()->procCtrl->cor(), 12.5);
    QCOMPARE(done.count(), 1); // the replayed lines complete no line of their own
}

// Saves one setup before any filter change and one after, then loads each in turn.
void TestCommands::qualityOptionsInSetups()
{
    // A setup names the filter options only where they differ from the classic filter, and a
    // saved setup without them puts the classic filter back; a word that is none of the options
    // is refused with a log line.
    const QString tuned = tmp.filePath("tuned.cfg");
    const QString classic = tmp.filePath("classic.cfg");
    Body body;
    ProcCtrl *p = body.form()->procCtrl;
    // The classic setup is saved while the filter is untouched.
    QMetaObject::invokeMethod(&body, "saveSetup", Q_ARG(QString, classic));
    for (const char *line : {"ct_filter_window hann", "ct_ring_removal 21"})
        body.batchExCmd(parseCommand(QString::fromLatin1(line)));
    QMetaObject::invokeMethod(&body, "saveSetup", Q_ARG(QString, tuned));
    const QString tunedText = contentsOf(tuned);
    // The regular expression accepts any padding between word and value.
    QVERIFY(tunedText.contains(QRegularExpression("\nct_filter_window +hann\n")));
    QVERIFY(tunedText.contains(QRegularExpression("\nct_ring_removal +21\n")));
    // Padding was not changed, so it stays unnamed even though the window was.
    QVERIFY(!tunedText.contains("ct_filter_padding"));
    QVERIFY(!contentsOf(classic).contains("filter"));
    QVERIFY(!contentsOf(classic).contains("ring"));

    {
        // Scoped so the comparison below sees only the three refusals, each as one warning, in
        // call order.
        LogCapture log;
        body.batchExCmd(parseCommand("ct_filter_window blackman"));
        body.batchExCmd(parseCommand("ct_filter_padding mirror"));
        body.batchExCmd(parseCommand("ct_ring_removal -3"));
        QCOMPARE(log.texts(QtWarningMsg),
                 QStringList({"ct_filter_window: \"blackman\" is none of ramlak, shepp-logan, "
                              "cosine, hamming, hann; the line is not carried out",
                              "ct_filter_padding: \"mirror\" is none of none, zero, edge; the "
                              "line is not carried out",
                              "ct_ring_removal: the size -3 is not within 0 (off) .. 999; the "
                              "line is not carried out"}));
    }
    // The refused lines left the window and the ring size as they were.
    QCOMPARE(p->filterOptions().window, FilterWindow::Hann);
    QCOMPARE(p->ringRemoval(), 21);

    // classic.cfg was saved by the window and names no filter, yet loading it gives back the
    // classic filter and ring size 0.
    QMetaObject::invokeMethod(&body, "loadSetup", Q_ARG(QString, classic));
    QVERIFY(p->filterOptions().isClassic());
    QCOMPARE(p->ringRemoval(), 0);
    QMetaObject::invokeMethod(&body, "loadSetup", Q_ARG(QString, tuned));
    QCOMPARE(p->filterOptions().window, FilterWindow::Hann);
    QCOMPARE(p->ringRemoval(), 21);
    // Lines typed by hand are settings like any other: they reset nothing.
    writeText(tmp.filePath("partial.cfg"), QStringLiteral("ct_filter_padding zero\n"));
    // partial.cfg is one line written by hand. Only padding changes; the Hann window set by the
    // tuned setup stays.
    QMetaObject::invokeMethod(&body, "loadSetup", Q_ARG(QString, tmp.filePath("partial.cfg")));
    QCOMPARE(p->filterOptions(), (FilterOptions{FilterPadding::Zero, FilterWindow::Hann}));
}

void TestCommands::badLinesNameTheirFileAndLine()
{
    // A setup line and a configuration line that cannot be carried out: one log line each
    // with the file and line, the control keeps its value, the run's tally counts them. Section
    // lines, commented rows and the configuration's own settings are no commands and pass.
    const QString setup = tmp.filePath("bad lines.cfg");
    writeText(setup,
              QStringLiteral("### zorvik setup saving setup file\n## Section\n"
                             "#ct_cor 3\nct_cor abc\nbogus_word 1\nct_slice_from 7\n"
                             "ct_cor_scan 1 x 0.5\n"));
    const QString config = tmp.filePath("bad config.cfg");
    writeText(config,
              QStringLiteral("DataRoot /tmp\nshow_all_ct2_images 0\n-nw\n"
                             "ct_slice_to 1O\n"));
    ConfigStore &store = ConfigStore::instance();
    // The store is shared by the whole run. Its lines are kept here and put back once the window
    // is built, so later windows do not replay this file.
    const QStringList keptLines = store.configLines;
    const QStringList keptOrigins = store.configLineOrigins;
    store.readFile(config);
    // Reset before the window exists, so the configuration line's failure is counted too.
    RunProblems::instance().reset();
    // Started before the window is built, so the warning for the configuration line, which comes
    // first, is caught.
    LogCapture log;
    Body body;
    store.configLines = keptLines;
    store.configLineOrigins = keptOrigins;
    ProcCtrl *p = body.form()->procCtrl;
    // A known centre, so the failing ct_cor line can be shown to leave it.
    p->setCor(12.5);
    QMetaObject::invokeMethod(&body, "loadSetup", Q_ARG(QString, setup));
    // Keeps only warnings that name a file and line.
    const QStringList warnings = log.texts(QtWarningMsg).filter(".cfg:");
    QCOMPARE(warnings,
             QStringList({config
                              + ":4: ct_slice_to: \"1O\" is not a number (argument 1); the "
                                "line is not carried out",
                          setup
                              + ":4: ct_cor: \"abc\" is not a number (argument 1); the line is "
                                "not carried out",
                          setup + ":5: unknown command word \"bogus_word\"",
                          // A word with a path of its own is checked like every other.
                          setup
                              + ":7: ct_cor_scan: \"x\" is not a number (argument 2); the "
                                "line is not carried out"}));
    QCOMPARE(p->cor(), 12.5);
    // A good row after bad ones is still carried out.
    QCOMPARE(p->sliceFrom(), 7);
    // Four failures: one in the configuration and three in the setup.
    QCOMPARE(RunProblems::instance().count(RunProblems::LineFailed), 4);
    RunProblems::instance().reset();
}

// outer.cfg sets step 3 and loads inner.cfg, which sets slice 7 and tries outer.cfg: refused,
// warning one. outer.cfg then tries itself: refused, warning two. Its last line sets from 2.
void TestCommands::nestedSetupLoads()
{
    // A setup may load another one, but none that is being loaded already: the replay goes on
    // with the next line.
    const QString outer = tmp.filePath("outer.cfg");
    const QString inner = tmp.filePath("inner.cfg");
    writeText(outer,
              QStringLiteral("ct_slice_step 3\nsetup_load %1\nsetup_load %2\nct_slice_from 2\n")
                  .arg(inner, outer));
    writeText(inner, QStringLiteral("ct_proc_slice 7\nsetup_load %1\n").arg(outer));

    Body body;
    ProcCtrl *p = body.form()->procCtrl;
    // The exact text each refusal logs.
    const QString refused = "setup file is being loaded already, not loaded again : " + outer;
    // The second round shows that the guard is lifted once outer.cfg has finished.
    for (int round = 1; round <= 2; ++round) { // once it has ended, it loads again
        // Slice 1 first, so slice 7 can only come from inner.cfg in this round.
        body.batchExCmd(parseCommand("ct_proc_slice 1"));
        // A fresh spy each round, so each round must count exactly one completion.
        QSignalSpy done(&body, &Body::callBatchCheckEnd);
        // QTest fails the test if an expected ignored message never appears, so both refusals must
        // be logged.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(refused)); // from inner.cfg
        QTest::ignoreMessage(QtWarningMsg, qPrintable(refused)); // from outer.cfg itself
        body.batchExCmd(parseCommand("setup_load " + outer));
        QCOMPARE(p->sliceStep(), 3);
        QCOMPARE(p->sliceNo(), 7);
        QCOMPARE(p->sliceFrom(), 2);
        // The whole nested load completes as a single line.
        QCOMPARE(done.count(), 1);
    }

    // A setup line that waits for a load it started still may not load its own setup again.
    const QString loads = tmp.filePath("loads.cfg");
    const QString data = tmp.filePath("nested-data");
    writeSeries(data, {7112});
    // Its first line starts a load that runs on after the call. The self-load waits behind it and
    // must still be refused.
    writeText(
        loads,
        QStringLiteral("images_load %1 *.img\nsetup_load %2\nct_slice_step 5\n").arg(data, loads));
    QTest::ignoreMessage(
        QtWarningMsg,
        qPrintable("setup file is being loaded already, not loaded again : " + loads));
    body.batchExCmd(parseCommand("setup_load " + loads));
    // Waits for the image load the setup started.
    QTRY_VERIFY(!body.isLoading());
    // Step 5 shows that the setup went on past its refused line.
    QCOMPARE(p->sliceStep(), 5);
    // A short pause so that a load started again would have shown by now.
    QTest::qWait(100);
    QVERIFY(!body.isLoading()); // not loading again and again
}

// Every word in the command table must appear in the reference, and every word in the reference
// must be in the table.
void TestCommands::everyCommandIsDocumented()
{
    // The reference names the words in the first column of its tables, for example
    // "| `ct_angle_origin`, `ct_angle_offset` | real | ...".
    QFile doc(QStringLiteral(ZORVIK_BATCH_COMMANDS_DOC));
    QVERIFY2(doc.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(doc.fileName()));
    QSet<QString> documented;
    const QRegularExpression quotedWord(QStringLiteral("`([^`]+)`"));
    for (const QString &line : QString::fromUtf8(doc.readAll()).split(u'\n')) {
        // Only table rows whose first column starts with a quoted word are read.
        if (line.startsWith(QLatin1String("| `"))) {
            // section(u'|', 1, 1) takes the first column: "| `ct_angle_origin`, `ct_angle_offset`
            // | real |" yields both words.
            for (const QRegularExpressionMatch &m :
                 quotedWord.globalMatch(line.section(u'|', 1, 1)))
                documented << m.captured(1);
        }
    }

    Body body;
    const CommandTable &table = body.commandTable();
    QStringList missing;
    // A table word that the reference does not name is collected as missing.
    for (const Command &row : table.rows()) {
        if (!documented.contains(row.word))
            missing << row.word;
    }
    QVERIFY2(missing.isEmpty(), qPrintable("not documented: " + missing.join(u' ')));
    QStringList unknown;
    for (const QString &word : std::as_const(documented)) {
        if (!word.startsWith(u':') && !table.find(word)) // script words are the runner's own
            unknown << word;
    }
    QVERIFY2(unknown.isEmpty(), qPrintable("documented but no command: " + unknown.join(u' ')));
}

// The directory does not exist, so the file cannot be opened. The ignored message must appear, or
// the test fails.
void TestCommands::unreadableSetup()
{
    Body body;
    const QString missing = tmp.filePath("nowhere/setup.cfg");
    QTest::ignoreMessage(QtWarningMsg, qPrintable("can't open save setup file : " + missing));
    QMetaObject::invokeMethod(&body, "loadSetup", Q_ARG(QString, missing));
}

// Six energy sets, of which only the third to the fifth are calculated. Results are checked by
// folder and by the order of the stages.
void TestCommands::sequentialRunOverDataSets()
{
    const QString dir = tmp.filePath("series");
    writeSeries(dir, {7100, 7105, 7110, 7115, 7120, 7125});
    const QString out = tmp.filePath("seqout");
    Body body;
    Ui::Body *f = body.form();
    // One slice (1 to 1), saved in one folder per energy and not per slice.
    for (const char *line :
         {"ct_rot_ax_is_v 1", "ct_cor 16.5", "ct_auto_exec 1", "ct_slice_from 1", "ct_slice_to 1",
          "auto_save_data 1", "auto_save_in_sub_folders_of_energy 1",
          "auto_save_in_sub_folders_of_slice 0"})
        body.batchExCmd(parseCommand(QLatin1String(line)));
    body.batchExCmd(parseCommand("auto_save_data_path " + out));
    body.batchExCmd(parseCommand("seq_exec_dir " + dir));
    // Six sets are found, numbered from 1. Setting 3 to 5 selects 7110, 7115 and 7120 eV.
    QCOMPARE(f->SeqCalcTo->value(), 6);
    f->SeqCalcFrom->setValue(3);
    f->SeqCalcTo->setValue(5);

    Journal journal;
    // Queued for the runner and direct for the window, so stages arrive in the order the journal
    // receives them.
    connect(body.runController(), &XafsBatch::stage, &journal, &Journal::stage,
            Qt::QueuedConnection);
    connect(&body, &Body::stage, &journal, &Journal::stage);
    QSignalSpy finished(body.runController(), &XafsBatch::finished);
    // The run starts from the button, as a user starts it.
    QTest::mouseClick(f->SeqCalc, Qt::LeftButton);
    QVERIFY(finished.wait(60000));
    // The run finishes with "Finished" as the progress text and the button back in its off colour.
    QTRY_COMPARE(f->ProgressMsg->text(), QStringLiteral("Finished"));
    QTRY_COMPARE(f->SeqCalc->styleSheet(), QStringLiteral("background-color: rgb(213, 245, 255);"));

    // Exactly three energy folders, for sets 3 to 5.
    QTRY_COMPARE(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList({"7110eV", "7115eV", "7120eV"}));
    // Each folder holds slice 1 named after the folder: 7110eV/7110eV-00001.dat.
    for (const QString e : {"7110eV", "7115eV", "7120eV"})
        QTRY_VERIFY(QFileInfo::exists(QStringLiteral("%1/%2/%2-00001.dat").arg(out, e)));

    // Two stages at the start, then three per set; even the last set is followed by "Loading next
    // Data Set".
    QStringList expected = {"stage Data Loading", "stage Loading first Data Set"};
    for (int i = 0; i < 3; ++i) {
        expected << "stage Calculating"
                 << "stage Finished Calc."
                 << "stage Loading next Data Set";
    }
    expected << "stage Finished";
    QTRY_COMPARE(journal.entries, expected);
}

// Each slice is a 4 x 4 grid in a result data file. A notes file sits beside the slices to be left
// out by the pattern.
void TestCommands::writeSlices(const QString &dir, int count)
{
    QVERIFY(QDir().mkpath(dir));
    // Written last slice first: the order of a load is the order of the names.
    for (int j = count - 1; j >= 0; --j) {
        std::vector<double> grid;
        for (int z = 0; z < 4; ++z)
            for (int x = 0; x < 4; ++x)
                grid.push_back(10 * j + x + z);
        QFile f(QStringLiteral("%1/v-%2.dat").arg(dir, sliceNoText(j)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(formatResultData(grid.data(), 4, 4, CalcRegion{0, 0, 4, 4}, {1e9, -1e9, 0}));
    }
    // Does not match *.dat, so it must never count as a slice.
    writeText(dir + "/notes.txt", "not a slice\n");
}

// A missing field gives "<no name>", which shows up in the failure message instead of crashing the
// test.
static QString textOf(QObject *o, const char *name)
{
    auto *e = o->findChild<QLineEdit *>(name);
    return e ? e->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Squared distance below 1e-20, that is, a distance below 1e-10.
static bool near(Vec3 a, Vec3 b)
{
    return dot(a - b, a - b) < 1e-20;
}

// An unattended run loads two sets and saves pictures; each line waits for the one before.
void TestCommands::view3dRunLeavesAPicture()
{
    // Three slices in one set and two in the other, so the two sets can be told apart.
    const QString low = tmp.filePath("view3d/7100eV");
    const QString high = tmp.filePath("view3d/7130eV");
    writeSlices(low, 3);
    writeSlices(high, 2);
    const QString out = tmp.filePath("view3d/pictures");
    QVERIFY(QDir().mkpath(out));
    const QString bat = tmp.filePath("view3d.bat");
    // Set 1 and set 3 are loaded, and set 2 stays empty. Pictures are saved as PNG and SVG, and
    // "after" is the marker that follows them.
    writeText(bat,
              QStringLiteral("view3d_load 1 %1 *.dat\n"
                             "view3d_size 40 30\n"
                             "view3d_load 3 %2 *.dat\n"
                             "view3d_section 1 1 10\n"
                             "view3d_save %3/edge.PNG\n"
                             "view3d_save %3/edge.svg\n"
                             "after\n")
                  .arg(low, high, out));

    Body body;
    CtView *v = body.view3d();
    // One entry per sampled command, compared as a whole at the end.
    QStringList seen; // what stood when the runner sent a line
    Journal journal;
    journal.onCommand = [&](const BatchCmd &cmd) {
        const QList<SlicesCtrl *> &sets = v->sliceSets();
        // By the time view3d_size is handed out, set 1 has finished loading all three slices.
        if (cmd.name == "view3d_size")
            seen << QStringLiteral("size: %1 set(s), loading %2, %3 slices")
                        .arg(sets.size())
                        .arg(v->loading())
                        .arg(sets.first()->datas()->ss());
        // By view3d_section, set 3 holds its two slices and set 2 is still empty.
        if (cmd.name == "view3d_section")
            seen << QStringLiteral("section: %1 set(s), loading %2, %3 slices, set 2 %4")
                        .arg(sets.size())
                        .arg(v->loading())
                        .arg(sets.last()->datas()->ss())
                        .arg(sets[1]->datas()->hasData ? "loaded" : "empty");
        // By "after", the SVG already exists, so the entry ends in 1.
        if (cmd.name == "after")
            seen << QStringLiteral("after: %1").arg(QFile::exists(out + "/edge.svg"));
    };
    connect(body.batchRunner(), &Batch::batchExCmd, &journal, &Journal::command,
            Qt::QueuedConnection);
    QSignalSpy finished(body.batchRunner(), &Batch::finished);
    body.batchLoad(bat);
    body.batchExec();
    QVERIFY(finished.wait(60000));
    QCOMPARE(seen,
             QStringList({"size: 1 set(s), loading 0, 3 slices",
                          "section: 3 set(s), loading 0, 2 slices, set 2 empty", "after: 1"}));

    // Name order: slice j is v-0000j.
    SliceDatas *d = v->sliceSets().first()->datas();
    // Written last slice first, yet slice j reads 10 j at its first point, so the load ordered the
    // slices by name.
    for (int j = 0; j < 3; ++j)
        QCOMPARE(d->value(j, 0, 0), 10.0 * j);
    // Maxima 26 for three slices (20 + 3 + 3) and 16 for two (10 + 3 + 3).
    QCOMPARE(textOf(v->sliceSets().first(), "rMaxV_"), "26");
    QCOMPARE(textOf(v->sliceSets().last(), "rMaxV_"), "16");

    // Rendered at the size set after the last picture, and saved as shown.
    const QImage png(out + "/edge.PNG", "png");
    // The size set by view3d_size.
    QCOMPARE(png.size(), QSize(40, 30));
    // The file holds exactly the picture the view shows.
    QCOMPARE(png.convertToFormat(QImage::Format_ARGB32),
             v->currentPicture().convertToFormat(QImage::Format_ARGB32));
    bool painted = false;
    // At least one pixel that is not white, so something was drawn.
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x)
            painted = painted || png.pixelColor(x, y) != QColor(Qt::white);
    QVERIFY(painted);
    QFile svg(out + "/edge.svg");
    QVERIFY(svg.open(QIODevice::ReadOnly));
    // The SVG is written at the same 40 x 30 size.
    QVERIFY(svg.readAll().contains("viewBox=\"0 0 40 30\""));
}

// Each command sets what it names and completes at once.
void TestCommands::view3dCommandsSetTheView()
{
    // Each line must set what it names, complete once during the call and keep the result flag
    // set.
    const QString dir = tmp.filePath("view3d-set");
    writeSlices(dir, 3);
    Body body;
    CtView *v = body.view3d();
    QSignalSpy done(&body, &Body::callBatchCheckEnd);
    body.batchExCmd(parseCommand("view3d_load 1 " + dir + " *.dat"));
    // A load completes only once its files are read.
    QTRY_COMPARE(done.count(), 1);
    SlicesCtrl *set = v->sliceSets().first();
    // Reads a check box of the slice set by object name.
    const auto checked = [set](const char *name) {
        return set->findChild<QCheckBox *>(name)->isChecked();
    };

    // The view turns by -angle about the axis, as ViewState::rotate does for a drag: a quarter
    // turn about +y takes the ray direction from +z to -x.
    struct Case
    {
        QString line;
        std::function<bool()> holds;
    };
    const QList<Case> cases = {
        {"view3d_size 64 48",
         [&] { return textOf(v, "imgPixWidth_") == "64" && textOf(v, "imgPixHeight_") == "48"; }},
        {"view3d_rotate 0 2 0 90",
         [&] {
             // Also checks that the section direction follows the new ray direction. The axis 0 2
             // 0 is not of unit length and is still accepted.
             return near(v->viewState().nz, {-1, 0, 0}) && near(v->viewState().nx, {0, 0, 1})
                 && near(set->csDir(), v->viewState().nz);
         }},
        {"view3d_rotate 0 0 1 90",
         [&] {
             // A further quarter turn, about z this time, starting from the state the first turn
             // left.
             return near(v->viewState().nz, {0, 1, 0}) && near(v->viewState().ny, {1, 0, 0});
         }},
        {"view3d_rotate 1 0 0 -90",
         [&] {
             // A turn by -90 about x.
             return near(v->viewState().nz, {0, 0, 1}) && near(v->viewState().nx, {0, -1, 0});
         }},
        {"view3d_rotate 1 1 0 180",
         [&] {
             // A half turn about 1 1 0, again an axis not of unit length.
             return near(v->viewState().nz, {0, 0, -1}) && near(v->viewState().nx, {-1, 0, 0});
         }},
        // The stack's range is 0 .. 26.
        {"view3d_window 1 10 90",
         [&] {
             // The stack's range is 0 to 26. 10% and 90% give 0.1 × 26 = 2.6 and 0.9 × 26 = 23.4.
             return set->lowPC() == 10 && set->highPC() == 90 && textOf(set, "minTh_") == "2.6"
                 && textOf(set, "maxTh_") == "23.4";
         }},
        {"view3d_section 1 1 150",
         [&] { return checked("showCSection_") && set->cSlider() == 100; }},
        {"view3d_section 1 0 -30",
         [&] { return !checked("showCSection_") && set->cSlider() == -30; }},
    };
    // Every case must complete during its call and keep the flag set, on top of its own check.
    for (const Case &c : cases) {
        const int before = done.count();
        body.batchExCmd(parseCommand(c.line));
        QVERIFY2(c.holds(), qPrintable(c.line));
        QCOMPARE(done.count(), before + 1);
        QVERIFY2(body.batchRunner()->ok, qPrintable(c.line));
    }
    // None of these lines added a slice set.
    QCOMPARE(v->sliceSets().size(), 1);
}

// A line the view cannot carry out logs why, clears the result flag, completes and changes
// nothing.
void TestCommands::view3dLinesThatCannotBeCarriedOut()
{
    // Bad lines for each 3D view word: each must complete, clear the flag and leave the view as it
    // was.
    const QString dir = tmp.filePath("view3d-bad");
    writeSlices(dir, 2);
    const QString out = tmp.filePath("view3d-bad-out");
    QVERIFY(QDir().mkpath(out));
    Body body;
    CtView *v = body.view3d();
    // Counts completions, and below that refused rotations emit no change of direction.
    QSignalSpy done(&body, &Body::callBatchCheckEnd);
    QSignalSpy turned(v, &CtView::newNz);

    // Slice sets are numbered from 1. Set 0 and set 33 are refused, as is a missing set number,
    // which reads as 0.
    const struct
    {
        QString line;
        QString log; // the start of the line logged
        QString unwritten; // a file that must not appear
    } cases[] = {
        {"view3d_load 0 " + dir + " *.dat", "3D view: no slice set 0", {}},
        {"view3d_load 33 " + dir + " *.dat", "3D view: no slice set 33", {}},
        {"view3d_load", "3D view: no slice set 0", {}},
        {"view3d_load 1 " + dir + "/missing *.dat", "3D view: no slice directory", {}},
        {"view3d_load 1 \"\" *.dat", "3D view: no slice directory", {}},
        {"view3d_load 1 " + dir + " *.tif", "3D view: no slice file matches", {}},
        {"view3d_size 0 48", "3D view: no picture of 0 x 48", {}},
        {"view3d_size abc 48", "view3d_size: \"abc\" is not a number (argument 1)", {}},
        {"view3d_size 100000 100000", "3D view: no picture of", {}},
        {"view3d_rotate 0 0 0 30", "3D view: no turn", {}},
        {"view3d_rotate x y z 30", "view3d_rotate: \"x\" is not a number (argument 1)", {}},
        {"view3d_window 2 10 90", "3D view: no slice set 2", {}},
        {"view3d_section 0 1 10", "3D view: no slice set 0", {}},
        {"view3d_save " + out + "/pic.xyz", "3D view: no picture format", out + "/pic.xyz"},
        {"view3d_save " + out + "/none/pic.png", "3D view: can't save", out + "/none/pic.png"},
        {"view3d_save " + out + "/none/pic.svg", "3D view: can't save", out + "/none/pic.svg"},
    };
    // The flag is set before each line so the line must clear it itself, and each line must
    // complete exactly once.
    for (const auto &c : cases) {
        body.batchRunner()->ok = true;
        const int before = done.count();
        // Anchored at the start and escaped, so only the start of the logged text is fixed,
        // whatever characters it holds.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^" + QRegularExpression::escape(c.log)));
        body.batchExCmd(parseCommand(c.line));
        QVERIFY2(!body.batchRunner()->ok, qPrintable(c.line));
        QCOMPARE(done.count(), before + 1);
        // No refused load may leave a load running.
        QVERIFY2(!v->loading(), qPrintable(c.line));
        if (!c.unwritten.isEmpty())
            QVERIFY2(!QFile::exists(c.unwritten), qPrintable(c.line));
    }
    // Still one empty set, the picture width at 256, and no turn, after all refused lines.
    QCOMPARE(v->sliceSets().size(), 1);
    QVERIFY(!v->sliceSets().first()->datas()->hasData);
    QCOMPARE(textOf(v, "imgPixWidth_"), "256");
    QCOMPARE(turned.count(), 0);

    // Files that match but hold no slice: the line completes once they are read, and fails.
    const QString junk = tmp.filePath("view3d-junk");
    QVERIFY(QDir().mkpath(junk));
    // Files that match the pattern but hold no slice.
    for (const QString name : {"a.dat", "b.dat"}) {
        QFile f(junk + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a slice\n");
    }
    body.batchRunner()->ok = true;
    const int before = done.count();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^3D view: slice set 1 holds no slice"));
    body.batchExCmd(parseCommand("view3d_load 1 " + junk + " *.dat"));
    // This load completes only after the files have been read.
    QTRY_COMPARE(done.count(), before + 1);
    QVERIFY(!body.batchRunner()->ok);
    QVERIFY(!v->sliceSets().first()->datas()->hasData);
}

// Builds the application object and runs the private slots in declaration order.
QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
