#include "automation/batch.h"
#include "eventbarrier.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>

// A command set that records every command, sets the result flag as told by the command's first
// argument ("ng" clears it) and reports completion, as the main window does.
class Recorder : public QObject
{
    Q_OBJECT

public:
    Batch *batch = nullptr;
    QStringList seen;
    std::function<void(const QString &)> onLine;
    int finished = 0; // ends of runs, counted on this thread

    // Waits for the next end of a run, counted here through a queued connection: a QSignalSpy
    // waiting on this thread can miss a signal that the runner's thread emits as the wait begins.
    bool waitForEnd(int before, int ms)
    {
        return QTest::qWaitFor([&] { return finished > before; }, ms);
    }

public slots:
    void exec(BatchCmd cmd)
    {
        seen << cmd.line;
        if (onLine)
            onLine(cmd.line);
        if (cmd.args.value(0) == QLatin1String("ng"))
            batch->ok = false;
        QMetaObject::invokeMethod(batch, &Batch::batchCheckEnd, Qt::QueuedConnection);
    }
};

class TestBatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void parseCommand_data();
    void parseCommand();
    void loadingStripsCommentsAndJoinsContinuations();
    void unreadableFileKeepsLines();
    void runsToTheEnd();
    void conditionsAndJumps();
    void endStopsAndEchoDoesNotWait();
    void endlessJumpBetweenScriptWordsCanBeStopped();
    void execWhileRunningStops();
    void loadingDuringARunKeepsTheIndex();

private:
    QString write(const QString &text);
    QStringList run(const QString &text);
    QTemporaryDir dir;
    QThread thread;
    Batch *batch = nullptr;
    Recorder recorder;
};

void TestBatch::init()
{
    batch = new Batch;
    batch->moveToThread(&thread);
    thread.start();
    recorder.batch = batch;
    recorder.seen.clear();
    recorder.finished = 0;
    connect(batch, &Batch::batchExCmd, &recorder, &Recorder::exec, Qt::QueuedConnection);
    connect(
        batch, &Batch::finished, &recorder, [this] { ++recorder.finished; }, Qt::QueuedConnection);
}

void TestBatch::cleanup()
{
    thread.quit();
    thread.wait();
    delete batch;
}

QString TestBatch::write(const QString &text)
{
    static int count = 0;
    const QString path = dir.filePath(QStringLiteral("b%1.bat").arg(++count));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write");
    f.write(text.toUtf8());
    return path;
}

// Loads and runs a batch, waiting until it ends; returns the command lines the main window got.
QStringList TestBatch::run(const QString &text)
{
    const int before = recorder.finished;
    QMetaObject::invokeMethod(batch, "batchLoad", Qt::QueuedConnection,
                              Q_ARG(QString, write(text)));
    QMetaObject::invokeMethod(batch, &Batch::batchExec, Qt::QueuedConnection);
    if (!recorder.waitForEnd(before, 10000))
        qWarning("the batch did not end");
    return recorder.seen;
}

void TestBatch::parseCommand_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("args");
    // clang-format off
    QTest::newRow("plain")          << "ct_cor 1023.5"            << "ct_cor"  << QStringList{"1023.5"};
    QTest::newRow("quoted")         << "i0_load \"/a b/i0.img\" x" << "i0_load" << QStringList{"/a b/i0.img", "x"};
    QTest::newRow("empty item ends") << "cmd a \"\" b"            << "cmd"     << QStringList{"a"};
    QTest::newRow("blank line")     << "   "                      << ""        << QStringList{};
    QTest::newRow("empty name")     << "\"\" a b"                 << ""        << QStringList{};
    QTest::newRow("doubled quotes") << "tag \"say \"\"hi\"\"\" x"    << "tag"     << QStringList{"say \"hi\"", "x"};
    // clang-format on
}

void TestBatch::parseCommand()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(QStringList, args);
    const BatchCmd cmd = ::parseCommand(line);
    QCOMPARE(cmd.line, line);
    QCOMPARE(cmd.name, name);
    QCOMPARE(cmd.args, args);
}

void TestBatch::loadingStripsCommentsAndJoinsContinuations()
{
    Batch local;
    local.batchLoad(write("a 1  # a comment\n"
                          "\n"
                          "   \n"
                          "b \"x # y\"\n"
                          "c 1 \\\n"
                          "  2 \\  \n"
                          "3\n"
                          "# only a comment\n"
                          "d \\\n"));
    QCOMPARE(local.loadedLines(),
             QStringList({"a 1  ", "   ", "b \"x # y\"", "c 1    2  3", "d "}));
}

void TestBatch::unreadableFileKeepsLines()
{
    Batch local;
    local.batchLoad(write("a\nb\n"));
    const QString missing = dir.filePath("missing.bat");
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Can't open batch file " + missing));
    local.batchLoad(missing);
    QCOMPARE(local.loadedLines(), QStringList({"a", "b"}));
}

void TestBatch::runsToTheEnd()
{
    QCOMPARE(run("one\ntwo 2\nthree\n"), QStringList({"one", "two 2", "three"}));
    QVERIFY(!batch->isRunning());
}

void TestBatch::conditionsAndJumps()
{
    const QStringList seen = run("first\n"
                                 "check ng\n" // clears ok
                                 ":IFOK never \"a b\"\n" // fails: goes on unchanged, ok again
                                 ":ifng never2\n" // ok is true now: unchanged too
                                 "check ng\n"
                                 ":ifng :goto Label\n" // jumps
                                 "skipped\n"
                                 "Label\n"
                                 ":ifok after \"a b\" c\n" // the label line set ok: quotes kept
                                 ":goto label\n" // no such label (case counts): go on
                                 "last\n");
    QCOMPARE(seen,
             QStringList({"first", "check ng", ":IFOK never \"a b\"", ":ifng never2", "check ng",
                          "Label", "after \"a b\" c", "last"}));
}

void TestBatch::endStopsAndEchoDoesNotWait()
{
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^cmd"));
    const QStringList seen = run("one\n:echo hello there\n:END\nnever\n");
    QCOMPARE(seen, QStringList({"one"}));
}

void TestBatch::endlessJumpBetweenScriptWordsCanBeStopped()
{
    const int before = recorder.finished;
    QMetaObject::invokeMethod(batch, "batchLoad", Qt::QueuedConnection,
                              Q_ARG(QString, write("loop\n:goto loop\n")));
    // "loop" is a command: after it, the jump is taken again and again between script words
    // and commands. The run is stopped from outside.
    QMetaObject::invokeMethod(batch, &Batch::batchExec, Qt::QueuedConnection);
    QTRY_VERIFY(recorder.seen.size() >= 3);
    QMetaObject::invokeMethod(batch, &Batch::batchStop, Qt::QueuedConnection);
    QVERIFY(recorder.waitForEnd(before, 5000));

    // Script words only: the runner loops without nesting and still takes the stop.
    QMetaObject::invokeMethod(batch, "batchLoad", Qt::QueuedConnection,
                              Q_ARG(QString, write(":a\n:goto :b\n:b\n:goto :a\n")));
    QMetaObject::invokeMethod(batch, &Batch::batchStart, Qt::QueuedConnection);
    // Calls queued to the runner's thread behind the run get their turn between its rounds of
    // script words, and find it still running: the loop yields and goes on.
    for (int round = 0; round < 3; ++round) {
        // Atomic: the blocking call's hand-back is a semaphore inside Qt, which a thread
        // checker does not see.
        std::atomic<bool> running{false};
        QVERIFY(QMetaObject::invokeMethod(
            batch, [&] { running = batch->isRunning(); }, Qt::BlockingQueuedConnection));
        QVERIFY(running);
    }
    QMetaObject::invokeMethod(batch, &Batch::batchStop, Qt::QueuedConnection);
    QTRY_VERIFY(!batch->isRunning());
}

void TestBatch::execWhileRunningStops()
{
    // The recorder answers immediately; a second exec right after the first toggles the run off
    // before all lines are through.
    const int before = recorder.finished;
    QMetaObject::invokeMethod(batch, "batchLoad", Qt::QueuedConnection,
                              Q_ARG(QString, write("a\nb\nc\nd\ne\nf\n")));
    QMetaObject::invokeMethod(batch, &Batch::batchExec, Qt::QueuedConnection);
    QMetaObject::invokeMethod(batch, &Batch::batchExec, Qt::QueuedConnection);
    QVERIFY(recorder.waitForEnd(before, 5000));
    // Whatever the runner still had to hand over has arrived: no line after the end.
    QVERIFY(drainThreadsOf({batch}));
    QVERIFY(recorder.seen.size() < 6);
    QVERIFY(!batch->isRunning());
}

void TestBatch::loadingDuringARunKeepsTheIndex()
{
    // While line 2 of the first file runs, a second file is loaded: the run goes on with its
    // line 3.
    const QString second = write("x1\nx2\nx3\nx4\n");
    recorder.onLine = [this, second](const QString &line) {
        if (line == QLatin1String("b"))
            QMetaObject::invokeMethod(batch, "batchLoad", Qt::QueuedConnection,
                                      Q_ARG(QString, second));
    };
    const QStringList seen = run("a\nb\nc\nd\n");
    recorder.onLine = nullptr;
    QCOMPARE(seen, QStringList({"a", "b", "x3", "x4"}));
}

QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
