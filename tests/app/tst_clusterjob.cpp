#include "support/clusterjob.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The ranks of an MPI job, run by mpirun, write together exactly the files one process writes.
// Without MPI or mpirun every test is skipped, and ctest says so.
class TestClusterJob : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void jobWritesWhatOneProcessWrites_data();
    void jobWritesWhatOneProcessWrites();
    void aFailedRankFailsTheJob();

private:
    // Writes a series of four energies and the batch files of the runs into `dir`.
    bool writeSeries(const QTemporaryDir &dir);
    // Runs the workbench headless on `batch`, alone or as `ranks` ranks of mpirun; the merged
    // output (each line tagged with its rank under mpirun) goes to `log`.
    int run(const QTemporaryDir &dir, const QString &batch, int ranks, QByteArray &log);
    QString mpirun; // empty when the jobs cannot be run
};

void TestClusterJob::initTestCase()
{
#ifdef ZORVIK_WITH_MPI
    mpirun = QStandardPaths::findExecutable(QStringLiteral("mpirun"));
#endif
    if (mpirun.isEmpty())
        QSKIP("built without MPI, or no mpirun");
}

bool TestClusterJob::writeSeries(const QTemporaryDir &dir)
{
    QProcess phantom;
    phantom.start(QStringLiteral(ZORVIK_PHANTOM),
                  {"-o", dir.filePath("demo"), "--width", "48", "--height", "8", "--projections",
                   "40", "--energies", "7100,7110,7120,7130"});
    if (!phantom.waitForFinished(60000) || phantom.exitCode() != 0)
        return false;
    const QByteArray common = "calc_ct2 1\nct_threads 1\nct_auto_exec 1\nauto_save_data 1\n"
                              "auto_save_in_sub_folders 1\nauto_save_in_sub_folders_of_energy 1\n"
                              "auto_save_in_sub_folders_of_slice 0\n";
    const QByteArray series = common
        + "ct_slice_from 1\nct_slice_to 6\n"
          "seq_exec_set\nloop\ncalc_exec\nseq_exec_next\n"
          ":ifng :goto done\nseq_exec_set\n:goto loop\ndone\n";
    const QByteArray range = common + "ct_slice_from 0\nct_slice_to 7\ncalc_exec\n";
    for (const QString &out : {QStringLiteral("alone"), QStringLiteral("job")}) {
        for (const auto &[name, lines] : {std::pair{QStringLiteral("series"), series},
                                          std::pair{QStringLiteral("range"), range}}) {
            QFile bat(dir.filePath(name + '-' + out + ".bat"));
            if (!bat.open(QIODevice::WriteOnly))
                return false;
            bat.write("auto_save_data_path " + dir.filePath(name + '/' + out).toLocal8Bit() + '\n'
                      + lines);
        }
    }
    return true;
}

int TestClusterJob::run(const QTemporaryDir &dir, const QString &batch, int ranks, QByteArray &log)
{
    QStringList args{"-nw", "-e", "-c", dir.filePath("demo/zorvik.cfg"), "-b", batch, "-x", "-q"};
    QString program = QStringLiteral(ZORVIK_EXE);
    QProcess process;
    if (ranks > 0) {
        // Open MPI unloads its plug-ins in MPI_Finalize, and what they leave allocated is then
        // of no module that a suppression could name: the ranks run without the leak check of a
        // sanitizer build, which the single-process runs keep.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        process.setProcessEnvironment(env);
        args.prepend(program);
        args = QStringList{"--oversubscribe", "--allow-run-as-root", "--tag-output", "-np",
                           QString::number(ranks)}
            + args;
        program = mpirun;
    }
    // Every rank runs on the core alone: no platform plugin at all.
    QProcessEnvironment env = process.processEnvironment().isEmpty()
        ? QProcessEnvironment::systemEnvironment()
        : process.processEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(300000))
        return -1;
    log = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Every file under `dir`, by its path below it, with its content.
static QMap<QString, QByteArray> filesUnder(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            files.insert(QDir(dir).relativeFilePath(path), f.readAll());
    }
    return files;
}

void TestClusterJob::jobWritesWhatOneProcessWrites_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("files");
    QTest::addColumn<QStringList>("shares"); // per rank, what its lines say it did
    // Four energies: each rank reconstructs two data sets, six slices each.
    QTest::newRow("a series") << "series" << 24
                              << QStringList{"6 of 6 slices computed, 6 saved",
                                             "6 of 6 slices computed, 6 saved"};
    QTest::newRow("one data set's range")
        << "range" << 8
        << QStringList{"Rank 0 of 2: slices 0 .. 3 of the range 0 .. 7",
                       "Rank 1 of 2: slices 4 .. 7 of the range 0 .. 7"};
}

void TestClusterJob::jobWritesWhatOneProcessWrites()
{
    QFETCH(QString, kind);
    QFETCH(int, files);
    QFETCH(QStringList, shares);
    QTemporaryDir dir;
    QVERIFY(writeSeries(dir));
    QByteArray log;
    QCOMPARE(run(dir, kind + "-alone.bat", 0, log), 0);
    const QMap<QString, QByteArray> alone = filesUnder(dir.filePath(kind + "/alone"));
    QCOMPARE(alone.size(), files);
    QVERIFY2(run(dir, kind + "-job.bat", 2, log) == 0, log.constData());
    QCOMPARE(filesUnder(dir.filePath(kind + "/job")), alone);
    // Rank 0 sums up the job; each rank's lines say what it did.
    QVERIFY2(log.contains(QStringLiteral("zorvik: job of 2 ranks: %1 slices computed, %1 saved")
                              .arg(files)
                              .toUtf8()),
             log.constData());
    for (int r = 0; r < 2; ++r) {
        const QRegularExpression tagged(QStringLiteral("^\\[\\d+,%1\\]<[a-z]+>:(.*)$").arg(r),
                                        QRegularExpression::MultilineOption);
        QStringList lines;
        for (auto m = tagged.globalMatch(QString::fromUtf8(log)); m.hasNext();)
            lines << m.next().captured(1).trimmed();
        const int expected = kind == u"series" ? 2 : 1;
        QVERIFY2(lines.count(shares.at(r)) == expected,
                 qPrintable(QStringLiteral("rank %1: %2").arg(r).arg(lines.join(u'\n'))));
    }
}

void TestClusterJob::aFailedRankFailsTheJob()
{
    // A truncated projection in the second energy, which rank 1 reconstructs: every rank ends
    // with status 2, and rank 0's summary names rank 1.
    QTemporaryDir dir;
    QVERIFY(writeSeries(dir));
    const QStringList second =
        QDir(dir.filePath("demo/data")).entryList({"*7110eV*.img"}, QDir::Files, QDir::Name);
    QVERIFY(!second.isEmpty());
    QVERIFY(QFile::resize(dir.filePath("demo/data/" + second.at(3)), 100));
    QByteArray log;
    const int status = run(dir, "series-job.bat", 2, log);
    QVERIFY2(status == 2, log.constData());
    QVERIFY2(log.contains("zorvik: rank 1 ("), log.constData());
    QVERIFY2(log.contains("1 file(s) refused"), log.constData());
    QVERIFY2(!log.contains("zorvik: rank 0 ("), log.constData());
}

QTEST_MAIN(TestClusterJob)
#include "tst_clusterjob.moc"
