/*
 * Tests MessageLine against the shared MessageLog singleton: the colour of the last message, the
 * history list opened by a click, and the ways that list closes without swallowing clicks.
 * Messages sent with qCritical, qWarning and qInfo reach the line, and QTRY_VERIFY polls until
 * they arrive. Entries added with log->add before setLog are shown at once. Tests run in slot
 * order, and init empties the singleton before each one.
 */
#include "mainwindow/messageline.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

class TestMessageLine : public QObject
{
    Q_OBJECT

private slots:
    // The log is one instance shared by every test; without clearing it, earlier messages would
    // change the history counts checked later.
    void init() { MessageLog::instance()->clear(); }
    void showsTheLastMessageRedWhenAnError_data();
    void showsTheLastMessageRedWhenAnError();
    void clickShowsTheHistory();
    void historyClosesAndTakesNoInput();
};

// The type goes through as an int column. Only the critical row expects red, and the info row
// checks that red does not stay on after the earlier error.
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
    // Taken before any message, so the rows that are not red can compare against the line's
    // uncoloured text.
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
    QCOMPARE(line.text(), last.time.toString("hh:mm:ss") + " " + last.text);
    QCOMPARE(line.showsError(), red);
    const QColor shown = line.palette().color(QPalette::WindowText);
    // The check only asks for a strongly red colour, not one exact shade.
    if (red)
        QVERIFY(shown.red() > 150 && shown.green() < 80 && shown.blue() < 80);
    else
        QCOMPARE(shown, normal);
}

void TestMessageLine::clickShowsTheHistory()
{
    MessageLog *log = MessageLog::instance();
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
    QCOMPARE(last->foreground().color().red() > 150, true);
    // Only errors get a foreground brush, so a warning keeps the view's default colour.
    QVERIFY(history->item(0)->foreground().style() == Qt::NoBrush);
    // A message while it is open joins it.
    log->add(QtWarningMsg, QStringLiteral("one more"));
    // Polled, because the new entry reaches the open list later.
    QTRY_VERIFY(history->item(history->count() - 1)->text().endsWith(" one more"));
}

void TestMessageLine::historyClosesAndTakesNoInput()
{
    // The line in a window with a button, and another window: the open history closes on
    // Escape, on a click outside it and on a second click on the line, and every click meant
    // for another widget reaches it.
    MessageLog::instance()->add(QtWarningMsg, QStringLiteral("something"));
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("Calc"));
    auto *line = new MessageLine;
    line->setLog(MessageLog::instance());
    layout->addWidget(button);
    layout->addWidget(line);
    window.resize(500, 120);
    window.show();
    QPushButton other(QStringLiteral("Elsewhere"));
    other.move(700, 0);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QSignalSpy clicked(button, &QPushButton::clicked);
    QSignalSpy otherClicked(&other, &QPushButton::clicked);

    QTest::mouseClick(line, Qt::LeftButton);
    QVERIFY(line->historyShown());
    // Under the line, not over the window's panels.
    QVERIFY(line->historyView()->geometry().top() >= line->mapToGlobal(QPoint(0, 0)).y()
            || line->historyView()->geometry().bottom() < line->mapToGlobal(QPoint(0, 0)).y());
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!line->historyShown());

    QTest::mouseClick(line, Qt::LeftButton);
    QVERIFY(line->historyShown());
    QTest::mouseClick(line, Qt::LeftButton);
    QVERIFY(!line->historyShown());

    QTest::mouseClick(line, Qt::LeftButton);
    QVERIFY(line->historyShown());
    // The click on the button both closes the history and reaches the button, so clicked counts
    // exactly one.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!line->historyShown());
    QCOMPARE(clicked.count(), 1);

    // Open, it takes no input from another window either.
    QTest::mouseClick(line, Qt::LeftButton);
    QVERIFY(line->historyShown());
    QTest::mouseClick(&other, Qt::LeftButton);
    QCOMPARE(otherClicked.count(), 1);
    QVERIFY(!line->historyShown());
    // A click inside the history leaves it open.
    QTest::mouseClick(line, Qt::LeftButton);
    // Clicks the viewport, the list's inner area, not its frame, so this behaves as a click on an
    // entry.
    QTest::mouseClick(line->historyView()->viewport(), Qt::LeftButton);
    QVERIFY(line->historyShown());
}

QTEST_MAIN(TestMessageLine)
#include "tst_messageline.moc"
