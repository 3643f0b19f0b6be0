/*
 * Qt Test cases for the main window Body. They check that translation depends on the -e argument,
 * that closing emits finishing, and that batch slots are forwarded to the runner. They also check
 * the initial widget states and setters, the additional-info frames following their switches and
 * command lines, show_* lines selecting tabs, the end of a sequential run, and the size of the
 * pictures window when popped out and docked. Widgets are looked up by object name, so renaming
 * one in Body breaks these tests. Commands are run through reconSession()->execLine with the Batch
 * source, the same way a batch file would run them.
 */
#include "app/startup.h"
#include "automation/batch.h"
#include "automation/xafsbatch.h"
#include "mainwindow/body.h"
#include "settle.h"
#include "support/configstore.h"
#include "widgets/closablebase.h"
#include "widgets/dispb.h"
#include "widgets/popdockbase.h"
#include "widgets/readout.h"

#include <QCheckBox>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <functional>

class TestBody : public QObject
{
    Q_OBJECT

private slots:
    void translationInstalledUnlessEnglish_data();
    void translationInstalledUnlessEnglish();
    void closingEmitsFinishing();
    void batchSlotsForwardToRunner();
    void initialStatesAndSetters();
    void additionalInfoFramesFollowTheirSwitches();
    void additionalInfoLinesShowTheFrames();
    void showLinesBringTheirTab();
    void sequentialRunShowsItsEnd();
    void picturesWindowShowsEveryTabAndDocksUsably();
};

// With no arguments the Japanese labels are expected; with -e, the English ones.
void TestBody::translationInstalledUnlessEnglish_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("calc");
    QTest::addColumn<QString>("loadSetup");
    QTest::newRow("translated") << QStringList{"zorvik"} << QString::fromUtf8("計算")
                                << QString::fromUtf8("設定読込");
    QTest::newRow("-e") << QStringList{"zorvik", "-e"} << "Calc" << "Load Setup";
    // clang-format on
}

void TestBody::translationInstalledUnlessEnglish()
{
    QFETCH(QStringList, args);
    QFETCH(QString, calc);
    QFETCH(QString, loadSetup);
    ConfigStore store;
    store.parseArgs(args);
    QTranslator translator;
    // The translation is installed before Body is built, so that the texts set at construction
    // come out translated.
    installTranslation(translator, startupOptions(store));
    Body body;
    QCOMPARE(body.findChild<QPushButton *>("CalcCT")->text(), calc);
    QCOMPARE(body.findChild<QPushButton *>("LoadSetup")->text(), loadSetup);
    QCOMPARE(body.windowTitle(), QStringLiteral("Zorvik"));
    // The rows fields show their placeholder whole, in either language.
    for (const char *name : {"LoadRowsFrom", "LoadRowsTo"}) {
        auto *rows = body.findChild<QLineEdit *>(name);
        QVERIFY(!rows->placeholderText().isEmpty());
        // Each rows field must be at least as wide as its placeholder text needs, so the
        // placeholder is never cut off. The message names the text that did not fit.
        QVERIFY2(rows->minimumWidth() >= ReadOut::widthFor(rows, rows->placeholderText()),
                 qPrintable(rows->placeholderText()));
    }
    QCoreApplication::removeTranslator(&translator);
}

void TestBody::closingEmitsFinishing()
{
    Body body;
    // The spy is attached before the window is shown. Closing must emit finishing exactly once.
    QSignalSpy finishing(&body, &Body::finishing);
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    body.close();
    QCOMPARE(finishing.count(), 1);
}

void TestBody::batchSlotsForwardToRunner()
{
    Body body;
    QSignalSpy load(body.batchRunner(), &Batch::loadFailed);
    QSignalSpy exec(body.batchRunner(), &Batch::batchExecNext);
    // Declares the warning expected for a batch file that cannot be opened, so it does not count
    // against the test.
    QTest::ignoreMessage(QtWarningMsg, "Can't open batch file run.bat");
    body.batchLoad("run.bat");
    body.batchExec();
    QCOMPARE(load.count(), 1);
    QCOMPARE(load.at(0).at(0).toString(), QStringLiteral("run.bat"));
    // batchExecNext arrives later through the event loop, which is why QTRY waits for it.
    QTRY_COMPARE(exec.count(), 1);
}

void TestBody::initialStatesAndSetters()
{
    Body body;
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    // CT1 is the default choice. Clicking CT2 has to uncheck CT1, because the two act as an
    // exclusive pair.
    auto *ct1 = body.findChild<QRadioButton *>("SelectCt1");
    auto *ct2 = body.findChild<QRadioButton *>("SelectCt2");
    QVERIFY(ct1->isChecked());
    QTest::mouseClick(ct2, Qt::LeftButton);
    QVERIFY(ct2->isChecked());
    QVERIFY(!ct1->isChecked());

    QCOMPARE(body.findChild<QPushButton *>("CalcCT")->styleSheet(),
             QStringLiteral("background-color: rgb(213, 245, 255);"));
    QCOMPARE(body.findChild<QLineEdit *>("ProgPerCent")->text(), QStringLiteral("0 %"));

    body.setColorMin(-0.000123456789);
    body.setColorMax(1234567.0);
    // The values are shown with six significant digits: -0.000123456789 becomes "-0.000123457",
    // and 1234567 becomes the exponent form "1.23457e+06".
    QCOMPARE(body.findChild<QLineEdit *>("ColorMin")->text(), QStringLiteral("-0.000123457"));
    QCOMPARE(body.findChild<QLineEdit *>("ColorMax")->text(), QStringLiteral("1.23457e+06"));
    body.setFixColorScale(true);
    body.setAutoSaveData(true);
    body.setAutoSaveImage(true);
    for (const char *name : {"FixColorScale", "AutoSaveData", "AutoSaveImage"})
        QVERIFY2(body.findChild<QCheckBox *>(name)->isChecked(), name);
}

void TestBody::additionalInfoFramesFollowTheirSwitches()
{
    Body body;
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    auto *info = body.findChild<QWidget *>("AdditionalInfo");
    auto *more = body.findChild<QCheckBox *>("ShowAdditionalAdditionalInfo");
    auto *moreInfo = body.findChild<QWidget *>("AdditionalAdditionalInfo");
    // At first, everything is hidden. The first switch shows the info frame and the second switch,
    // but not the inner frame; that appears only when the second switch is ticked.
    QVERIFY(!info->isVisible());
    QVERIFY(!more->isVisible());
    QVERIFY(!moreInfo->isVisible());

    QTest::mouseClick(body.findChild<QCheckBox *>("ShowAdditionalInfo"), Qt::LeftButton);
    QVERIFY(info->isVisible());
    QVERIFY(more->isVisible());
    QVERIFY(!moreInfo->isVisible());
    QTest::mouseClick(more, Qt::LeftButton);
    QVERIFY(moreInfo->isVisible());
}

// A command line or a setup line shows the frames as the switch does.
void TestBody::additionalInfoLinesShowTheFrames()
{
    Body body;
    Session *s = body.reconSession();
    auto *info = body.findChild<QWidget *>("AdditionalInfo");
    // isHidden is used because the window is never shown here, and isVisible would be false in
    // every case.
    QVERIFY(info->isHidden());
    s->execLine(parseCommand("add_inf_show 1"), Session::Source::Batch);
    QVERIFY(!info->isHidden());
    s->execLine(parseCommand("add_inf_show 0"), Session::Source::Batch);
    QVERIFY(info->isHidden());
    // seq_exec_show also opens the frame, and it ticks the switch as well.
    s->execLine(parseCommand("seq_exec_show 1"), Session::Source::Batch);
    QVERIFY(!info->isHidden());
    QVERIFY(body.findChild<QCheckBox *>("ShowAdditionalInfo")->isChecked());

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QFile setup(tmp.filePath("show.cfg"));
    QVERIFY(setup.open(QIODevice::WriteOnly | QIODevice::Text));
    setup.write("add_inf_show 0\n");
    setup.close();
    // A setup file line goes the same way as a command line and hides the frame again.
    s->loadSetup(setup.fileName());
    QVERIFY(info->isHidden());
}

// Each show_* line brings the tab it names to the front.
void TestBody::showLinesBringTheirTab()
{
    Body body;
    auto *tabs =
        qobject_cast<QTabWidget *>(body.findChild<PopDockBase *>("ImgsPopDocBase")->content());
    QVERIFY(tabs);
    const auto page = [&](const char *name) { return tabs->findChild<QWidget *>(name); };
    // Each case pairs a command line with a check on the tab widget. Pages are found by object
    // name; the CT2 page is checked by its tab text instead.
    const struct
    {
        QString line;
        std::function<bool()> holds;
    } cases[] = {
        {"show_tab 6", [&] { return tabs->currentIndex() == 6; }},
        {"show_orig", [&] { return tabs->currentWidget() == page("RawImageTab"); }},
        {"show_sinogram", [&] { return tabs->currentWidget() == page("SinogramTab"); }},
        {"show_ct1", [&] { return tabs->currentWidget() == page("CTImageTab"); }},
        {"show_i0", [&] { return tabs->currentWidget() == page("I0ImageTab"); }},
        {"show_bg", [&] { return tabs->currentWidget() == page("BGImageTab"); }},
        {"show_ct2 0", [&] { return tabs->tabText(tabs->currentIndex()) == "CT2"; }},
    };
    // Each check runs right after its own line, and a failure reports that line.
    for (const auto &c : cases) {
        body.reconSession()->execLine(parseCommand(c.line), Session::Source::Batch);
        QVERIFY2(c.holds(), qPrintable(c.line));
    }
}

// The end of a sequential run shows in the progress line and on its button.
void TestBody::sequentialRunShowsItsEnd()
{
    Body body;
    auto *button = body.findChild<QPushButton *>("SeqCalc");
    QSignalSpy finished(body.runController(), &XafsBatch::finished);
    QTest::mouseClick(button, Qt::LeftButton);
    // No series is chosen: the run ends once the event loop learns there is no set.
    QCOMPARE(finished.count(), 0);
    QCOMPARE(button->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 128);"));
    QTRY_COMPARE(finished.count(), 1);
    QTRY_COMPARE(body.findChild<QLineEdit *>("ProgressMsg")->text(), QStringLiteral("Finished"));
    QCOMPARE(button->styleSheet(), QStringLiteral("background-color: rgb(213, 245, 255);"));
}

// Lets the windows lay out what changed.
void TestBody::picturesWindowShowsEveryTabAndDocksUsably()
{
    Body body;
    body.show();
    // Asking for 1 × 1 makes the window settle at the minimum size its layouts allow.
    body.resize(1, 1); // as the program starts it: at its minimum size
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    auto *pictures = body.findChild<PopDockBase *>("ImgsPopDocBase");
    auto *tabs = qobject_cast<QTabWidget *>(pictures->content());
    QVERIFY(tabs);
    QWidget *win = pictures->popBase();
    // The pictures start popped out, in a window of their own that holds the tab widget.
    QVERIFY(pictures->popped());
    QVERIFY(QTest::qWaitForWindowExposed(win));
    QCOMPARE(tabs->window(), win);
    // Sizes are only measured after the layouts have settled.
    settle(win);

    // Every tab in the bar, none behind scroll buttons.
    QTabBar *bar = tabs->tabBar();
    // There must be at least 8 tabs, and each tab's rectangle has to lie wholly inside the bar.
    QVERIFY(bar->count() >= 8);
    for (int i = 0; i < bar->count(); ++i)
        QVERIFY2(bar->rect().contains(bar->tabRect(i)), qPrintable(bar->tabText(i)));
    for (const QToolButton *scroll : bar->findChildren<QToolButton *>())
        QVERIFY(!scroll->isVisible());
    // A usable raw image.
    tabs->setCurrentIndex(0);
    settle(win);
    const DispB *raw = tabs->widget(0)->findChild<DispB *>("dispB");
    QVERIFY(raw);
    QVERIFY2(raw->width() >= 300 && raw->height() >= 250,
             qPrintable(QStringLiteral("%1 x %2").arg(raw->width()).arg(raw->height())));
    // The sinogram page (two displays side by side) does not force a wide window.
    const QWidget *sinogramPage = tabs->findChild<QWidget *>("SinogramTab");
    // The sinogram page's minimum width must stay below 800 pixels.
    QVERIFY2(sinogramPage->minimumSizeHint().width() < 800,
             qPrintable(QString::number(sinogramPage->minimumSizeHint().width())));

    // Docked, the pictures get a fair height of the main window, not a line.
    const int mainHeight = body.height();
    pictures->setPopped(false);
    settle(&body);
    QCOMPARE(tabs->window(), &body);
    QVERIFY2(tabs->height() >= 300, qPrintable(QString::number(tabs->height())));
    QVERIFY(raw->height() >= 200);
    QVERIFY(body.height() > mainHeight);

    // Popped out again, the main window gives the room back.
    pictures->setPopped(true);
    settle(&body);
    QCOMPARE(tabs->window(), win);
    QCOMPARE(body.height(), mainHeight);
}

// QTEST_MAIN supplies main and the application object. The moc include is needed because a
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestBody)
#include "tst_body.moc"
