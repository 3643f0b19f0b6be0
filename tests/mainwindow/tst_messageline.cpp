/*
 * Feeds Qt messages into the MessageLog singleton and checks what a MessageLine attached to it
 * shows. The line shows the latest entry as its time and text, in red only when that entry is
 * critical, and a click opens a list of the kept history. init clears the shared log before every
 * test function, so counts and colours do not carry over between tests. QTRY_VERIFY is used where
 * the line may update only after events are processed.
 */
#include "mainwindow/messageline.h"

#include <QListWidget>
#include <QTest>

class TestMessageLine : public QObject
{
    Q_OBJECT

private slots:
    void init() { MessageLog::instance()->clear(); }
    void showsTheLastMessageRedWhenAnError_data();
    void showsTheLastMessageRedWhenAnError();
    void clickShowsTheHistory();
};

// Rows give the type of the last message and whether the line should show it as an error; only a
// critical message counts.
void TestMessageLine::showsTheLastMessageRedWhenAnError_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("red");
    QTest::newRow("warning") << int(QtWarningMsg) << false;
    QTest::newRow("critical") << int(QtCriticalMsg) << true;
    QTest::newRow("info after an error") << int(QtInfoMsg) << false;
}

void TestMessageLine::showsTheLastMessageRedWhenAnError()
{
    QFETCH(int, type);
    QFETCH(bool, red);
    MessageLine line;
    line.setLog(MessageLog::instance());
    const QColor normal = line.palette().color(QPalette::WindowText);
    // An earlier error must not colour a later warning.
    qCritical("Can't write result data file : /ro/a.dat");
    QTRY_VERIFY(line.showsError());
    switch (QtMsgType(type)) {
    case QtCriticalMsg:
        qCritical("Slice 40 lies outside the images (0 .. 31)");
        break;
    case QtInfoMsg:
        qInfo("Slice 40 lies outside the images (0 .. 31)");
        break;
    default:
        qWarning("Slice 40 lies outside the images (0 .. 31)");
    }
    QTRY_VERIFY(line.text().endsWith(" Slice 40 lies outside the images (0 .. 31)"));
    const MessageLog::Entry last = MessageLog::instance()->history().last();
    // The line shows the entry's time as hh:mm:ss, then a space, then its text.
    QCOMPARE(line.text(), last.time.toString("hh:mm:ss") + " " + last.text);
    QCOMPARE(line.showsError(), red);
    const QColor shown = line.palette().color(QPalette::WindowText);
    // Red is checked loosely, as strong red with weak green and blue, rather than as one exact
    // colour; other types keep the palette's normal text colour.
    if (red)
        QVERIFY(shown.red() > 150 && shown.green() < 80 && shown.blue() < 80);
    else
        QCOMPARE(shown, normal);
}

void TestMessageLine::clickShowsTheHistory()
{
    MessageLog *log = MessageLog::instance();
    // historySize + 3 warnings plus one error make historySize + 4 entries; keeping only the last
    // historySize drops warnings 0 to 3, so the list starts at "warning 4".
    for (int i = 0; i < MessageLog::historySize + 3; ++i)
        log->add(QtWarningMsg, QStringLiteral("warning %1").arg(i));
    log->add(QtCriticalMsg, QStringLiteral("the error"));
    MessageLine line;
    line.setLog(log);
    line.resize(300, 20);
    line.show();
    // Shows the last one already there.
    QVERIFY(line.text().endsWith(" the error"));
    QTest::mouseClick(&line, Qt::LeftButton);
    QListWidget *history = line.historyView();
    QVERIFY(history);
    QVERIFY(history->isVisible());
    QCOMPARE(history->count(), MessageLog::historySize);
    QVERIFY(history->item(0)->text().endsWith(" warning 4"));
    QListWidgetItem *last = history->item(history->count() - 1);
    QVERIFY(last->text().endsWith(" the error"));
    // The error item is drawn red, while warnings keep the default brush.
    QCOMPARE(last->foreground().color().red() > 150, true);
    QVERIFY(history->item(0)->foreground().style() == Qt::NoBrush);
    // A message while it is open joins it.
    log->add(QtWarningMsg, QStringLiteral("one more"));
    QTRY_VERIFY(history->item(history->count() - 1)->text().endsWith(" one more"));
}

QTEST_MAIN(TestMessageLine)
#include "tst_messageline.moc"
