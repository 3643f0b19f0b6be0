/*
 * Builds the Body main window directly and checks it through child widgets found by object name
 * and through its signals. One test sets the interface language the way startup does: it parses
 * the arguments into a ConfigStore and hands startupOptions to installTranslation, all before the
 * window is built. The other tests cover the finishing signal on close, batch slots that re-emit
 * as callBatch signals, default states, the number format of the colour limits and the switches
 * that reveal extra frames.
 */
#include "app/configstore.h"
#include "app/startup.h"
#include "mainwindow/body.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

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
};

void TestBody::translationInstalledUnlessEnglish_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("calc");
    QTest::addColumn<QString>("loadSetup");
    // The first argument stands for the program name; without "-e" the button texts are the
    // translated ones, and with it they are the English ones.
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
    installTranslation(translator, startupOptions(store));
    Body body;
    QCOMPARE(body.findChild<QPushButton *>("CalcCT")->text(), calc);
    QCOMPARE(body.findChild<QPushButton *>("LoadSetup")->text(), loadSetup);
    // The window title is the same in both rows.
    QCOMPARE(body.windowTitle(), QStringLiteral("Zorvik"));
    // Removing the translator before it goes out of scope keeps the next row and later tests
    // untranslated.
    QCoreApplication::removeTranslator(&translator);
}

void TestBody::closingEmitsFinishing()
{
    Body body;
    QSignalSpy finishing(&body, &Body::finishing);
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    body.close();
    QCOMPARE(finishing.count(), 1);
}

void TestBody::batchSlotsForwardToRunner()
{
    Body body;
    QSignalSpy load(&body, &Body::callBatchLoad);
    QSignalSpy exec(&body, &Body::callBatchExec);
    // batchLoad passes its file name on unchanged as callBatchLoad's argument, and batchExec emits
    // callBatchExec once.
    body.batchLoad("run.bat");
    body.batchExec();
    QCOMPARE(load.count(), 1);
    QCOMPARE(load.at(0).at(0).toString(), QStringLiteral("run.bat"));
    QCOMPARE(exec.count(), 1);
}

void TestBody::initialStatesAndSetters()
{
    Body body;
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    auto *ct1 = body.findChild<QRadioButton *>("SelectCt1");
    auto *ct2 = body.findChild<QRadioButton *>("SelectCt2");
    // SelectCt1 is checked by default, and the two buttons are exclusive.
    QVERIFY(ct1->isChecked());
    QTest::mouseClick(ct2, Qt::LeftButton);
    QVERIFY(ct2->isChecked());
    QVERIFY(!ct1->isChecked());

    QCOMPARE(body.findChild<QPushButton *>("CalcCT")->styleSheet(),
             QStringLiteral("background-color: rgb(213, 245, 255);"));
    QCOMPARE(body.findChild<QLineEdit *>("ProgPerCent")->text(), QStringLiteral("0 %"));

    // The colour limits show six significant digits in %g style: -0.000123456789 becomes
    // -0.000123457 and 1234567 becomes 1.23457e+06.
    body.setColorMin(-0.000123456789);
    body.setColorMax(1234567.0);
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
    // All three start hidden; ShowAdditionalInfo reveals the info frame and the second switch,
    // which in turn reveals the inner frame.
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

QTEST_MAIN(TestBody)
#include "tst_body.moc"
