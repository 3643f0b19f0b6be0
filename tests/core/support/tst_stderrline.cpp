#include "support/messagelog.h"
#include "support/stderrline.h"

#include <QTemporaryFile>
#include <QTest>

#include <cstdio>

#include <unistd.h>

namespace {
QtMessageHandler original = nullptr;

// Stands for Qt's own handler under the log: it writes every message to standard error.
void writingHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    if (original)
        original(type, context, text);
}
} // namespace

// The line a headless run keeps in place on a terminal, and the messages of the debug log.
class TestStderrLine : public QObject
{
    Q_OBJECT

private slots:
    void aMessageEndsTheLineInPlace();
};

void TestStderrLine::aMessageEndsTheLineInPlace()
{
    original = qInstallMessageHandler(&writingHandler);
    MessageLog::install(); // on top of it, as in the program
    // Standard error into a file for the while.
    QTemporaryFile file;
    QVERIFY(file.open());
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    QVERIFY(dup2(file.handle(), STDERR_FILENO) >= 0);
    StderrLine::showInPlace("slices 1/3");
    qWarning("Can't open : /data/b.img");
    StderrLine::showInPlace("slices 2/3");
    StderrLine::showInPlace("slices 3/3");
    StderrLine::print("zorvik: 1 file refused");
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    QVERIFY(file.seek(0));
    QCOMPARE(file.readAll(),
             QByteArray("\rslices 1/3\033[K\nCan't open : /data/b.img\n"
                        "\rslices 2/3\033[K\rslices 3/3\033[K\nzorvik: 1 file refused\n"));
}

QTEST_MAIN(TestStderrLine)
#include "tst_stderrline.moc"
