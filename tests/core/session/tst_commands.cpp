// The command lines of batch runs, configurations and setups, carried out by a session without a
// window: each line sets its setting or does its action, completes when what it started has
// ended, and setups keep and restore the settings.
#include "automation/batch.h"
#include "automation/commandtable.h"
#include "automation/xafsbatch.h"
#include "ctseries.h"
#include "imagewriters.h"
#include "io/imgdatas.h"
#include "io/referenceimage.h"
#include "io/resultfile.h"
#include "io/seriesdirectory.h"
#include "logcapture.h"
#include "session/session.h"
#include "session/settings.h"
#include "support/configstore.h"
#include "support/runproblems.h"
#include "support/textutils.h"
#include "volume/slicedatas.h"
#include "volume/volumeset.h"
#include "volume/volumeview.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

// Collects what happens on the session's thread in the order it happens.
class Journal : public QObject
{
    Q_OBJECT

public:
    // Every command line and every stage message, in the order they arrive. The tests compare this
    // whole list, or its last entry, with what they expect.
    QStringList entries;
    // Called after the line is appended, so a hook already finds its own line in entries. Tests
    // use it to read the session's state at the very moment the runner sends a particular line.
    std::function<void(const BatchCmd &)> onCommand;

public slots:
    // The tests connect this slot to the runner's batchExCmd with Qt::QueuedConnection, so it runs
    // from the event loop after the runner has emitted the line.
    void command(BatchCmd cmd)
    {
        entries << cmd.line;
        if (onCommand)
            onCommand(cmd);
    }
    // The "stage " prefix lets stage messages share one list with command lines and still be told
    // apart, e.g. "stage Calculating" next to "after_calc".
    void stage(QString msg) { entries << "stage " + msg; }
};

// Each test slot builds its own Session. The slots share only tmp and scan, and each one writes
// into its own subdirectory or file name of tmp, so no test reads another test's files.
class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every other slot and sets the scan geometry that writeSeries and every flat or
    // dark image written below depend on.
    void initTestCase();
    void everyCommandSetsItsSetting();
    void completionOfCommands();
    // Checks that calc_exec holds the batch run until the calculation it started has ended, so the
    // line after it sees all pictures.
    void calcExecHoldsTheNextLine();
    void setupRoundTrip();
    void setupFileLayout();
    // Changes every saved row, writes a setup, and reads it into a fresh session, so a row added
    // to the table is covered without touching this test.
    void setupRestoresEverySavedSetting();
    void nonFiniteNumbersAreRefused();
    void setupKeepsEveryText_data();
    void setupKeepsEveryText();
    void setupCommands();
    void qualityOptionsInSetups();
    void badLinesNameTheirFileAndLine();
    // Checks that setup_load refuses a setup that is already being loaded, both directly and
    // through another setup.
    void nestedSetupLoads();
    void everyCommandIsDocumented();
    void unreadableSetup();
    void sequentialRunOverDataSets();
    void view3dRunLeavesAPicture();
    void view3dCommandsSetTheView();
    void view3dLinesThatCannotBeCarriedOut();

private:
    // Writes one ITEX16 projection per energy and projection index into dir, named
    // s-<energy>eV-<index>.img, with the index padded to three digits.
    void writeSeries(const QString &dir, const QList<int> &energies);
    // Result data files v-00000.dat, v-00001.dat, ... of 4 x 4 points, slice j holding
    // 10 j + x + z (so the stack's range is 0 .. 10 (count - 1) + 6), and a file the pattern
    // *.dat leaves out.
    void writeSlices(const QString &dir, int count);
    // Arguments that change a saved row from `current`, by the row's argument kind; files and
    // directories are made in `dir`. Empty for kinds the test cannot make up values for.
    QStringList changedValues(const Command &row, const QString &current, const QString &dir);
    // One temporary directory for the whole test case. It is removed when the object is destroyed.
    QTemporaryDir tmp;
    // The image geometry for every file the tests write: 32 x 3 pixels, 30 projections, with cor
    // 16.5. Set once in initTestCase.
    CtScan scan;
};

// Carries out one line as a batch run does.
static void exec(Session &session, const QString &line)
{
    // Every line a test sends goes through the same parser a batch file uses, so quoting, blanks
    // in paths and the case of command words are read as in a real run.
    session.execLine(parseCommand(line), Session::Source::Batch);
}

static QByteArray contentsOf(const QString &fileName)
{
    QFile file(fileName);
    // A file that cannot be opened yields an empty array. Two missing files would therefore
    // compare equal, which is why setupCommands first checks that one of them is non-empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

static void writeText(const QString &fileName, const QString &text)
{
    QFile file(fileName);
    // QVERIFY in a void helper returns only from this helper on failure and marks the test failed.
    // The caller goes on with whatever the file then holds.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write(text.toUtf8());
}

// A number as a field shows it.
static QString shown(double v)
{
    // Six significant digits, so a value such as 2.6000000000000001 shows as "2.6", and tests can
    // compare the rounded text instead of an exact double.
    return QString::number(v, 'g', 6);
}

static bool near(Vec3 a, Vec3 b)
{
    // The squared distance must be below 1e-20, i.e. each component is within about 1e-10. That
    // absorbs the rounding left by turning through 90 or 180 degrees.
    return dot(a - b, a - b) < 1e-20;
}

void TestCommands::initTestCase()
{
    // A QTemporaryDir that failed to create its directory stops the whole test case here, before
    // any test writes into it.
    QVERIFY(tmp.isValid());
    scan.width = 32;
    scan.height = 3;
    // With 30 projections, a loaded series has a seek range of 0 .. 29, which
    // everyCommandSetsItsSetting relies on when it clamps images_seek 9999.
    scan.projections = 30;
    scan.cor = 16.5;
}

void TestCommands::writeSeries(const QString &dir, const QList<int> &energies)
{
    // mkpath also creates missing parent directories, e.g. "cmds/data" when "cmds" does not exist
    // yet.
    QDir().mkpath(dir);
    // One phantom serves every energy, so the sets of a series differ only in the energy in their
    // names.
    const Phantom phantom = Phantom::sheppLogan(12, 0.03);
    for (int e : energies) {
        for (int k = 0; k < scan.projections; ++k) {
            // The index is padded to three digits, e.g. k = 7 gives "s-7112eV-007.img". Names of
            // one energy then sort in projection order.
            QVERIFY(writeItex16(
                QStringLiteral("%1/s-%2eV-%3.img").arg(dir).arg(e).arg(k, 3, 10, QChar(u'0')),
                scan.width, scan.height, projectionCounts(phantom, scan, k)));
        }
    }
}

void TestCommands::everyCommandSetsItsSetting()
{
    // The data set, a flat image, a dark image and a directory holding one I0 image for the same
    // energy, 7112, so the load, I0, background and sequential-run lines all find files.
    const QString dir = tmp.filePath("cmds");
    writeSeries(dir + "/data", {7112});
    QVERIFY(writeItex16(dir + "/i0.img", scan.width, scan.height, flatCounts(scan)));
    QVERIFY(writeItex16(dir + "/bg.img", scan.width, scan.height, darkCounts(scan)));
    QDir().mkpath(dir + "/i0s");
    QVERIFY(writeItex16(dir + "/i0s/i0-7112eV-0.img", scan.width, scan.height, flatCounts(scan)));

    Session session;
    // Settings are read back through this pointer after each line; the session owns them.
    Settings *st = session.settings();
    using K = Settings::Key;
    using P = Session::Picture;
    // The spy collects every pictureWanted emission. run clears it before each line, so wants sees
    // only what the current line asked for.
    QSignalSpy wanted(&session, &Session::pictureWanted);
    // ok is set back to true before each line. A line that is refused therefore shows as ok false
    // in its own check and not through a failure left by an earlier line.
    auto run = [&](const QString &line) {
        session.batchRunner()->ok = true;
        wanted.clear();
        exec(session, line);
    };
    // The line asked for this one picture (a window brings it to the front).
    const auto wants = [&](P picture, int index) {
        // True only for exactly one emission whose first argument is the picture and whose second
        // is the index, e.g. show_tab 6 must emit (Tab, 6) once and nothing else.
        return wanted.count() == 1 && wanted.first().at(0).value<P>() == picture
            && wanted.first().at(1).toInt() == index;
    };

    struct Case
    {
        QString line;
        std::function<bool()> holds;
    };
    // The cases run in order and build on one another: images_seek needs the series loaded by the
    // first case, each *_clear follows its load, seq_exec_select_i0 and seq_exec_next need the
    // single set found by seq_exec_dir, and calc_ct1 0 must come right after calc_ct2 0.
    const QList<Case> cases = {
        {"images_load " + dir + "/data *.img", [&] { return session.isLoading(); }},
        {"IMAGES_ADD_ON_LOAD 1", [&] { return !st->on(K::LoadNewFiles); }},
        {"images_new_on_load 1", [&] { return st->on(K::LoadNewFiles); }},
        {"images_exp_time 0.25", [&] { return st->real(K::ImagesExpTime) == 0.25; }},
        {"images_multi 1 12", [&] { return st->on(K::Multi) && st->integer(K::MultiTimes) == 12; }},
        {"images_multi 1.5 3", [&] { return !st->on(K::Multi); }}, // a fraction switches off
        {"images_keep_setup 0", [&] { return !st->on(K::KeepConditions); }},
        // The seek range is the projections loaded.
        {"images_seek 9999", [&] { return st->integer(K::SeekIndex) == scan.projections - 1; }},
        {"images_seek -3", [&] { return st->integer(K::SeekIndex) == 0; }},
        {"images_clear", [&] { return session.dataFiles().isEmpty(); }},
        {"i0_load " + dir + "/i0.img", [&] { return session.i0Image()->current() != nullptr; }},
        {"i0_exp_time 2", [&] { return st->real(K::I0ExpTime) == 2; }},
        {"i0_clear", [&] { return session.i0Image()->current() == nullptr; }},
        {"bg_load " + dir + "/bg.img",
         [&] { return session.backgroundImage()->current() != nullptr; }},
        {"bg_exp_time 3", [&] { return st->real(K::BgExpTime) == 3; }},
        {"bg_clear", [&] { return session.backgroundImage()->current() == nullptr; }},
        {"ct_proc_slice 2", [&] { return st->integer(K::SliceNo) == 2; }},
        {"ct_auto_exec 1", [&] { return st->on(K::AutoExec) && st->on(K::EngineCt2); }},
        {"ct_slice_from 1", [&] { return st->integer(K::SliceFrom) == 1; }},
        {"ct_slice_to 2", [&] { return st->integer(K::SliceTo) == 2; }},
        {"ct_slice_step 2", [&] { return st->integer(K::SliceStep) == 2; }},
        {"ct_threads 1", [&] { return st->integer(K::Threads) == 1; }},
        {"ct_cor", [&] { return st->real(K::Cor) == 0; }}, // a missing argument reads as 0
        {"ct_cor 15.5", [&] { return st->real(K::Cor) == 15.5; }},
        {"ct_recorded_cor_1 10 15.25",
         [&] {
             // Recorded slice and recorded centre are read through calcParams, not through a
             // settings key, so the check also covers how the pair reaches a calculation.
             const CalcParams c = st->calcParams();
             return c.recSlice1 == 10 && c.recCor1 == 15.25;
         }},
        {"ct_recorded_cor_2 20 16",
         [&] {
             const CalcParams c = st->calcParams();
             return c.recSlice2 == 20 && c.recCor2 == 16;
         }},
        {"ct_rot_ax_is_h 1", [&] { return !st->on(K::RotAxisVertical); }},
        {"ct_rot_ax_is_v 1", [&] { return st->on(K::RotAxisVertical); }},
        {"ct_angle_offset 5", [&] { return st->real(K::AngleOrigin) == 5; }},
        {"ct_angle_origin -2.5", [&] { return st->real(K::AngleOrigin) == -2.5; }},
        {"ct_use_partial_data_set 1", [&] { return st->on(K::UsePartial); }},
        {"ct_dataset_range 360", [&] { return st->real(K::DataSetRange) == 360; }},
        {"ct_dataset_using_images 20", [&] { return st->integer(K::UsingImages) == 20; }},
        {"ct_dataset_start_image_no 4", [&] { return st->integer(K::StartImageNo) == 4; }},
        {"ct_set_calc_region 1 2 30 31",
         [&] {
             // calcRegion is optional. The check needs it present with the four numbers in
             // argument order: x0, z0, x1, z1.
             const std::optional<CalcRegion> r = st->calcRegion();
             return r && r->x0 == 1 && r->z0 == 2 && r->x1 == 30 && r->z1 == 31;
         }},
        {"ct_set_disp_region 0 0 20 20",
         [&] {
             // The display region is a plain value, not an optional. All four corners are compared
             // against the line's arguments.
             const CalcRegion r = st->displayRegion();
             return r.x0 == 0 && r.z0 == 0 && r.x1 == 20 && r.z1 == 20;
         }},
        {"calc_ct1 1", [&] { return !st->on(K::EngineCt2); }},
        {"calc_ct2 1", [&] { return st->on(K::EngineCt2); }},
        {"calc_ct2 0", [&] { return !st->on(K::EngineCt2); }}, // CT1
        {"calc_ct1 0", [&] { return st->on(K::EngineCt2); }},
        {"calc_show_res 0", [&] { return !st->on(K::ShowCalcRes); }},
        {"fix_color_min -1", [&] { return st->text(K::ColorMin) == "-1"; }},
        {"fix_color_max 0.5", [&] { return st->text(K::ColorMax) == "0.5"; }},
        {"fix_color_scale 1", [&] { return st->on(K::FixColorScale); }},
        {"auto_save_image 1", [&] { return st->on(K::AutoSaveImage); }},
        {"auto_save_image_path " + dir + "/img",
         [&] { return st->text(K::ImagePath) == dir + "/img" && QFileInfo(dir + "/img").isDir(); }},
        {"auto_save_image_name Fe", [&] { return st->text(K::ImageName) == "Fe"; }},
        {"auto_save_image_tag t1", [&] { return st->text(K::ImageTag) == "t1"; }},
        {"auto_save_image_clear", [&] { return st->text(K::ImagePath).isEmpty(); }},
        {"auto_save_data 1", [&] { return st->on(K::AutoSaveData); }},
        {"auto_save_data_path " + dir + "/dat",
         [&] { return st->text(K::DataPath) == dir + "/dat"; }},
        {"auto_save_data_name Ni", [&] { return st->text(K::DataName) == "Ni"; }},
        {"auto_save_data_tag t2", [&] { return st->text(K::DataTag) == "t2"; }},
        {"auto_save_data_clear", [&] { return st->text(K::DataPath).isEmpty(); }},
        {"auto_save_in_sub_folders 0", [&] { return !st->on(K::SubFolders); }},
        {"auto_save_in_sub_folders_of_slice 0", [&] { return !st->on(K::SubOfSlice); }},
        {"auto_save_in_sub_folders_of_energy 1", [&] { return st->on(K::SubOfEnergy); }},
        {"auto_save_data_upper_limit 5", [&] { return st->text(K::UpperLimit) == "5"; }},
        {"auto_save_data_lower_limit -5", [&] { return st->text(K::LowerLimit) == "-5"; }},
        {"auto_save_data_offset 1", [&] { return st->text(K::DataOffset) == "1"; }},
        {"ct_filter_padding Zero",
         [&] { return st->filterOptions().padding == FilterPadding::Zero; }},
        {"ct_filter_window shepp-logan",
         [&] { return st->filterOptions().window == FilterWindow::SheppLogan; }},
        {"ct_ring_removal 21", [&] { return st->integer(K::RingRemoval) == 21; }},
        {"ct_precision Single", [&] { return st->calcParams().precision == Precision::Single; }},
        {"auto_save_data_digits 9", [&] { return st->integer(K::DataDigits) == 9; }},
        // Beyond 1 to 17 the nearest is taken; what is no number is refused and changes nothing.
        {"auto_save_data_digits 40", [&] { return st->integer(K::DataDigits) == 17; }},
        {"auto_save_data_digits 0", [&] { return st->integer(K::DataDigits) == 1; }},
        {"auto_save_data_digits many",
         [&] { return st->integer(K::DataDigits) == 1 && !session.batchRunner()->ok; }},
        {"auto_save_tiff 1", [&] { return st->on(K::AutoSaveTiff); }},
        {"auto_save_tiff_path " + dir + "/tif",
         [&] { return st->text(K::TiffPath) == dir + "/tif" && QFileInfo(dir + "/tif").isDir(); }},
        {"add_inf_show 1", [&] { return st->on(K::ShowAdditionalInfo); }},
        {"add_inf_KWZ_standard 0", [&] { return !st->on(K::KwzStandard); }},
        {"add_inf_raw_i0_val 2.5", [&] { return st->text(K::RawI0Value) == "2.5"; }},
        {"add_inf_raw_i0_from_xafs 0", [&] { return !st->on(K::RawI0FromXafs); }},
        {"add_inf_raw_i0_xafs " + dir + "/scan.dat",
         [&] { return !st->text(K::RawI0XafsFile).isEmpty(); }},
        {"add_inf_raw_i0_xafs_clear", [&] { return st->text(K::RawI0XafsFile).isEmpty(); }},
        {"add_inf_raw_i0_eng_ptn ##", [&] { return st->text(K::RawI0EnergyPattern) == "##"; }},
        {"add_inf_i0_i0_val 3", [&] { return st->text(K::I0I0Value) == "3"; }},
        {"add_inf_i0_i0_from_xafs 0", [&] { return !st->on(K::I0I0FromXafs); }},
        {"add_inf_i0_i0_xafs " + dir + "/scan.dat",
         [&] { return !st->text(K::I0I0XafsFile).isEmpty(); }},
        {"add_inf_i0_i0_xafs_clear", [&] { return st->text(K::I0I0XafsFile).isEmpty(); }},
        {"add_inf_i0_i0_eng_ptn #_#", [&] { return st->text(K::I0I0EnergyPattern) == "#_#"; }},
        {"show_tab 6", [&] { return wants(P::Tab, 6); }},
        {"show_orig", [&] { return wants(P::Raw, 0); }},
        {"show_sinogram", [&] { return wants(P::Sinogram, 0); }},
        {"show_ct1", [&] { return wants(P::Ct1, 0); }},
        {"show_i0", [&] { return wants(P::I0, 0); }},
        {"show_bg", [&] { return wants(P::Background, 0); }},
        {"show_ct2 0", [&] { return wants(P::Ct2, 0); }},
        {"orbisaLink_set_send_msg 0", [&] { return !st->on(K::SendMsg); }},
        {"seq_exec_show 1", [&] { return st->on(K::ShowAdditionalInfo); }},
        {"add_inf_KWZ_standard 1", [&] { return st->on(K::KwzStandard); }},
        {"seq_exec_file_pattern *.img", [&] { return st->text(K::SeriesPattern) == "*.img"; }},
        {"seq_exec_dir " + dir + "/data",
         [&] {
             // The series directory holds one energy (7112), so seq_exec_dir must find exactly one
             // set and keep the directory both in the series and in the setting.
             return session.series()->count() == 1 && session.series()->directory() == dir + "/data"
                 && st->text(K::SeriesDir) == dir + "/data";
         }},
        {"seq_exec_select_i0 " + dir + "/i0s *.img", [&] { return session.i0Files().size() == 1; }},
        {"seq_exec_keep_range_on_new_set 1", [&] { return st->on(K::KeepRangeOnNewSet); }},
        {"seq_exec_next", [&] { return !session.batchRunner()->ok; }}, // one set: no next one
        {"seq_exec_set", [&] { return session.isLoading(); }},
    };
    // Each line is carried out, its condition checked at once, and then any load it started is
    // waited for, so no load is still running when the next case begins.
    for (const Case &c : cases) {
        run(c.line);
        // The failing line is named in the message. A list this long would otherwise give no hint
        // which case broke.
        QVERIFY2(c.holds(), qPrintable(c.line));
        // QTRY_VERIFY runs the event loop while it polls, which lets a load started by the line
        // deliver its files and end.
        QTRY_VERIFY(!session.isLoading());
    }
}

void TestCommands::completionOfCommands()
{
    // The spy counts one lineCompleted per line. That is how a batch run knows it may send the
    // next line.
    Session session;
    QSignalSpy done(&session, &Session::lineCompleted);
    // An unknown word still completes its line exactly once, so a run does not stall on a misspelt
    // command.
    exec(session, "no_such_command 1 2");
    QCOMPARE(done.count(), 1);
    exec(session, "ct_cor 3");
    QCOMPARE(done.count(), 2);

    // Loading completes its line when the last file is in.
    const QString dir = tmp.filePath("completion");
    writeSeries(dir, {7000});
    // The load line does not complete when exec returns: the count is still 2 right after it, and
    // it reaches 3 only once the event loop has brought in the last file.
    exec(session, "images_load " + dir + " *.img");
    QCOMPARE(done.count(), 2);
    QTRY_COMPARE(done.count(), 3);
    // All 30 projections of the one energy must be in when the line completes, not only the first
    // few.
    QCOMPARE(session.imageSet()->count(), scan.projections);
}

void TestCommands::calcExecHoldsTheNextLine()
{
    const QString dir = tmp.filePath("calcexec");
    writeSeries(dir, {7100});
    const QString bat = tmp.filePath("calc.bat");
    QFile f(bat);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The slice range 0 .. 2 covers three slices, so the automatic calculation started by
    // calc_exec yields three pictures. after_calc is the line that must wait for them.
    f.write(QStringLiteral("images_load %1 *.img\nct_rot_ax_is_v 1\nct_cor 16.5\nct_auto_exec 1\n"
                           "ct_slice_from 0\nct_slice_to 2\ncalc_exec\nafter_calc\n")
                .arg(dir)
                .toUtf8());
    f.close();

    Session session;
    QSignalSpy pictures(&session, &Session::pictureReady);
    Journal journal;
    int imagesWhenAfter = -1;
    bool runningWhenAfter = true;
    // The hook records, at the moment after_calc arrives, how many pictures exist and whether a
    // calculation still runs. The checks below compare these values.
    journal.onCommand = [&](const BatchCmd &cmd) {
        if (cmd.name == "after_calc") {
            imagesWhenAfter = int(pictures.count());
            runningWhenAfter = session.isCalculating();
        }
    };
    // Queued, so the journal sees each line from the event loop in the order the runner sent it.
    connect(session.batchRunner(), &Batch::batchExCmd, &journal, &Journal::command,
            Qt::QueuedConnection);
    QSignalSpy finished(session.batchRunner(), &Batch::finished);
    // The batch file is loaded before batchExec starts it. batchExec alone has no lines to run.
    session.batchLoad(bat);
    session.batchExec();
    // Up to 60 seconds for the whole run, which includes three reconstructions.
    QVERIFY(finished.wait(60000));
    QCOMPARE(journal.entries.last(), QStringLiteral("after_calc"));
    // A calculation still running at after_calc would mean calc_exec completed its line before the
    // calculation ended.
    QVERIFY(!runningWhenAfter);
    // Three pictures, one for each of slices 0, 1 and 2.
    QCOMPARE(imagesWhenAfter, 3);
}

void TestCommands::setupRoundTrip()
{
    using K = Settings::Key;
    // The blank in the path checks that paths are quoted when saved and read back as one argument.
    const QString dir = tmp.filePath("setup dir"); // a path with a blank
    writeSeries(dir + "/data", {7200});
    const QString setup = tmp.filePath("saved.cfg");
    {
        Session session;
        // The data set is loaded directly, not by a command, so the setup's commented images_load
        // row is the only line that names it.
        session.loadDataDir(dir + "/data", {"*.img"});
        QTRY_VERIFY(!session.isLoading());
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
            exec(session, QLatin1String(line));
        // Quoted because dir contains a blank. Unquoted, the path would be split into two
        // arguments.
        exec(session, "auto_save_data_path \"" + dir + "/out\"");
        exec(session, "auto_save_tiff_path \"" + dir + "/tif\"");
        exec(session, "seq_exec_dir \"" + dir + "/data\"");
        // The session is destroyed at the end of this block, so everything checked below must come
        // from the file alone.
        QVERIFY(session.saveSetup(setup));
    }
    QFile saved(setup);
    QVERIFY(saved.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(saved.readAll());
    // The header, a blank line, the first section heading and the images_load row, which is saved
    // commented out.
    QVERIFY(text.startsWith(
        "### zorvik setup saving setup file\n\n## Original Images\n\n#images_load"));
    // Words are padded to 25 columns with at least one blank. ct_dataset_start_image_no is exactly
    // 25 characters, so one blank follows it.
    QVERIFY(text.contains("\nct_dataset_start_image_no 3\n"));
    // ct_use_partial_data_set has 23 characters, so two blanks bring its value to column 26.
    QVERIFY(text.contains("\nct_use_partial_data_set  1\n"));
    // A vertical axis is saved as ct_rot_ax_is_h 0, not as a separate vertical row.
    QVERIFY(text.contains("\nct_rot_ax_is_h           0\n"));
    // The row for keeping the range on a new set ends the file.
    QVERIFY(text.endsWith("seq_exec_keep_range_on_new_set 1\n"));

    // A fresh session that loads no data itself: every value checked below comes from the setup's
    // lines.
    Session back;
    Settings *st = back.settings();
    // The setup is replayed line by line as commands. The axis row comes before slice, range and
    // centre in the file, so the later rows are not reset by it.
    back.loadSetup(setup);
    const CalcParams c = st->calcParams();
    QCOMPARE(st->integer(K::SliceNo), 2);
    QCOMPARE(st->real(K::AngleOrigin), 1.5);
    QCOMPARE(st->real(K::DataSetRange), 360.0);
    QVERIFY(st->on(K::UsePartial));
    QCOMPARE(st->integer(K::UsingImages), 25);
    QCOMPARE(st->integer(K::StartImageNo), 3);
    QCOMPARE(st->integer(K::SliceFrom), 1);
    QCOMPARE(st->integer(K::SliceTo), 2);
    QCOMPARE(st->integer(K::Threads), 1);
    QCOMPARE(st->real(K::Cor), 17.25);
    QVERIFY(st->on(K::RotAxisVertical));
    QCOMPARE(c.recSlice2, 2);
    QCOMPARE(c.recCor2, 17.5);
    // calc_ct2 1 is saved as calc_ct1 0, so the CT2 engine must come back from that line.
    QVERIFY(st->on(K::EngineCt2)); // not CT1
    QVERIFY(!st->on(K::ShowCalcRes));
    QVERIFY(st->on(K::FixColorScale));
    QCOMPARE(st->text(K::ColorMin), QStringLiteral("-0.5"));
    QCOMPARE(st->text(K::ImageName), QStringLiteral("Fe"));
    QCOMPARE(st->text(K::DataTag), QStringLiteral("pre"));
    QCOMPARE(st->text(K::DataPath), dir + "/out");
    QCOMPARE(st->text(K::UpperLimit), QStringLiteral("5"));
    QCOMPARE(st->text(K::LowerLimit), QStringLiteral("-5"));
    QCOMPARE(st->text(K::DataOffset), QStringLiteral("2"));
    QCOMPARE(st->integer(K::DataDigits), 9);
    QVERIFY(st->on(K::AutoSaveTiff));
    QCOMPARE(st->text(K::TiffPath), dir + "/tif");
    QVERIFY(!st->on(K::SubFolders));
    QVERIFY(st->on(K::SubOfEnergy));
    QVERIFY(!st->on(K::SubOfSlice));
    QVERIFY(st->on(K::ShowAdditionalInfo)); // add_inf_show: a window shows the frames
    // The saved seq_exec_dir line is replayed as a command, so the series is found again in the
    // directory: one set, 7200.
    QCOMPARE(back.series()->directory(), dir + "/data");
    QCOMPARE(back.series()->count(), 1);
    QVERIFY(!st->on(K::KeepConditions));
    QVERIFY(st->on(K::Multi));
    QCOMPARE(st->integer(K::MultiTimes), 7);
    QVERIFY(st->on(K::KeepRangeOnNewSet));
    QCOMPARE(back.imageSet()->count(), 0); // images are not reloaded by a setup
}

void TestCommands::setupFileLayout()
{
    const QString dir = tmp.filePath("layout dir");
    writeSeries(dir + "/data", {7300});
    QVERIFY(writeItex16(dir + "/i0.img", scan.width, scan.height, flatCounts(scan)));
    QDir().mkpath(dir + "/i0s");
    QVERIFY(writeItex16(dir + "/i0s/i0-7300eV.img", scan.width, scan.height, flatCounts(scan)));
    const QString setup = tmp.filePath("layout.cfg");

    Session session;
    session.loadDataDir(dir + "/data", {"*.img"});
    QTRY_VERIFY(!session.isLoading());
    for (const QString &line : QStringList{"ct_threads 1", "auto_save_image_name \"a b\"",
                                           "i0_load \"" + dir + "/i0.img\"",
                                           "seq_exec_select_i0 \"" + dir + "/i0s\" *.img"})
        exec(session, line);
    QVERIFY(session.saveSetup(setup));

    QFile saved(setup);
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
    // Compared as a whole, so any change in order, padding, quoting or section headings fails
    // here.
    QCOMPARE(QString::fromUtf8(saved.readAll()), expected);
}

QStringList TestCommands::changedValues(const Command &row, const QString &current,
                                        const QString &dir)
{
    // Fills %1 and %2 and leaves %3 for the file name, e.g. dir/ct_foo %3 then becomes "dir/ct_foo
    // file.img", a path with a blank that must be quoted.
    const QString named = QStringLiteral("%1/%2 %3").arg(dir, row.word);
    switch (row.kind) {
    case ArgKind::Switch:
        // A switch saved only when off or only when on has no line at its default.
        if (current.trimmed() == "1")
            return {"0"};
        // For "1" only "0" is tried, and for "0" only "1". Anything else, e.g. "(no line)" from a
        // switch whose row writes nothing at its default, tries "1" and then "0".
        return current.trimmed() == "0" ? QStringList{"1"} : QStringList{"1", "0"};
    case ArgKind::Integer:
        // Both directions are tried, e.g. "16" gives "17" and then "15". The second counts when
        // the first lies beyond the range and is clamped back to the same value.
        return {QString::number(current.toInt() + 1), QString::number(current.toInt() - 1)};
    case ArgKind::Real:
        // Steps of 1.5 so the result is not a whole number and changes even a value kept as an
        // integer-looking text, e.g. "0" gives "1.5" and "-1.5".
        return {QString::number(current.toDouble() + 1.5),
                QString::number(current.toDouble() - 1.5)};
    case ArgKind::Text:
        // A text row marked "r" holds a number. It gets a number, e.g. "10" gives "11.5", since a
        // word there could be refused.
        if (row.numbers == u"r") // a number kept as text
            return {QString::number(current.toDouble() + 1.5)};
        // Quoted, with a blank and the row's own word, e.g. "t auto_save_data_tag". The text
        // differs for each row and has to survive quoting.
        return {"\"t " + row.word + "\""};
    case ArgKind::File:
        // The file is a real flat image written under the row's own name, so a file row that
        // checks its argument finds something it can read. A failed write gives no candidate, and
        // the caller then reports the row unchanged.
        if (!writeItex16(named.arg("file.img"), scan.width, scan.height, flatCounts(scan)))
            return {};
        return {'"' + named.arg("file.img") + '"'};
    case ArgKind::Directory:
        // A directory row gets a new directory named after the row, created before the line names
        // it.
        QDir().mkpath(named.arg("dir"));
        return {'"' + named.arg("dir") + '"'};
    // No value can be made up from the row alone. These rows need an entry in madeUp.
    case ArgKind::None:
    case ArgKind::Several:
        break;
    }
    return {};
}

void TestCommands::setupRestoresEverySavedSetting()
{
    // Every row a setup saves is changed from what the session holds once a data set is in, the
    // setup is written, and a new session that has loaded the same data set loads it: each
    // value must come back. Rows taking several arguments need a value made up here.
    const QString dir = tmp.filePath("every saved");
    writeSeries(dir + "/data", {7400});
    QDir().mkpath(dir + "/i0s");
    QVERIFY(writeItex16(dir + "/i0s/i0-7400eV.img", scan.width, scan.height, flatCounts(scan)));
    // Values for rows whose kind gives changedValues nothing to work with, or that take several
    // arguments. Each entry is tried on its own as the only candidate.
    const QHash<QString, QString> madeUp = {
        {"images_multi", "1 7"},
        {"images_load_rows", "1 2"},
        {"ct_recorded_cor_1", "1 17.5"},
        {"ct_recorded_cor_2", "2 18.25"},
        {"seq_exec_select_i0", '"' + dir + "/i0s\" *.img"},
        {"ct_filter_padding", "edge"},
        {"ct_filter_window", "hann"},
        {"ct_precision", "single"},
        {"xanes_files", '"' + dir + "/tiff\" \"s-*.tif\""},
        {"xanes_slice", "3 7"},
        {"xanes_pre_edge", "-60 -15"},
        {"xanes_post_edge", "25 140"},
        {"xanes_norm_order", "2"},
    };
    // The setup is written inside the data's directory, whose name contains a blank.
    const QString setup = dir + "/every.cfg";
    // A row that writes no line reads as "(no line)", so a row present in one session and absent
    // in the other still compares as different.
    auto valueOf = [](const Command *row) { return row->value().value_or("(no line)"); };
    // Both sessions load the same data set first, so ranges and defaults that depend on the data
    // are the same when the setup is read back.
    auto loadData = [&](Session &session) {
        session.loadDataDir(dir + "/data", {"*.img"});
        QTRY_VERIFY(!session.isLoading());
    };

    QHash<QString, QString> expected;
    {
        Session session;
        loadData(session);
        QList<const Command *> rows;
        QHash<QString, QString> before;
        for (const Command *row : session.commandTable().savedRows()) {
            // A commented row is written to the file but skipped on loading, so it cannot be
            // restored and is left out of both passes.
            if (row->commented)
                continue; // a note for the reader that loading skips
            rows << row;
            // Values are taken after the load, since loading changes data-dependent rows such as
            // the slice range.
            before[row->word] = valueOf(row);
        }
        // The axis first: an axis change sets slice, range, centre and regions anew.
        std::stable_partition(rows.begin(), rows.end(),
                              [](const Command *row) { return row->word == "ct_rot_ax_is_h"; });
        for (const Command *row : rows) {
            // A made-up value wins over a generated one, so the rows listed in madeUp are never
            // given generic values.
            const QStringList candidates = madeUp.contains(row->word)
                ? QStringList{madeUp.value(row->word)}
                : changedValues(*row, before[row->word], dir);
            bool changed = false;
            // Candidates are tried in order until the row's value differs from before. A refused
            // or clamped candidate just moves on to the next.
            for (const QString &args : candidates) {
                exec(session, row->word + ' ' + args);
                changed = valueOf(row) != before[row->word];
                if (changed)
                    break;
            }
            // A row no candidate could change would pass the round trip without testing anything,
            // so it fails here.
            QVERIFY2(changed, qPrintable("no value changes " + row->word));
        }
        // A second pass, because a row set later, such as a centre or a range, may put an earlier
        // row back to its old value.
        for (const Command *row : rows) {
            expected[row->word] = valueOf(row);
            QVERIFY2(expected[row->word] != before[row->word],
                     qPrintable(row->word + " was set back by a later row"));
        }
        QVERIFY(session.saveSetup(setup));
    }

    Session back;
    loadData(back);
    back.loadSetup(setup);
    // Every non-commented row of the new session must equal what the first session saved,
    // including rows that read "(no line)".
    for (const Command *row : back.commandTable().savedRows()) {
        if (!row->commented)
            QVERIFY2(valueOf(row) == expected.value(row->word),
                     qPrintable(QStringLiteral("%1: %2 instead of %3")
                                    .arg(row->word, valueOf(row), expected.value(row->word))));
    }
}

void TestCommands::nonFiniteNumbersAreRefused()
{
    // NaN and the infinities read as numbers but are no setting: each line is refused like a
    // word that is no number, the flag is cleared, the line counted, the setting unchanged.
    Session session;
    Settings *st = session.settings();
    // Known values first, so the check at the end can tell a refused line from one that went
    // through.
    exec(session, "ct_cor 12.5");
    exec(session, "auto_save_data_upper_limit 4");
    // The problem tally is a singleton shared by all tests. It is cleared here so the count below
    // covers only these lines.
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
        // Set to true before each line so each line must clear it on its own.
        session.batchRunner()->ok = true;
        // A fresh capture per line keeps each message check to that line's own warnings.
        LogCapture log;
        exec(session, line);
        QVERIFY2(!session.batchRunner()->ok, qPrintable(line));
        QVERIFY2(log.texts(QtWarningMsg).join(u'|').contains("is not a finite number (argument"),
                 qPrintable(line + ": " + log.texts(QtWarningMsg).join(u'|')));
    }
    // Each of the eight lines counts once as a failed line, including those with only one bad
    // argument among good ones.
    QCOMPARE(RunProblems::instance().count(RunProblems::LineFailed), int(lines.size()));
    // Cleared again so later tests that count problems start at zero.
    RunProblems::instance().reset();
    QCOMPARE(st->real(Settings::Cor), 12.5);
    // 0.0 is the session's starting value, so ct_angle_origin NaN left it untouched.
    QCOMPARE(st->real(Settings::AngleOrigin), 0.0);
    QCOMPARE(st->text(Settings::UpperLimit), QStringLiteral("4"));
}

void TestCommands::setupKeepsEveryText_data()
{
    // Texts a line reader could cut at a comment sign, trim, split at quotes, misread as another
    // encoding, or drop when empty.
    QTest::addColumn<QString>("text");
    QTest::newRow("comment sign") << "a#b";
    QTest::newRow("blanks at both ends") << "  a b  ";
    QTest::newRow("double quote") << "say \"hi\"";
    QTest::newRow("apostrophe and comment sign") << "it's #1";
    QTest::newRow("non-ASCII") << "Fe–Ni 鉄";
    // An empty text must come back as an empty text, and not as a missing line or a quoted pair
    // read literally.
    QTest::newRow("empty") << "";
}

void TestCommands::setupKeepsEveryText()
{
    // Every text a setup saves, set to a text the reader could cut or trim, comes back whole.
    QFETCH(QString, text);
    // One directory per data row, named by its tag, so the rows do not share setup files or
    // directories.
    const QString dir = tmp.filePath(QStringLiteral("texts-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(dir));
    const QString setup = dir + "/texts.cfg";
    QHash<QString, QString> saved;
    {
        Session session;
        for (const Command *row : session.commandTable().savedRows()) {
            // Only text and directory rows take an arbitrary string. Switches and numbers would
            // refuse these texts.
            if (row->commented || (row->kind != ArgKind::Text && row->kind != ArgKind::Directory))
                continue;
            QString value = text;
            if (row->kind == ArgKind::Directory) {
                // Directory rows get a real directory whose last name part ends with the text,
                // e.g. "texts-empty/d " for the empty row.
                value = dir + "/d " + text;
                QVERIFY(QDir().mkpath(value));
            }
            // The value is set through the row itself, not through a parsed line, so no quoting
            // happens on the way in.
            row->set(CommandArgs(QStringList{value}));
            // What the row will write is recorded now and compared after reloading.
            saved[row->word] = row->value().value_or("(no line)");
        }
        QVERIFY(saved.contains("auto_save_data_tag"));
        // The saved form of a text is what quotedCommandItem makes of it. For the row asserted
        // above, the two must be equal.
        QCOMPARE(saved.value("auto_save_data_tag"), quotedCommandItem(text));
        QVERIFY(session.saveSetup(setup));
    }
    Session back;
    back.loadSetup(setup);
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        // Only the words saved above are looked up, so every one of them exists in the table of
        // the new session.
        const Command *row = back.commandTable().find(it.key());
        QVERIFY2(row->value().value_or("(no line)") == it.value(),
                 qPrintable(QStringLiteral("%1: %2 instead of %3")
                                .arg(it.key(), row->value().value_or("(no line)"), it.value())));
    }
}

void TestCommands::setupCommands()
{
    const QString dir = tmp.filePath("setup commands");
    QVERIFY(QDir().mkpath(dir));
    const QString byCommand = dir + "/by command.cfg";
    const QString byButton = dir + "/by button.cfg";
    {
        Session session;
        QSignalSpy done(&session, &Session::lineCompleted);
        // The upper-case SETUP_SAVE below must work like setup_save, so command words are read
        // regardless of case.
        exec(session, "ct_cor 12.5");
        exec(session, "SETUP_SAVE \"" + byCommand + "\"");
        // Both lines, the setting and the save, complete exactly one line each.
        QCOMPARE(done.count(), 2);
        QVERIFY(session.saveSetup(byButton));
        QVERIFY(!contentsOf(byCommand).isEmpty());
        // Saving by command and saving from the session give the same bytes.
        QCOMPARE(contentsOf(byCommand), contentsOf(byButton));
    }
    Session back;
    QSignalSpy done(&back, &Session::lineCompleted);
    exec(back, "setup_load \"" + byCommand + "\"");
    // The centre comes back from the file written by the command.
    QCOMPARE(back.settings()->real(Settings::Cor), 12.5);
    QCOMPARE(done.count(), 1); // the replayed lines complete no line of their own
}

void TestCommands::qualityOptionsInSetups()
{
    // A setup names the filter options only where they differ from the classic filter, and a
    // saved setup without them puts the classic filter back; a word that is none of the options
    // is refused with a log line.
    const QString tuned = tmp.filePath("tuned.cfg");
    const QString classic = tmp.filePath("classic.cfg");
    Session session;
    Settings *st = session.settings();
    QVERIFY(session.saveSetup(classic));
    // Only the window changes from the classic filter; the padding is left as it was.
    for (const char *line : {"ct_filter_window hann", "ct_ring_removal 21", "ct_precision single"})
        exec(session, QString::fromLatin1(line));
    QVERIFY(session.saveSetup(tuned));
    const QString tunedText = contentsOf(tuned);
    // One or more blanks between word and value, since the padding depends on the word's length.
    QVERIFY(tunedText.contains(QRegularExpression("\nct_filter_window +hann\n")));
    QVERIFY(tunedText.contains(QRegularExpression("\nct_ring_removal +21\n")));
    QVERIFY(tunedText.contains(QRegularExpression("\nct_precision +single\n")));
    // Padding was not changed, so it is not written even though the window is.
    QVERIFY(!tunedText.contains("ct_filter_padding"));
    // The classic setup holds no filter, ring or precision row at all, so loading it cannot set
    // them; putting them back is up to loadSetup.
    QVERIFY(!contentsOf(classic).contains("filter"));
    QVERIFY(!contentsOf(classic).contains("ring"));
    QVERIFY(!contentsOf(classic).contains("precision"));

    {
        LogCapture log;
        exec(session, "ct_filter_window blackman");
        exec(session, "ct_filter_padding mirror");
        exec(session, "ct_ring_removal -3");
        // The three warnings appear in line order, each naming the word, the bad value and what is
        // allowed.
        QCOMPARE(log.texts(QtWarningMsg),
                 QStringList({"ct_filter_window: \"blackman\" is none of ramlak, shepp-logan, "
                              "cosine, hamming, hann; the line is not carried out",
                              "ct_filter_padding: \"mirror\" is none of none, zero, edge; the "
                              "line is not carried out",
                              "ct_ring_removal: the size -3 is not within 0 (off) .. 999; the "
                              "line is not carried out"}));
    }
    // Refused lines left the tuned values in place: Hann and 21.
    QCOMPARE(st->filterOptions().window, FilterWindow::Hann);
    QCOMPARE(st->integer(Settings::RingRemoval), 21);

    // The classic file holds none of the option rows, yet loading it restores the classic filter,
    // no ring removal and double precision.
    session.loadSetup(classic);
    QVERIFY(st->filterOptions().isClassic());
    QCOMPARE(st->integer(Settings::RingRemoval), 0);
    QCOMPARE(st->calcParams().precision, Precision::Double);
    session.loadSetup(tuned);
    QCOMPARE(st->filterOptions().window, FilterWindow::Hann);
    QCOMPARE(st->integer(Settings::RingRemoval), 21);
    // Lines typed by hand are settings like any other: they reset nothing.
    writeText(tmp.filePath("partial.cfg"), QStringLiteral("ct_filter_padding zero\n"));
    session.loadSetup(tmp.filePath("partial.cfg"));
    // Only the padding changes; the window stays Hann from the tuned setup.
    QCOMPARE(st->filterOptions(), (FilterOptions{FilterPadding::Zero, FilterWindow::Hann}));
}

void TestCommands::badLinesNameTheirFileAndLine()
{
    // A setup line and a configuration line that cannot be carried out: one log line each
    // with the file and line, the setting keeps its value, the run's tally counts them. Section
    // lines, commented rows and the configuration's own settings are no commands and pass.
    const QString setup = tmp.filePath("bad lines.cfg");
    // Setup file lines: 1 header, 2 section heading, 3 commented ct_cor, 4 ct_cor with a word, 5
    // an unknown word, 6 a good ct_slice_from, 7 ct_cor_scan with a word as its second argument.
    writeText(setup,
              QStringLiteral("### zorvik setup saving setup file\n## Section\n"
                             "#ct_cor 3\nct_cor abc\nbogus_word 1\nct_slice_from 7\n"
                             "ct_cor_scan 1 x 0.5\n"));
    const QString config = tmp.filePath("bad config.cfg");
    writeText(config,
              QStringLiteral("DataRoot /tmp\nshow_all_ct2_images 0\n-nw\n"
                             "ct_slice_to 1O\n"));
    ConfigStore &store = ConfigStore::instance();
    // The store is a singleton. Its lines are kept so they can be put back after the replay and
    // later sessions do not replay this file.
    const QStringList keptLines = store.configLines;
    const QStringList keptOrigins = store.configLineOrigins;
    // The file is read before the session exists, since replayConfigLines replays what the store
    // holds at that moment.
    store.readFile(config);
    RunProblems::instance().reset();
    LogCapture log;
    Session session;
    session.replayConfigLines(); // as a window or a headless run does at its start
    store.configLines = keptLines;
    store.configLineOrigins = keptOrigins;
    Settings *st = session.settings();
    // The centre is set directly, so the commented #ct_cor 3 and the refused ct_cor abc can both
    // be seen to leave it alone.
    st->set(Settings::Cor, 12.5);
    session.loadSetup(setup);
    // Only warnings naming a .cfg file and line are kept. Other warnings from the session are
    // ignored here.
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
    QCOMPARE(st->real(Settings::Cor), 12.5);
    QCOMPARE(st->integer(Settings::SliceFrom), 7);
    // Four failed lines: one from the configuration and three from the setup.
    QCOMPARE(RunProblems::instance().count(RunProblems::LineFailed), 4);
    RunProblems::instance().reset();
}

void TestCommands::nestedSetupLoads()
{
    // A setup may load another one, but none that is being loaded already: the replay goes on
    // with the next line.
    const QString outer = tmp.filePath("outer.cfg");
    const QString inner = tmp.filePath("inner.cfg");
    // outer: slice step 3, load inner, load outer itself, slice from 2.
    writeText(outer,
              QStringLiteral("ct_slice_step 3\nsetup_load %1\nsetup_load %2\nct_slice_from 2\n")
                  .arg(inner, outer));
    // inner: processed slice 7, then load outer, which is still being loaded at that point.
    writeText(inner, QStringLiteral("ct_proc_slice 7\nsetup_load %1\n").arg(outer));

    Session session;
    Settings *st = session.settings();
    // Expected twice per round: once when inner names outer, and once when outer names itself.
    const QString refused = "setup file is being loaded already, not loaded again : " + outer;
    // The second round shows that the refusal lasts only while outer is being loaded.
    for (int round = 1; round <= 2; ++round) { // once it has ended, it loads again
        // Set to 1 so that a 7 after the load can only have come from inner in this round.
        exec(session, "ct_proc_slice 1");
        QSignalSpy done(&session, &Session::lineCompleted);
        // ignoreMessage also fails the test when the warning does not appear, so both refusals
        // must happen.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(refused)); // from inner.cfg
        QTest::ignoreMessage(QtWarningMsg, qPrintable(refused)); // from outer.cfg itself
        exec(session, "setup_load " + outer);
        QCOMPARE(st->integer(Settings::SliceStep), 3);
        QCOMPARE(st->integer(Settings::SliceNo), 7);
        QCOMPARE(st->integer(Settings::SliceFrom), 2);
        // The replayed lines complete nothing of their own; only the outer setup_load line
        // completes.
        QCOMPARE(done.count(), 1);
    }

    // A setup line that waits for a load it started still may not load its own setup again.
    const QString loads = tmp.filePath("loads.cfg");
    const QString data = tmp.filePath("nested-data");
    writeSeries(data, {7112});
    writeText(
        loads,
        QStringLiteral("images_load %1 *.img\nsetup_load %2\nct_slice_step 5\n").arg(data, loads));
    QTest::ignoreMessage(
        QtWarningMsg,
        qPrintable("setup file is being loaded already, not loaded again : " + loads));
    // Counts state changes from here on, to see how many loads the replay starts.
    QSignalSpy states(&session, &Session::stateChanged);
    exec(session, "setup_load " + loads);
    QTRY_VERIFY(!session.isLoading());
    // 5 came from the last line, which ran after the refused setup_load.
    QCOMPARE(st->integer(Settings::SliceStep), 5);
    // The lines that waited have run, the last of them after the refused setup_load: had it
    // loaded the setup again, a second load would have begun before them.
    QCOMPARE(states.count(), 2); // loading, idle: one load only
}

void TestCommands::everyCommandIsDocumented()
{
    // The reference names the words in the first column of its tables, for example
    // "| `ct_angle_origin`, `ct_angle_offset` | real | ...".
    QFile doc(QStringLiteral(ZORVIK_BATCH_COMMANDS_DOC));
    QVERIFY2(doc.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(doc.fileName()));
    QSet<QString> documented;
    const QRegularExpression quotedWord(QStringLiteral("`([^`]+)`"));
    for (const QString &line : QString::fromUtf8(doc.readAll()).split(u'\n')) {
        // Only table rows whose first cell begins with a backticked word count. Prose lines and
        // header rows are skipped.
        if (line.startsWith(QLatin1String("| `"))) {
            // section(u'|', 1, 1) is the text between the first and second bar, i.e. the first
            // column. Every backticked word in it is collected, e.g. both ct_angle_origin and
            // ct_angle_offset.
            for (const QRegularExpressionMatch &m :
                 quotedWord.globalMatch(line.section(u'|', 1, 1)))
                documented << m.captured(1);
        }
    }

    Session session;
    const CommandTable &table = session.commandTable();
    QStringList missing;
    // Every row of the table, including aliases, must appear in the reference.
    for (const Command &row : table.rows()) {
        if (!documented.contains(row.word))
            missing << row.word;
    }
    QVERIFY2(missing.isEmpty(), qPrintable("not documented: " + missing.join(u' ')));
    QStringList unknown;
    for (const QString &word : std::as_const(documented)) {
        // Words starting with ':' are skipped; every other documented word must be found in the
        // table.
        if (!word.startsWith(u':') && !table.find(word)) // script words are the runner's own
            unknown << word;
    }
    QVERIFY2(unknown.isEmpty(), qPrintable("documented but no command: " + unknown.join(u' ')));
}

void TestCommands::unreadableSetup()
{
    Session session;
    const QString missing = tmp.filePath("nowhere/setup.cfg");
    // ignoreMessage fails the test if this exact warning is not emitted, so a missing file must be
    // reported, not passed over silently.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("can't open save setup file : " + missing));
    // Loading a missing setup must only warn; the test ends without any other check.
    session.loadSetup(missing);
}

void TestCommands::sequentialRunOverDataSets()
{
    const QString dir = tmp.filePath("series");
    // Six energies give six data sets, 7100 to 7125 in steps of 5.
    writeSeries(dir, {7100, 7105, 7110, 7115, 7120, 7125});
    const QString out = tmp.filePath("seqout");
    Session session;
    Settings *st = session.settings();
    for (const char *line :
         {"ct_rot_ax_is_v 1", "ct_cor 16.5", "ct_auto_exec 1", "ct_slice_from 1", "ct_slice_to 1",
          "auto_save_data 1", "auto_save_in_sub_folders_of_energy 1",
          "auto_save_in_sub_folders_of_slice 0"})
        exec(session, QLatin1String(line));
    exec(session, "auto_save_data_path " + out);
    exec(session, "seq_exec_dir " + dir);
    // seq_exec_dir found all six sets and set the end of the run to the last one.
    QCOMPARE(st->integer(Settings::SeqTo), 6);
    // From 3 to 5, counting from 1, so the run covers 7110, 7115 and 7120.
    st->set(Settings::SeqFrom, 3);
    st->set(Settings::SeqTo, 5);

    Journal journal;
    // Stage messages go to the journal in the order the session emits them.
    connect(&session, &Session::stage, &journal, &Journal::stage);
    QSignalSpy running(&session, &Session::sequentialRunChanged);
    QSignalSpy finished(session.runController(), &XafsBatch::finished);
    // The run is started from the session, not by a line, and its end is awaited on the run
    // controller.
    session.startSequentialRun();
    QVERIFY(finished.wait(60000));
    // Started and ended: a window shows the run's end on its button.
    QTRY_COMPARE(running.count(), 2);
    QCOMPARE(running.at(0).at(0).toBool(), true);
    QCOMPARE(running.at(1).at(0).toBool(), false);

    // One subfolder per energy, since sub folders of energy is on and of slice off. Only the three
    // sets run appear.
    QTRY_COMPARE(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList({"7110eV", "7115eV", "7120eV"}));
    // Slice 1 alone was calculated, so each energy folder holds a file named after that energy
    // with the slice number, e.g. 7110eV/7110eV-00001.dat.
    for (const QString e : {"7110eV", "7115eV", "7120eV"})
        QTRY_VERIFY(QFileInfo::exists(QStringLiteral("%1/%2/%2-00001.dat").arg(out, e)));

    // Two opening stages, then three stages per set for each of the three sets, then Finished:
    // twelve entries in all.
    QStringList expected = {"stage Data Loading", "stage Loading first Data Set"};
    for (int i = 0; i < 3; ++i) {
        expected << "stage Calculating"
                 << "stage Finished Calc."
                 << "stage Loading next Data Set";
    }
    expected << "stage Finished";
    QTRY_COMPARE(journal.entries, expected);
}

void TestCommands::writeSlices(const QString &dir, int count)
{
    QVERIFY(QDir().mkpath(dir));
    // Written last slice first: the order of a load is the order of the names.
    for (int j = count - 1; j >= 0; --j) {
        std::vector<double> grid;
        for (int z = 0; z < 4; ++z)
            for (int x = 0; x < 4; ++x)
                grid.push_back(10 * j + x + z);
        // sliceNoText gives the padded slice number, e.g. v-00000.dat for slice 0.
        QFile f(QStringLiteral("%1/v-%2.dat").arg(dir, sliceNoText(j)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(formatResultData(grid.data(), 4, 4, CalcRegion{0, 0, 4, 4}, {1e9, -1e9, 0}));
    }
    // Not matched by *.dat, so a load with that pattern must skip it.
    writeText(dir + "/notes.txt", "not a slice\n");
}

// An unattended run loads two sets and saves pictures; each line waits for the one before.
void TestCommands::view3dRunLeavesAPicture()
{
    const QString low = tmp.filePath("view3d/7100eV");
    const QString high = tmp.filePath("view3d/7130eV");
    // Three slices in the low set and two in the high one, so each set's range can be told apart:
    // 0 .. 26 and 0 .. 16.
    writeSlices(low, 3);
    writeSlices(high, 2);
    const QString out = tmp.filePath("view3d/pictures");
    QVERIFY(QDir().mkpath(out));
    const QString bat = tmp.filePath("view3d.bat");
    // Sets 1 and 3 are loaded and set 2 is left empty. The size line comes after the first load,
    // and the saves come after the section, so each line waits for the one before it.
    writeText(bat,
              QStringLiteral("view3d_load 1 %1 *.dat\n"
                             "view3d_size 40 30\n"
                             "view3d_load 3 %2 *.dat\n"
                             "view3d_section 1 1 10\n"
                             "view3d_save %3/edge.PNG\n"
                             "view3d_save %3/edge.svg\n"
                             "after\n")
                  .arg(low, high, out));

    Session session;
    VolumeView *v = session.volumeView();
    // What the view held when certain lines reached the journal. Each entry is compared with the
    // expected text.
    QStringList seen; // what stood when the runner sent a line
    Journal journal;
    journal.onCommand = [&](const BatchCmd &cmd) {
        const QList<VolumeSet *> &sets = v->sets();
        // At view3d_size the first load must be over: one set, no load running, all three slices
        // in.
        if (cmd.name == "view3d_size")
            seen << QStringLiteral("size: %1 set(s), loading %2, %3 slices")
                        .arg(sets.size())
                        .arg(v->loading())
                        .arg(sets.first()->datas()->ss());
        // At view3d_section set 3 must be loaded: three sets, the last with two slices, set 2
        // still without data.
        if (cmd.name == "view3d_section")
            seen << QStringLiteral("section: %1 set(s), loading %2, %3 slices, set 2 %4")
                        .arg(sets.size())
                        .arg(v->loading())
                        .arg(sets.last()->datas()->ss())
                        .arg(sets[1]->datas()->hasData ? "loaded" : "empty");
        // After the last save the SVG file must already exist. QString::arg of a bool gives "1" or
        // "0".
        if (cmd.name == "after")
            seen << QStringLiteral("after: %1").arg(QFile::exists(out + "/edge.svg"));
    };
    connect(session.batchRunner(), &Batch::batchExCmd, &journal, &Journal::command,
            Qt::QueuedConnection);
    QSignalSpy finished(session.batchRunner(), &Batch::finished);
    session.batchLoad(bat);
    session.batchExec();
    QVERIFY(finished.wait(60000));
    // Any line that ran before the load or save it follows had ended would show different counts
    // or a "0" here.
    QCOMPARE(seen,
             QStringList({"size: 1 set(s), loading 0, 3 slices",
                          "section: 3 set(s), loading 0, 2 slices, set 2 empty", "after: 1"}));

    // Name order: slice j is v-0000j.
    SliceDatas *d = v->sets().first()->datas();
    // At x = 0, z = 0 slice j holds exactly 10 j, so the slices are in name order even though they
    // were written in reverse.
    for (int j = 0; j < 3; ++j)
        QCOMPARE(d->value(j, 0, 0), 10.0 * j);
    // 26 = 10 · 2 + 3 + 3 for the three-slice set, and 16 = 10 · 1 + 3 + 3 for the two-slice one.
    QCOMPARE(shown(v->sets().first()->rMax()), "26");
    QCOMPARE(shown(v->sets().last()->rMax()), "16");

    // Rendered at the size set after the last picture, and saved as the view renders it.
    const QImage png(out + "/edge.PNG", "png");
    // 40 x 30, as set by view3d_size before the saves.
    QCOMPARE(png.size(), QSize(40, 30));
    // Both images are converted to one format before comparison, so only the pixels are compared.
    QCOMPARE(png.convertToFormat(QImage::Format_ARGB32),
             v->render().convertToFormat(QImage::Format_ARGB32));
    bool painted = false;
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x)
            painted = painted || png.pixelColor(x, y) != QColor(Qt::white);
    QVERIFY(painted);
    QFile svg(out + "/edge.svg");
    QVERIFY(svg.open(QIODevice::ReadOnly));
    // The SVG has the same 40 x 30 size as the PNG.
    QVERIFY(svg.readAll().contains("viewBox=\"0 0 40 30\""));
}

// Each command sets what it names and completes at once.
void TestCommands::view3dCommandsSetTheView()
{
    const QString dir = tmp.filePath("view3d-set");
    writeSlices(dir, 3);
    Session session;
    VolumeView *v = session.volumeView();
    QSignalSpy done(&session, &Session::lineCompleted);
    exec(session, "view3d_load 1 " + dir + " *.dat");
    // The load completes its line only once its files are in, so the set is ready before the cases
    // run.
    QTRY_COMPARE(done.count(), 1);
    VolumeSet *set = v->sets().first();

    // The view turns by -angle about the axis, as ViewState::rotate does for a drag: a quarter
    // turn about +y takes the ray direction from +z to -x.
    struct Case
    {
        QString line;
        std::function<bool()> holds;
    };
    // The cases build on one another. Each rotation turns the view left by the one before it, and
    // the window and section cases act on the one loaded set.
    const QList<Case> cases = {
        {"view3d_size 64 48", [&] { return v->pictureWidth() == 64 && v->pictureHeight() == 48; }},
        {"view3d_rotate 0 2 0 90",
         [&] {
             // The axis 0 2 0 acts as +y, so its length does not matter. The cross-section
             // direction follows the view's ray direction.
             return near(v->view().nz, {-1, 0, 0}) && near(v->view().nx, {0, 0, 1})
                 && near(set->setLook().csDir, v->view().nz);
         }},
        {"view3d_rotate 0 0 1 90",
         [&] {
             // Starting from nz = -x, turning by -90° about z maps (x, y) to (y, -x), so nz
             // becomes +y.
             return near(v->view().nz, {0, 1, 0}) && near(v->view().ny, {1, 0, 0});
         }},
        {"view3d_rotate 1 0 0 -90",
         [&] {
             // Turning by +90° about x maps (y, z) to (-z, y), so nz goes from +y back to +z.
             return near(v->view().nz, {0, 0, 1}) && near(v->view().nx, {0, -1, 0});
         }},
        {"view3d_rotate 1 1 0 180",
         [&] {
             // Half a turn about the diagonal x = y takes nz from +z to -z.
             return near(v->view().nz, {0, 0, -1}) && near(v->view().nx, {-1, 0, 0});
         }},
        // The stack's range is 0 .. 26.
        {"view3d_window 1 10 90",
         [&] {
             // 10 % and 90 % of the range 0 .. 26 give thresholds 2.6 and 23.4.
             return set->lowPC() == 10 && set->highPC() == 90 && shown(set->minTh()) == "2.6"
                 && shown(set->maxTh()) == "23.4";
         }},
        {"view3d_section 1 1 150",
         [&] { return set->setLook().showCSection && set->setLook().cSlider == 100; }},
        {"view3d_section 1 0 -30",
         [&] { return !set->setLook().showCSection && set->setLook().cSlider == -30; }},
    };
    for (const Case &c : cases) {
        // Each line must complete exactly one line of its own.
        const int before = int(done.count());
        exec(session, c.line);
        QVERIFY2(c.holds(), qPrintable(c.line));
        QCOMPARE(done.count(), before + 1);
        // ok is not reset between cases, so it must stay true across all of them.
        QVERIFY2(session.batchRunner()->ok, qPrintable(c.line));
    }
    // Setting the view added no set: only the one loaded at the start.
    QCOMPARE(v->sets().size(), 1);
}

// A line the view cannot carry out logs why, clears the result flag, completes and changes
// nothing.
void TestCommands::view3dLinesThatCannotBeCarriedOut()
{
    const QString dir = tmp.filePath("view3d-bad");
    writeSlices(dir, 2);
    const QString out = tmp.filePath("view3d-bad-out");
    QVERIFY(QDir().mkpath(out));
    Session session;
    VolumeView *v = session.volumeView();
    QSignalSpy done(&session, &Session::lineCompleted);

    // Each case gives the line, the text the warning must begin with, and, for saves, a file that
    // must not exist afterwards.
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
    // Set numbers 0 and 33 are refused, as is a missing set number. The directory and pattern
    // checks, picture size, turn axis, set number, format and target directory each give their own
    // message.
    for (const auto &c : cases) {
        session.batchRunner()->ok = true;
        const int before = int(done.count());
        // The pattern is anchored at the start with the expected text escaped, so the warning must
        // begin with it. ignoreMessage fails if it never appears.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^" + QRegularExpression::escape(c.log)));
        exec(session, c.line);
        QVERIFY2(!session.batchRunner()->ok, qPrintable(c.line));
        QCOMPARE(done.count(), before + 1);
        // A refused load leaves no load running.
        QVERIFY2(!v->loading(), qPrintable(c.line));
        if (!c.unwritten.isEmpty())
            QVERIFY2(!QFile::exists(c.unwritten), qPrintable(c.line));
    }
    // After all these lines the view still holds its one empty set.
    QCOMPARE(v->sets().size(), 1);
    QVERIFY(!v->sets().first()->datas()->hasData);
    // 256 is the width the view starts with; the refused view3d_size lines did not change it.
    QCOMPARE(v->pictureWidth(), 256);
    // Not turned: the view looks along +z as at the start.
    QVERIFY(near(v->view().nz, {0, 0, 1}));
    QVERIFY(near(v->view().nx, {1, 0, 0}));
    QVERIFY(near(v->view().ny, {0, 1, 0}));

    // Files that match but hold no slice: the line completes once they are read, and fails.
    const QString junk = tmp.filePath("view3d-junk");
    QVERIFY(QDir().mkpath(junk));
    // Both files match *.dat but hold no slice data.
    for (const QString name : {"a.dat", "b.dat"}) {
        QFile f(junk + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a slice\n");
    }
    session.batchRunner()->ok = true;
    const int before = int(done.count());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^3D view: slice set 1 holds no slice"));
    exec(session, "view3d_load 1 " + junk + " *.dat");
    // The load completes only after reading both files, so the count has to be polled for.
    QTRY_COMPARE(done.count(), before + 1);
    // The load failed because no slice was found, and the set still has no data.
    QVERIFY(!session.batchRunner()->ok);
    QVERIFY(!v->sets().first()->datas()->hasData);
}

// QTEST_MAIN builds the application object that Session's signals, spies and queued connections
// rely on.
QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
