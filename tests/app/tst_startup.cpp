/*
 * Tests start-up in two layers. In process, it feeds argument lists to a ConfigStore and checks
 * the config file name, the data root and the start-up options derived from them. Out of process,
 * startZorvik launches the built executable with no display, and the tests check exit codes, log
 * text and the files written. Each process test first writes its inputs (phantom projections from
 * writeProjections, batch and config files) into a QTemporaryDir that is also the working
 * directory, so relative paths in the batches resolve there. waitForOutput reads a running
 * program's output as it comes, and wholeResultFile judges whether a saved result is complete.
 */
#include "app/startup.h"
#include "ctseries.h"
#include "imagewriters.h"
#include "spectra/xanesseries.h"
#include "support/configstore.h"
#include "xanesphantom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The start-up decisions, and the program itself started as a user starts it.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // Each *_data slot fills the table of the slot of the same name, which QtTest then runs once
    // per row.
    void configFileName_data();
    void configFileName();
    void dataRootOrder_data();
    void dataRootOrder();
    void optionsMayComeFromConfigFile();
    void missingConfigFileKeepsRunning();
    void headlessRunWithoutDisplay();
    void helpPrintsUsage();
    void unattendedBatchRun_data();
    void unattendedBatchRun();
    void configurationRunEndsBeforeTheBatch_data();
    void configurationRunEndsBeforeTheBatch();
    void headlessLogHoldsTheRunsOwnMessages();
    void demoSeriesRunsWithoutAPlatform();
    void xanesDemoGivesTheKnownFractions();
    void quitWithoutABatchEndsAtOnce();
    void checkReportsWithoutRunning();
    void unreadableBatchEndsWithFailure();
    void seriesRunReportsProgress();
    void killedRunLeavesOnlyWholeResults();

private:
    // Starts the executable asynchronously in workDir with standard output and error merged; the
    // caller does the waiting and reads the output.
    QProcess *startZorvik(const QStringList &args, QTemporaryDir &workDir,
                          const QHash<QString, QString> &extraEnv = {});
};

void TestStartup::configFileName_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("file");
    // With no -c or -config the name falls back to config.cfg in the working directory.
    QTest::newRow("default") << QStringList{"zorvik"} << "config.cfg";
    QTest::newRow("-c") << QStringList{"zorvik", "-c", "a.cfg"} << "a.cfg";
    // -config is preferred over -c even when -c comes after it.
    QTest::newRow("-config wins") << QStringList{"zorvik", "-config", "b.cfg", "-c", "a.cfg"}
                                  << "b.cfg";
    // When the word after -c is another option, that word is not taken as a file name, and no
    // default is used either: the result is empty.
    QTest::newRow("-c without value") << QStringList{"zorvik", "-c", "-nw"} << "";
    // clang-format on
}

void TestStartup::configFileName()
{
    QFETCH(QStringList, args);
    QFETCH(QString, file);
    ConfigStore store;
    store.parseArgs(args);
    // The global qualifier is required: inside a member, the unqualified name would find this test
    // slot of the same name.
    QCOMPARE(::configFileName(store), file);
}

void TestStartup::dataRootOrder_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("configKey");
    QTest::addColumn<QString>("root");
    const QString home = QDir::homePath();
    QTest::newRow("built-in default") << QStringList{"zorvik"} << "" << home;
    // The key DataRoot from the configuration replaces the home default.
    QTest::newRow("DataRoot") << QStringList{"zorvik"} << "DataRoot" << "/cfg";
    // The key is matched with its exact case, so DATAROOT leaves the home default in place.
    QTest::newRow("other case unseen") << QStringList{"zorvik"} << "DATAROOT" << home;
    QTest::newRow("-d overrides DataRoot") << QStringList{"zorvik", "-d", "/cmd"} << "DataRoot"
                                           << "/cmd";
    // -d followed by an option leaves the root empty rather than at the home default.
    QTest::newRow("-d followed by option") << QStringList{"zorvik", "-d", "-nw"} << "" << "";
    // clang-format on
}

void TestStartup::dataRootOrder()
{
    QFETCH(QStringList, args);
    QFETCH(QString, configKey);
    QFETCH(QString, root);
    ConfigStore store;
    store.parseArgs(args);
    if (!configKey.isEmpty())
        store.setEntry(configKey, "/cfg", " /cfg");
    // The data root keeps its value from one row to the next, so each row starts from the home
    // directory, the value the default row expects.
    setDataRoot(QDir::homePath());
    applyDataRoot(store);
    QCOMPARE(dataRoot(), root);
}

// The config file holds command-line options one per line, and after it is read they override the
// command line's options.
void TestStartup::optionsMayComeFromConfigFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("opts.cfg");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("-e\n-b run.bat\n-nw\n");
    f.close();

    ConfigStore store;
    store.parseArgs(QStringList{"zorvik", "-b", "cmdline.bat", "-c", path});
    // Before the file is read only the command line counts, and it has no -e.
    QVERIFY(!startupOptions(store).noTranslation);
    store.readFile(::configFileName(store));
    const StartupOptions options = startupOptions(store);
    QVERIFY(options.noTranslation);
    QVERIFY(options.loadBatch);
    // The file's -b run.bat replaces the command line's cmdline.bat; with no -x anywhere the batch
    // is loaded but not executed.
    QCOMPARE(options.batchFile, QStringLiteral("run.bat"));
    QVERIFY(!options.execBatch);
    QVERIFY(options.noWindow);
}

QProcess *TestStartup::startZorvik(const QStringList &args, QTemporaryDir &workDir,
                                   const QHash<QString, QString> &extraEnv)
{
    auto *process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // As on a machine without a display: no platform chosen, nothing to connect to, and (as in
    // a root shell) no runtime directory.
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("XDG_RUNTIME_DIR");
    env.remove("ZORVIK_DEBUG");
    // The extra variables are inserted after the removals, so a caller can set one back, as the
    // demo tests do with QT_QPA_PLATFORM=none.
    for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it)
        env.insert(it.key(), it.value());
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(workDir.path());
    process->setProcessChannelMode(QProcess::MergedChannels);
    // The process has the test object as parent, so Qt deletes it only with that object; tests
    // that never wait still get it cleaned up then.
    process->start(QStringLiteral(ZORVIK_EXE), args);
    return process;
}

// Waits until the running program has printed `text`, or fails.
static bool waitForOutput(QProcess *process, const QByteArray &text, QByteArray &seen)
{
    // Polls in steps of 200 ms for at most 60 s, adding all output to `seen` so the caller can
    // print it on failure.
    QDeadlineTimer deadline(60000);
    while (!seen.contains(text) && !deadline.hasExpired()) {
        // A program that has ended can no longer print the text, so the wait stops at once rather
        // than running to the deadline.
        if (process->state() != QProcess::Running)
            return false;
        process->waitForReadyRead(200);
        seen += process->readAll();
    }
    return seen.contains(text);
}

void TestStartup::missingConfigFileKeepsRunning()
{
    QTemporaryDir workDir;
    // A config file that cannot be opened is reported but is not fatal.
    QProcess *process = startZorvik({"-c", "missing.cfg", "-nw"}, workDir);
    QVERIFY(process->waitForStarted());
    QByteArray seen;
    QVERIFY2(waitForOutput(process, "Can't open config file : missing.cfg", seen),
             seen.constData());
    // The process must still be running a second after the message, which shows it did not quit
    // because of the missing file.
    QTest::qWait(1000);
    QCOMPARE(process->state(), QProcess::Running);
    process->kill();
    process->waitForFinished();
}

void TestStartup::headlessRunWithoutDisplay()
{
    QTemporaryDir workDir;
    QProcess *process = startZorvik({"-nw", "-e"}, workDir);
    QVERIFY(process->waitForStarted());
    // No config.cfg in the working directory: the start-up goes on past that message.
    QByteArray seen;
    // The default name config.cfg is looked up in the empty working directory.
    QVERIFY2(waitForOutput(process, "Can't open config file : config.cfg", seen), seen.constData());
    QTest::qWait(1500);
    seen += process->readAll();
    QVERIFY2(process->state() == QProcess::Running, seen.constData());
    process->kill();
    process->waitForFinished();
}

void TestStartup::helpPrintsUsage()
{
    QTemporaryDir workDir;
    // --help needs no display and must end by itself with status 0.
    QProcess *process = startZorvik({"--help"}, workDir);
    QVERIFY(process->waitForFinished(60000));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);
    const QByteArray out = process->readAll();
    QVERIFY(out.startsWith("Usage: zorvik"));
    QVERIFY(out.contains("-nw"));
}

// The projections of a phantom as ITEX files p-7112eV-000.img, ... in `dir`; another energy
// tag in the names makes another data set of a series.
static bool writeProjections(const QString &dir, const CtScan &scan, const Phantom &phantom,
                             const QString &tag = QStringLiteral("7112eV"))
{
    QDir().mkpath(dir);
    for (int k = 0; k < scan.projections; ++k) {
        // The index is zero-padded to three digits, so projection 5 becomes p-7112eV-005.img, the
        // file the truncated row shrinks.
        if (!writeItex16(QStringLiteral("%1/p-%2-%3.img").arg(dir, tag).arg(k, 3, 10, QChar(u'0')),
                         scan.width, scan.height, projectionCounts(phantom, scan, k)))
            return false;
    }
    return true;
}

void TestStartup::unattendedBatchRun_data()
{
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said"); // on standard error
    // A clean run exits with 0 and prints the range's summary.
    QTest::newRow("all well") << "" << 0 << "2 of 2 slices computed, 2 saved";
    QTest::newRow("a truncated projection") << "truncated" << 2 << "zorvik: 1 file refused";
    QTest::newRow("save directory under a file")
        << "unwritable" << 2 << "zorvik: 2 results not written";
    QTest::newRow("a line that is no number")
        << "bad number" << 2 << "run.bat:4: ct_threads: \"two\" is not a number (argument 1)";
    // The unknown word ct_thread and the :goto to the missing label nowhere are the two failed
    // lines.
    QTest::newRow("an unknown word and a missing label")
        << "unknown" << 2 << "zorvik: 2 lines failed";
}

void TestStartup::unattendedBatchRun()
{
    // A run started from a shell tells it with its exit status whether every line ran, every
    // file loaded and every result was written, and says what failed in one line.
    QFETCH(QString, trouble);
    QFETCH(int, status);
    QFETCH(QString, said);
    QTemporaryDir workDir;
    CtScan scan;
    scan.width = 32;
    scan.height = 2;
    scan.projections = 24;
    scan.cor = 16.5;
    QVERIFY(writeProjections(workDir.filePath("data"), scan, Phantom::sheppLogan(10, 0.03)));
    // Cutting projection 5 to 100 bytes makes its load fail, which is expected to be reported as
    // one refused file.
    if (trouble == "truncated")
        QVERIFY(QFile::resize(workDir.filePath("data/p-7112eV-005.img"), 100));
    QString out = "out";
    if (trouble == "unwritable") {
        QFile blocker(workDir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        out = "blocker/out";
    }
    QByteArray lines = "ct_rot_ax_is_v 1\n"
                       "images_load data *.img\n"
                       "ct_cor 16.5\n";
    lines += trouble == "bad number" ? "ct_threads two\n" : "ct_threads 1\n";
    // The :goto onwards jumps to a label that exists, so only ct_thread and the :goto nowhere
    // fail.
    if (trouble == "unknown")
        lines += "ct_thread 1\n:ifng :goto nowhere\n:goto onwards\nonwards\n";
    // A condition that does not hold is no failure.
    lines += ":ifng ct_threads 1\n"
             "ct_auto_exec 1\n"
             "ct_slice_from 0\n"
             "ct_slice_to 1\n"
             "auto_save_data 1\n"
             "auto_save_data_path "
        + out.toLatin1()
        + "\n"
          "auto_save_in_sub_folders 0\n"
          "calc_exec\n";
    QFile bat(workDir.filePath("run.bat"));
    QVERIFY(bat.open(QIODevice::WriteOnly));
    bat.write(lines);
    bat.close();

    // -b loads run.bat, -x executes it and -q quits when it is done, so the exit status reports
    // the whole run.
    QProcess *process = startZorvik({"-nw", "-e", "-b", "run.bat", "-x", "-q"}, workDir);
    QVERIFY(process->waitForFinished(120000));
    const QByteArray log = process->readAll();
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QVERIFY2(process->exitCode() == status, log.constData());
    QVERIFY2(log.contains(said.toUtf8()), log.constData());
    // Only a clean run is checked for files: slices 0 and 1 give two data files, and no line
    // carries the zorvik: prefix that the failure summaries use.
    if (status == 0) {
        for (const char *name : {"out/-00000.dat", "out/-00001.dat"})
            QVERIFY2(QFileInfo::exists(workDir.filePath(QLatin1String(name))), name);
        QVERIFY2(!log.contains("zorvik: "), log.constData());
    }
}

void TestStartup::configurationRunEndsBeforeTheBatch_data()
{
    QTest::addColumn<QString>("out");
    QTest::addColumn<int>("status");
    // Eight slices written to out give status 0; writing beneath the file blocker fails all eight
    // and gives status 2.
    QTest::newRow("saved") << "out" << 0;
    QTest::newRow("save directory under a file") << "blocker/out" << 2;
}

void TestStartup::configurationRunEndsBeforeTheBatch()
{
    // A configuration that loads a data set and reconstructs a range with saving on, and a
    // batch run of one echo with -q: the batch starts when the range is saved, and the exit
    // status counts what the configuration's run did not write.
    QFETCH(QString, out);
    QFETCH(int, status);
    QTemporaryDir workDir;
    CtScan scan;
    scan.width = 32;
    scan.height = 8;
    scan.projections = 24;
    scan.cor = 16.5;
    QVERIFY(writeProjections(workDir.filePath("data"), scan, Phantom::sheppLogan(10, 0.03)));
    // The file blocker is created in both rows, but only the second row's save path goes beneath
    // it.
    QFile(workDir.filePath("blocker")).open(QIODevice::WriteOnly);
    QFile cfg(workDir.filePath("run.cfg"));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    // The configuration itself runs calc_exec on slices 0 .. 7, so it reconstructs and saves eight
    // slices before the batch is started.
    cfg.write("ct_rot_ax_is_v 1\nct_cor 16.5\nct_auto_exec 1\nct_slice_from 0\nct_slice_to 7\n"
              "calc_ct2 1\nauto_save_data 1\nauto_save_in_sub_folders 0\nauto_save_data_path "
              + out.toLatin1() + "\nimages_load data *.img\ncalc_exec\n");
    cfg.close();
    QFile bat(workDir.filePath("run.bat"));
    QVERIFY(bat.open(QIODevice::WriteOnly));
    bat.write(":echo the batch begins\n");
    bat.close();

    QProcess *process =
        startZorvik({"-nw", "-e", "-c", "run.cfg", "-b", "run.bat", "-x", "-q"}, workDir);
    QVERIFY(process->waitForFinished(120000));
    const QByteArray log = process->readAll();
    QVERIFY2(process->exitCode() == status, log.constData());
    QVERIFY2(log.contains(":echo the batch begins"), log.constData());
    // The echo comes after the range's summary.
    QVERIFY2(log.indexOf("of 8 slices computed") >= 0
                 && log.indexOf("of 8 slices computed") < log.indexOf(":echo the batch"),
             log.constData());
    if (status == 0) {
        // One data file per slice of 0 .. 7.
        QCOMPARE(QDir(workDir.filePath("out")).entryList({"*.dat"}).size(), 8);
    } else {
        QVERIFY2(log.contains("zorvik: 8 results not written"), log.constData());
    }
}

void TestStartup::headlessLogHoldsTheRunsOwnMessages()
{
    // A headless run prints its own messages (the echo, the summary) and no debug line nor any
    // remark of Qt on its platform; ZORVIK_DEBUG=1 brings the debug lines back.
    QTemporaryDir workDir;
    CtScan scan;
    scan.width = 32;
    scan.height = 2;
    scan.projections = 24;
    scan.cor = 16.5;
    QVERIFY(writeProjections(workDir.filePath("data"), scan, Phantom::sheppLogan(10, 0.03)));
    QFile bat(workDir.filePath("run.bat"));
    QVERIFY(bat.open(QIODevice::WriteOnly));
    bat.write("ct_rot_ax_is_v 1\nimages_load data *.img\nct_cor 16.5\nct_auto_exec 1\n"
              "ct_slice_from 0\nct_slice_to 1\ncalc_ct2 1\n:echo done\ncalc_exec\n");
    bat.close();
    // Runs the same batch twice in the same directory, first without and then with ZORVIK_DEBUG.
    for (const bool debug : {false, true}) {
        QHash<QString, QString> env;
        if (debug)
            env.insert("ZORVIK_DEBUG", "1");
        QProcess *process = startZorvik({"-nw", "-e", "-b", "run.bat", "-x", "-q"}, workDir, env);
        QVERIFY(process->waitForFinished(120000));
        const QString log = QString::fromLocal8Bit(process->readAll());
        QVERIFY2(process->exitCode() == 0, qPrintable(log));
        QVERIFY2(log.contains(":echo done") && log.contains("2 of 2 slices computed"),
                 qPrintable(log));
        // The debug line for the ct_cor command appears exactly when ZORVIK_DEBUG is set.
        QCOMPARE(log.contains("cmd ct_cor"), debug);
        // None of these texts may appear in either run; they would be remarks from Qt about its
        // platform.
        for (const char *noise : {"XDG_RUNTIME_DIR", "This plugin does not support", "setParent!"})
            QVERIFY2(!log.contains(QLatin1String(noise)), qPrintable(log));
    }
}

void TestStartup::demoSeriesRunsWithoutAPlatform()
{
    // The demo series of the README, run as it says, on a machine where Qt has no platform at
    // all: a run without a window needs none, and its log holds no word of one.
    QTemporaryDir workDir;
    QProcess phantom;
    // The phantom with its default options writes the demo data and its zorvik.cfg under
    // build/demo.
    phantom.start(QStringLiteral(ZORVIK_PHANTOM), {"-o", workDir.filePath("build/demo")});
    QVERIFY(phantom.waitForFinished(120000));
    QCOMPARE(phantom.exitCode(), 0);
    QVERIFY(QDir().mkpath(workDir.filePath("examples")));
    // The batch is copied from the source tree, so the test runs the same file the README
    // describes.
    QVERIFY(QFile::copy(QStringLiteral(ZORVIK_SOURCE_DIR "/examples/series.bat"),
                        workDir.filePath("examples/series.bat")));

    QProcess *process = startZorvik(
        {"-nw", "-e", "-c", "build/demo/zorvik.cfg", "-b", "examples/series.bat", "-x", "-q"},
        workDir, {{"QT_QPA_PLATFORM", "none"}});
    QVERIFY(process->waitForFinished(300000));
    const QString log = QString::fromLocal8Bit(process->readAll());
    QVERIFY2(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0,
             qPrintable(log));
    // Seven energies, each one range of 16 slices, give seven summaries, each reporting all slices
    // saved.
    QCOMPARE(log.count(QLatin1String("16 of 16 slices computed, 16 saved")), 7);
    for (const char *platform : {"qt.qpa", "platform plugin", "XDG_RUNTIME_DIR", "This plugin"})
        QVERIFY2(!log.contains(QLatin1String(platform)), qPrintable(log));
    // Every energy's sixteen slices, as data and as pictures.
    const QDir results(workDir.filePath("build/demo/results"));
    // Both the data and the images folder must hold one subfolder per energy, each with sixteen
    // files.
    for (const char *kind : {"data", "images"}) {
        const QStringList energies = QDir(results.filePath(QLatin1String(kind)))
                                         .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(energies.size(), 7);
        for (const QString &energy : energies)
            QCOMPARE(QDir(results.filePath(QLatin1String(kind) + u'/' + energy))
                         .entryList(QDir::Files)
                         .size(),
                     16);
    }
}

void TestStartup::xanesDemoGivesTheKnownFractions()
{
    // The XANES demo of the README, run as it says: the series is reconstructed, slice 4 of
    // every energy registered and analysed, and the maps show the two states where the
    // sample holds them.
    QTemporaryDir workDir;
    QProcess phantom;
    phantom.start(
        QStringLiteral(ZORVIK_PHANTOM),
        {"--xanes", "--width", "128", "--height", "8", "-o", workDir.filePath("build/xanes-demo")});
    QVERIFY(phantom.waitForFinished(120000));
    QCOMPARE(phantom.exitCode(), 0);
    QVERIFY(QDir().mkpath(workDir.filePath("examples")));
    QVERIFY(QFile::copy(QStringLiteral(ZORVIK_SOURCE_DIR "/examples/xanes.bat"),
                        workDir.filePath("examples/xanes.bat")));
    QProcess *process = startZorvik(
        {"-nw", "-e", "-c", "build/xanes-demo/zorvik.cfg", "-b", "examples/xanes.bat", "-x", "-q"},
        workDir, {{"QT_QPA_PLATFORM", "none"}});
    QVERIFY(process->waitForFinished(600000));
    const QString log = QString::fromLocal8Bit(process->readAll());
    QVERIFY2(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0,
             qPrintable(log));
    QVERIFY2(log.contains(QLatin1String("maps written")), qPrintable(log));

    const QString maps = workDir.filePath("build/xanes-demo/results/xanes/xanes-00004-");
    // Reads a result map and returns its values, with its row width through `width`; the error
    // text is ignored, and a failed read gives no values, which the emptiness check catches.
    auto read = [](const QString &path, int &width) {
        SliceValues v;
        QString error;
        readSliceValues({0, 0, path, true}, 0, &v, &error);
        width = v.width;
        return v.values;
    };
    int width = 0;
    // Both maps set `width`, the second read overwriting the first; their sizes are compared so
    // one width can index both.
    const std::vector<float> reduced = read(maps + "fraction-reduced.tif", width);
    const std::vector<float> jump = read(maps + "edge_jump.tif", width);
    QVERIFY(!reduced.empty());
    QCOMPARE(jump.size(), reduced.size());
    // The grid is 120 points wide (2 x 61 - 2 for the centre 65.25 of a 128-pixel line), its
    // middle at the centre of rotation; the maps cover the calculation region from (0, 0), and
    // they are in the frame of the highest energy, where the sample had drifted last.
    const double middle = 120 / 2.0;
    // 0.9 of 61.75 is 55.575, the radius passed to xanesKnownPoints.
    const double radius = 0.9 * 61.75;
    const Drift last = xanesDrift(23);
    for (const KnownPoint &p : xanesKnownPoints(radius)) {
        // A known point is shifted by the last drift and moved to the grid middle, then rounded:
        // with p.x = 10 and dx = 1.2 that is 71.2, so column 71.
        const int x = int(std::lround(p.x + last.dx + middle));
        const int z = int(std::lround(p.z + last.dz + middle));
        // The map is stored row by row, so the value at (x, z) is at index z * width + x.
        const double f = reduced[size_t(z) * width + x];
        // Fractions must lie within 0.1 of the truth.
        QVERIFY2(std::abs(f - p.reducedFraction) < 0.1,
                 qPrintable(QStringLiteral("(%1, %2): %3, truth %4")
                                .arg(x)
                                .arg(z)
                                .arg(f)
                                .arg(p.reducedFraction)));
        // A grid value is about twice the attenuation per pixel.
        const double j = jump[size_t(z) * width + x];
        // The edge jump is compared with twice the state density, allowing 15 % of that value.
        QVERIFY2(std::abs(j - 2 * p.stateDensity) < 0.15 * 2 * p.stateDensity,
                 qPrintable(QStringLiteral("jump %1, truth %2").arg(j).arg(2 * p.stateDensity)));
    }
    // Outside the sample there is no edge: masked.
    QVERIFY(std::isnan(reduced[0]));
    QVERIFY(QFile::exists(maps + "shifts.txt"));
}

void TestStartup::quitWithoutABatchEndsAtOnce()
{
    QTemporaryDir workDir;
    // -q asks to wait for a run, but without -b there is none, so the program ends at once with
    // status 2.
    QProcess *process = startZorvik({"-nw", "-e", "-q"}, workDir);
    QVERIFY(process->waitForFinished(60000));
    QCOMPARE(process->exitCode(), 2);
    QVERIFY(process->readAll().contains("without -b there is no run to wait for"));
}

void TestStartup::checkReportsWithoutRunning()
{
    // A check names every problem with its line and loads nothing: the data directory of the
    // file is never read, and nothing is written.
    QTemporaryDir workDir;
    // Rewrites check.bat each time, truncating it so nothing of a longer earlier batch remains;
    // returns -1 if the file cannot be written or the check does not end within a minute.
    auto check = [&](const QByteArray &lines, QByteArray &output) {
        QFile bat(workDir.filePath("check.bat"));
        if (!bat.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return -1;
        bat.write(lines);
        bat.close();
        QProcess *process = startZorvik({"-e", "--check", "check.bat"}, workDir);
        if (!process->waitForFinished(60000))
            return -1;
        output = process->readAll();
        return process->exitCode();
    };
    QByteArray output;
    // A valid batch, with a label, a trailing # comment and a conditional jump: nothing is
    // reported, and the data directory used by images_load does not exist, yet the check passes
    // because nothing is loaded.
    QCOMPARE(check("ct_threads 2\nloop\nct_cor 12.5 # the centre\n:ifok :goto loop\n"
                   "images_load data *.img\nsetup_save out.cfg\n",
                   output),
             0);
    QVERIFY2(!output.contains("check.bat:"), output.constData());
    // setup_save is only checked, so out.cfg is never created.
    QVERIFY(!QFile::exists(workDir.filePath("out.cfg")));
    // Every line holds one problem, so each message must name its own line; the lines after :ifng
    // and :ifok are checked even though a condition guards them.
    QCOMPARE(check("ct_cor abc\nfoo 1\n:goto nowhere\n:ifng ct_slice_to nine\n"
                   "ct_set_calc_region 0 0 x 10\nct_set_calc_region nan nan 10 10\n"
                   ":ifok auto_save_data_offset inf\n",
                   output),
             2);
    for (const char *line :
         {"check.bat:1: ct_cor: \"abc\" is not a number (argument 1)",
          "check.bat:2: unknown command word \"foo\"",
          "check.bat:3: no line begins with the label \"nowhere\" of :goto",
          "check.bat:4: ct_slice_to: \"nine\" is not a number (argument 1)",
          "check.bat:5: ct_set_calc_region: \"x\" is not a number (argument 3)",
          "check.bat:6: ct_set_calc_region: \"nan\" is not a finite number (argument 1)",
          "check.bat:7: auto_save_data_offset: \"inf\" is not a finite number (argument 1)"})
        QVERIFY2(output.contains(line), output.constData());
}

void TestStartup::unreadableBatchEndsWithFailure()
{
    QTemporaryDir workDir;
    // A batch file that cannot be opened gives status 1, unlike the failures inside a run, which
    // give 2.
    QProcess *process = startZorvik({"-nw", "-e", "-b", "missing.bat", "-x", "-q"}, workDir);
    QVERIFY(process->waitForFinished(60000));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 1);
    QVERIFY(process->readAll().contains("Can't open batch file missing.bat"));
}

void TestStartup::seriesRunReportsProgress()
{
    // A series of two data sets, a range of three slices each, run into a log (no terminal):
    // one progress line per range, which is the data set's line, and none in between.
    QTemporaryDir workDir;
    CtScan scan;
    scan.width = 32;
    scan.height = 3;
    scan.projections = 24;
    scan.cor = 16.5;
    // Two energy tags in one data directory form a series of two data sets.
    for (const char *tag : {"7112eV", "7150eV"})
        QVERIFY(writeProjections(workDir.filePath("data"), scan, Phantom::sheppLogan(10, 0.03),
                                 QLatin1String(tag)));
    QFile bat(workDir.filePath("series.bat"));
    QVERIFY(bat.open(QIODevice::WriteOnly));
    // Sets up the series loop: seq_exec_set loads a set, calc_exec reconstructs it, and
    // seq_exec_next with :ifng leaves the loop after the last set.
    bat.write("calc_ct2 1\nct_rot_ax_is_v 1\nct_cor 16.5\nct_threads 1\nct_auto_exec 1\n"
              "ct_slice_from 0\nct_slice_to 2\nseq_exec_file_pattern *.img\nseq_exec_dir data\n"
              "seq_exec_set\nloop\ncalc_exec\nseq_exec_next\n:ifng :goto done\nseq_exec_set\n"
              ":goto loop\ndone\n");
    bat.close();

    QProcess *process = startZorvik({"-nw", "-e", "-b", "series.bat", "-x", "-q"}, workDir);
    QVERIFY(process->waitForFinished(120000));
    const QString log = QString::fromLocal8Bit(process->readAll());
    QVERIFY2(process->exitCode() == 0, qPrintable(log));
    QStringList progress;
    // Progress lines are the ones giving a rate in slices/s.
    for (const QString &line : log.split(u'\n')) {
        if (line.contains(QLatin1String("slices/s")))
            progress << line;
    }
    QVERIFY2(progress.size() == 2, qPrintable(log));
    // The rate is either -- or a number, and the remaining time must read zero because each line
    // is printed when its range is complete.
    const QRegularExpression shape(QStringLiteral(
        R"(^\[set (\d)/2 (\d+eV)\] slices 3/3, (--|[0-9.e-]+) slices/s, 00:00:00 left$)"));
    for (int k = 0; k < 2; ++k) {
        const QRegularExpressionMatch m = shape.match(progress.at(k));
        QVERIFY2(m.hasMatch(), qPrintable(progress.at(k)));
        QCOMPARE(m.captured(1).toInt(), k + 1);
        QCOMPARE(m.captured(2), QLatin1String(k == 0 ? "7112eV" : "7150eV"));
    }
    // The first set's line comes before the summary of its run, on a line of its own.
    QVERIFY2(log.indexOf(progress.at(0)) < log.indexOf(QLatin1String("3 of 3 slices computed")),
             qPrintable(log));
}

// Whether a result data file holds every line its header announces, the last one ended.
static bool wholeResultFile(const QString &path, QString &why)
{
    // A file is whole only if it can be read, begins with the header line, ends with a newline,
    // and has one data line per point of its announced range.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        why = "unreadable";
        return false;
    }
    const QByteArray text = f.readAll();
    if (!text.startsWith("#ZRVK-CTImg\n") || !text.endsWith('\n')) {
        why = "no header or an unended last line";
        return false;
    }
    QHash<QByteArray, int> range;
    qsizetype dataLines = 0;
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith("# Range_")) {
            // The second word of a range line is taken as its key and the fourth as its integer
            // value.
            const QList<QByteArray> items = line.simplified().split(' ');
            range[items.value(1)] = items.value(3).toInt();
        } else if (!line.isEmpty() && !line.startsWith('#')) {
            // Every line that is not empty and does not start with # counts as a data line.
            ++dataLines;
        }
    }
    // The product is formed as qsizetype so a large range does not overflow int; X 0 .. 31 and Y 0
    // .. 31 give 1024. A missing key reads as 0.
    const qsizetype expected = qsizetype(range["Range_X1"] - range["Range_X0"] + 1)
        * (range["Range_Y1"] - range["Range_Y0"] + 1);
    why = QStringLiteral("%1 data lines of %2").arg(dataLines).arg(expected);
    // Requiring expected to be positive rejects ranges that are reversed or empty.
    return expected > 0 && dataLines == expected;
}

void TestStartup::killedRunLeavesOnlyWholeResults()
{
    // A range run killed without warning while it saves: whatever stands under a result's name
    // is whole, and what is not whole is under a name no result pattern matches.
    QTemporaryDir workDir;
    CtScan scan;
    // A large scan makes the run last long enough to be killed while it is still saving.
    scan.width = 384;
    scan.height = 40;
    scan.projections = 240;
    scan.cor = 192.5;
    QVERIFY(writeProjections(workDir.filePath("data"), scan, Phantom::sheppLogan(150, 0.01)));
    QFile bat(workDir.filePath("run.bat"));
    QVERIFY(bat.open(QIODevice::WriteOnly));
    bat.write("ct_rot_ax_is_v 1\nimages_load data *.img\nct_cor 192.5\nct_auto_exec 1\n"
              "ct_slice_from 0\nct_slice_to 39\nauto_save_data 1\nauto_save_data_path out\n"
              "auto_save_image 1\nauto_save_image_path out\nauto_save_in_sub_folders 0\n"
              "calc_exec\n");
    bat.close();

    QProcess *process = startZorvik({"-nw", "-e", "-b", "run.bat", "-x", "-q"}, workDir);
    QVERIFY(process->waitForStarted());
    QDir out(workDir.filePath("out"));
    QDeadlineTimer deadline(120000);
    // Polls every 5 ms until three data files exist, the process ends, or two minutes pass.
    while (out.entryList({"*.dat"}, QDir::Files).size() < 3 && !deadline.hasExpired()
           && process->state() == QProcess::Running)
        QTest::qWait(5);
    QVERIFY2(
        process->state() == QProcess::Running,
        QByteArray("the run ended before it could be killed: " + process->readAll()).constData());
    ::kill(pid_t(process->processId()), SIGKILL);
    QVERIFY(process->waitForFinished(30000));
    QCOMPARE(process->exitStatus(), QProcess::CrashExit);

    // Only names matching the result patterns are checked; other files left behind are only
    // counted in the final message.
    const QStringList results = out.entryList({"*.dat", "*.png"}, QDir::Files);
    QVERIFY(results.size() >= 3);
    // Forty slices saved as both data and image would give 80 files, so fewer show the run was cut
    // short.
    QVERIFY2(results.size() < 80, "the run had ended");
    for (const QString &name : results) {
        QString why;
        if (name.endsWith(".dat"))
            QVERIFY2(wholeResultFile(out.filePath(name), why), qPrintable(name + ": " + why));
        else
            QVERIFY2(!QImage(out.filePath(name)).isNull(), qPrintable(name));
    }
    qInfo("killed with %lld result files in place, %lld other files", qlonglong(results.size()),
          qlonglong(out.entryList(QDir::Files).size() - results.size()));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
