/*
 * Tests the panels that choose data: file lists that add or replace, with repeat loading and
 * stepping, and a single-file chooser in open and save modes. It also covers an image chooser that
 * loads a reference picture, and a run-directory panel that groups files into energy sets. That
 * grouping works either by the KWZ file-name layout or by one sub-directory per energy. All tests
 * share one temporary directory, made the data root in initTestCase, where touch creates empty
 * files. Dialog choices are fed by calling the panels' slots directly, and results are read from
 * QSignalSpy records, labels and accessors.
 */
#include "imagewriters.h"
#include "io/engtag.h"
#include "io/imgdata.h"
#include "io/referenceimage.h"
#include "panels/i0ofimage.h"
#include "panels/selectafile.h"
#include "panels/selectaimgfile.h"
#include "panels/selectdatadir.h"
#include "panels/selectdatafiles.h"
#include "panels/selectdir.h"
#include "support/configstore.h"
#include "widgets/imgdispwpv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestFilePanels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void multiTimes_data();
    void multiTimes();
    void addOrNew();
    void listStepping();
    void loadDirSortsAndFilters();
    void simpleMode();
    void saveModeCreatesDirectory();
    void imagePanelKeepsImageOnFailure();
    void kwzLayout();
    void seriesOfWholeScanFiles();
    void subDirectoryLayout();
    void subDirectoryEnergy_data();
    void subDirectoryEnergy();
    void steppingAtTheEnds();
    void i0Panel();

private:
    QString touch(const QString &relative);
    QTemporaryDir dir;
};

// Creates any missing parent directories, then an empty file, and returns its path inside the
// temporary directory; aborts the run if the file cannot be opened.
QString TestFilePanels::touch(const QString &relative)
{
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write");
    return path;
}

void TestFilePanels::initTestCase()
{
    QVERIFY(dir.isValid());
    // Panels open their dialogs in the data root, so dialog directories can be compared with this
    // folder.
    setDataRoot(dir.path());
}

void TestFilePanels::multiTimes_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("times");
    QTest::addColumn<int>("copies");
    // With multi-times on, only the first chosen file is repeated the given number of times. No
    // file, or a count that is not a number, gives an empty list.
    QTest::newRow("180 copies of the first")
        << QStringList{"a.img", "b.img", "c.img"} << "180" << 180;
    QTest::newRow("no file") << QStringList{} << "180" << 0;
    QTest::newRow("not a number") << QStringList{"a.img"} << "many" << 0;
}

void TestFilePanels::multiTimes()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, times);
    QFETCH(int, copies);
    SelectDataFiles panel;
    panel.findChild<QCheckBox *>("LoadMultiTimes")->setChecked(true);
    panel.findChild<QLineEdit *>("MultiTimes")->setText(times);
    QSignalSpy selected(&panel, &SelectDataFiles::filesSelected);
    panel.filesChosen(chosen);
    QCOMPARE(selected.count(), 1);
    const QStringList files = selected.at(0).at(0).toStringList();
    QCOMPARE(files.size(), copies);
    if (copies > 0)
        QCOMPARE(files.count("a.img"), copies);
    // The second signal argument, whether the list replaces the old one, is true even for an empty
    // list.
    QVERIFY(selected.at(0).at(1).toBool());
}

void TestFilePanels::addOrNew()
{
    SelectDataFiles panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy selected(&panel, &SelectDataFiles::filesSelected);
    QSignalSpy cleared(&panel, &SelectDataFiles::filesCleared);
    panel.addFileName("old.img");
    QTest::mouseClick(panel.findChild<QRadioButton *>("AddFiles"), Qt::LeftButton);
    // In add mode a choice leaves the panel's own list unchanged, clears nothing, and is signalled
    // as not new.
    QVERIFY(!panel.loadNewFiles());
    panel.filesChosen({"x.img"});
    QCOMPARE(panel.files(), QStringList{"old.img"});
    QCOMPARE(cleared.count(), 0);
    QVERIFY(!selected.last().at(1).toBool());

    // In new mode a choice first clears the list, resetting Count to 0, and then emits the choice
    // flagged as new.
    panel.setLoadNewFiles(true);
    panel.filesChosen({"y.img"});
    QVERIFY(panel.files().isEmpty());
    QCOMPARE(panel.findChild<QLabel *>("Count")->text(), QStringLiteral("0"));
    QCOMPARE(cleared.count(), 1);
    QVERIFY(selected.last().at(1).toBool());
    QCOMPARE(selected.last().at(0).toStringList(), QStringList{"y.img"});

    // The dialog chooses several existing files and opens in the data root.
    QCOMPARE(panel.dialog()->fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(panel.dialog()->directory().absolutePath(), QDir(dir.path()).absolutePath());
    // There are four name filters, and the third covers .nxs files.
    QCOMPARE(panel.dialog()->nameFilters().size(), 4);
    QVERIFY(panel.dialog()->nameFilters().at(2).contains(QStringLiteral("*.nxs")));
}

void TestFilePanels::listStepping()
{
    SelectDataFiles panel;
    auto *list = panel.findChild<QComboBox *>("Selected");
    for (const char *f : {"0.img", "1.img", "2.img"})
        panel.addFileName(QLatin1String(f));
    QCOMPARE(panel.findChild<QLabel *>("Count")->text(), QStringLiteral("3"));
    panel.select(2);
    QCOMPARE(list->currentIndex(), 2);
    // Out-of-range indices -1 and 3 are ignored; next() at the last entry and prev() at the first
    // stay put.
    panel.select(-1);
    panel.select(3);
    QCOMPARE(list->currentIndex(), 2);
    panel.next();
    QCOMPARE(list->currentIndex(), 2);
    panel.select(0);
    panel.prev();
    QCOMPARE(list->currentIndex(), 0);
    panel.next();
    QCOMPARE(list->currentIndex(), 1);

    panel.setExpTime(0.1234567);
    // Exposure time keeps six significant digits: 0.1234567 becomes 0.123457.
    QCOMPARE(panel.expTime(), 0.123457);
}

void TestFilePanels::loadDirSortsAndFilters()
{
    const QString sub = dir.filePath("load");
    touch("load/B-2.img");
    touch("load/a-1.img");
    touch("load/c-3.tif");
    touch("load/d.txt");
    SelectDataFiles panel;
    QSignalSpy selected(&panel, &SelectDataFiles::filesSelected);
    // Only *.img and *.tif match, so d.txt is dropped, and names sort without regard to case: a-1,
    // B-2, c-3.
    panel.loadDir(sub, {"*.img", "*.tif"});
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toStringList(),
             QStringList({sub + "/a-1.img", sub + "/B-2.img", sub + "/c-3.tif"}));
    // The dialog moves to the directory just loaded.
    QCOMPARE(panel.dialog()->directory().absolutePath(), sub);

    QFileInfoList infos{QFileInfo(sub + "/c-3.tif"), QFileInfo(sub + "/a-1.img")};
    // loadFileInfos keeps the order it is given, without sorting.
    panel.loadFileInfos(infos);
    QCOMPARE(selected.last().at(0).toStringList(),
             QStringList({sub + "/c-3.tif", sub + "/a-1.img"}));
}

void TestFilePanels::simpleMode()
{
    SelectDataFiles panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setLoadNewFiles(false);
    // Simple mode hides the add/new, keep-conditions and multi-times controls and turns loading
    // new files back on, undoing the call above.
    panel.setSimpleMode(true);
    for (const char *name :
         {"LoadNewFiles", "AddFiles", "KeepConditions", "LoadMultiTimes", "MultiTimes", "SepLine"})
        QVERIFY2(!panel.findChild<QWidget *>(QLatin1String(name))->isVisible(), name);
    QVERIFY(panel.loadNewFiles());
    panel.setSimpleMode(false);
    QVERIFY(panel.findChild<QWidget *>("MultiTimes")->isVisible());
}

void TestFilePanels::saveModeCreatesDirectory()
{
    SelectAFile panel;
    QSignalSpy chosen(&panel, &SelectAFile::fileSelected);
    QSignalSpy cleared(&panel, &SelectAFile::clear);
    // Mode 1 is save mode, so the dialog accepts a save.
    panel.setMode(1);
    QCOMPARE(panel.dialog()->acceptMode(), QFileDialog::AcceptSave);
    const QString target = dir.filePath("results/deep/run.dat");
    // In save mode the missing directory chain results/deep is created; path is that directory and
    // name drops the extension.
    panel.fileSelected0(target);
    QVERIFY(QFileInfo(dir.filePath("results/deep")).isDir());
    QCOMPARE(panel.path(), dir.filePath("results/deep"));
    QCOMPARE(panel.name(), QStringLiteral("run"));
    QCOMPARE(chosen.count(), 1);

    panel.clear0();
    QVERIFY(panel.path().isEmpty());
    QVERIFY(panel.name().isEmpty());
    QCOMPARE(cleared.count(), 1);

    // In open mode the path is the file itself and nothing is created.
    panel.setMode(0);
    // In open mode name strips every suffix (x.tar.gz gives x), and nothing is created on disk.
    panel.fileSelected0(dir.filePath("nowhere/x.tar.gz"));
    QCOMPARE(panel.path(), dir.filePath("nowhere/x.tar.gz"));
    QCOMPARE(panel.name(), QStringLiteral("x"));
    QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
}

void TestFilePanels::imagePanelKeepsImageOnFailure()
{
    const QString good = dir.filePath("i0.img");
    // A 3 x 2 image holding 1 to 6 row by row, so pixel (2, 1) is 6.
    QVERIFY(writeItex16(good, 3, 2, {1, 2, 3, 4, 5, 6}));
    const QString unreadable = touch("broken.img"); // empty: no known type

    SelectAImgFile panel;
    auto *path = panel.findChild<QLineEdit *>("FilePath");
    panel.fileSelected0(good);
    QVERIFY(panel.image());
    QVERIFY(panel.image()->ready);
    // A green background marks a file read; the failed load below turns it pink.
    QCOMPARE(path->styleSheet(), QStringLiteral("background-color: rgb(211, 255, 241);"));
    QCOMPARE(panel.display()->image.size(), QSize(3, 2));
    // The reference's slot points at the panel's current image.
    QCOMPARE(*panel.reference()->slot(), panel.image());

    const ImgData *before = panel.image();
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Unknown file type : " + unreadable));
    panel.fileSelected0(unreadable);
    // A failed load keeps the previous image in place.
    QCOMPARE(panel.image(), before);
    QCOMPARE(path->styleSheet(), QStringLiteral("background-color: rgb(255, 192, 192);"));

    // Read-out of the pixel under the cursor, 0 outside the image.
    auto *val = panel.display()->findChild<QLineEdit *>("Val");
    // Coordinates truncate to pixel (2, 1), which is 6; x = 3.0 is past the last column of a
    // width-3 image, so 0 is shown.
    panel.noticedNewPos(2.7, 1.2);
    QCOMPARE(val->text().toDouble(), 6.0);
    panel.noticedNewPos(3.0, 0);
    QCOMPARE(val->text().toDouble(), 0.0);

    // Show Img shows and hides the display.
    panel.display()->show();
    panel.findChild<QCheckBox *>("ShowImg")->setChecked(false);
    QVERIFY(!panel.display()->isVisible());

    panel.setExpTime(2);
    panel.clear0();
    QVERIFY(!panel.image());
    // clear0 drops the image and resets exposure time to 0.05.
    QCOMPARE(panel.expTime(), 0.05);
}

void TestFilePanels::kwzLayout()
{
    const QString run = dir.filePath("kwz");
    // Files group into sets by prefix and energy tag: a at 7112eV has two files, a at 7120eV one,
    // and b at 7.13keV one. notes.txt and the directory sub.img join no set.
    for (const char *f : {"a-7112eV-0001.img", "a-7112eV-0002.img", "a-7120eV-0001.img",
                          "b-7.13keV-0001.img", "notes.txt"})
        touch(QStringLiteral("kwz/%1").arg(QLatin1String(f)));
    QDir().mkpath(run + "/sub.img"); // a directory is no file of a set

    SelectDataDir panel;
    QSignalSpy sets(&panel, &SelectDataDir::newSets);
    QSignalSpy files(&panel, &SelectDataDir::selectedFileInfoList);
    QCOMPARE(panel.currentEnergy(), 0.0);
    QVERIFY(panel.currentTag().isEmpty());
    panel.aDirSelected(run);
    QCOMPARE(sets.count(), 1);
    QCOMPARE(sets.at(0).at(0).toInt(), 3);
    QCOMPARE(panel.itemText(0), QStringLiteral("1 : a (7112[eV], 2)"));
    // A prefix equal to the one on the line above is blanked with spaces.
    QCOMPARE(panel.itemText(1), QStringLiteral("2 :   (7120[eV], 1)"));
    QCOMPARE(panel.itemText(2), QStringLiteral("3 : b (7.13[keV], 1)"));
    QCOMPARE(panel.selDir()->dirName(), run);

    panel.setFirstSet(2);
    // 7.13keV converts to 7130 eV, and choosing a set emits its file list once.
    QCOMPARE(panel.currentEnergy(), 7130.0);
    QCOMPARE(panel.currentTag(), QStringLiteral("7.13keV"));
    QCOMPARE(files.count(), 1);
    panel.setFirstSet(0);
    const QFileInfoList first = files.last().at(0).value<QFileInfoList>();
    QCOMPARE(first.size(), 2);
    // A set's files come in numbered order.
    QCOMPARE(first.at(1).fileName(), QStringLiteral("a-7112eV-0002.img"));

    // The KWZ scan reads Pattern as one wildcard, blanks included.
    panel.setPattern("*.img *.txt");
    panel.aDirSelected(run);
    QCOMPARE(panel.count(), 0);
    QSignalSpy none(&panel, &SelectDataDir::noMoreSets);
    // set() with no sets emits noMoreSets and the energy returns to 0.
    panel.set();
    QCOMPARE(none.count(), 1);
    QCOMPARE(panel.currentEnergy(), 0.0);
}

void TestFilePanels::seriesOfWholeScanFiles()
{
    // One HDF5 file per energy (as zorvik-phantom --format hdf5 writes them): each is a data
    // set of its own, named by its energy.
    const QString run = dir.filePath("h5series");
    // Files without a trailing number still form one-file sets each. The underscore in 7112_5eV
    // reads as a decimal point, giving 7112.5 eV.
    for (const char *f : {"sample-7090eV.nxs", "sample-7105eV.nxs", "sample-7112_5eV.nxs"})
        touch(QStringLiteral("h5series/%1").arg(QLatin1String(f)));
    SelectDataDir panel;
    panel.setPattern("*.nxs");
    panel.aDirSelected(run);
    QCOMPARE(panel.count(), 3);
    QCOMPARE(panel.itemText(0), QStringLiteral("1 : sample (7090[eV], 1)"));
    QCOMPARE(panel.itemText(1), QStringLiteral("2 :        (7105[eV], 1)"));
    QCOMPARE(panel.itemText(2), QStringLiteral("3 :        (7112.5[eV], 1)"));
    panel.setFirstSet(2);
    QCOMPARE(panel.currentEnergy(), 7112.5);
    QCOMPARE(panel.currentTag(), QStringLiteral("7112_5eV"));
    // energyTagsOf finds the tag in either naming form, with or without a trailing number.
    QCOMPARE(energyTagsOf({run + "/sample-7105eV.nxs", run + "/a-7112eV-0001.img"}),
             (QStringList{"7105eV", "7112eV"}));
}

void TestFilePanels::subDirectoryLayout()
{
    const QString run = dir.filePath("subs");
    touch("subs/7120eV/p-1.img");
    touch("subs/7112eV/p-1.img");
    touch("subs/file.img");

    SelectDataDir panel;
    panel.setIsKWZStandard(false);
    // The double blank still splits into two patterns, unlike the KWZ scan, which keeps the whole
    // text as one wildcard.
    panel.setPattern("*.img  *.tif");
    QSignalSpy sets(&panel, &SelectDataDir::newSets);
    QSignalSpy selected(&panel, &SelectDataDir::selected);
    // Only sub-directories become sets, sorted by name; file.img at the top level is ignored.
    panel.aDirSelected(run);
    QCOMPARE(sets.last().at(0).toInt(), 2);
    QCOMPARE(panel.itemText(0), QStringLiteral("1 : 7112eV"));
    QCOMPARE(panel.itemText(1), QStringLiteral("2 : 7120eV"));
    panel.setFirstSet(1);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toString(), run + "/7120eV");
    // selected carries the set's directory and the split pattern list.
    QCOMPARE(selected.at(0).at(1).toStringList(), QStringList({"*.img", "*.tif"}));
    QCOMPARE(panel.currentEnergy(), 7120.0);
    QCOMPARE(panel.currentTag(), QStringLiteral("7120eV"));

    // Switching the layout back rescans the same directory as a KWZ run.
    panel.setPattern("*.img");
    // Switching the layout on rescans at once, giving a second newSets signal.
    panel.setIsKWZStandard(true);
    QCOMPARE(sets.count(), 2);
    QCOMPARE(panel.count(), 1); // file.img alone
}

void TestFilePanels::subDirectoryEnergy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("energy"); // eV
    QTest::newRow("eV") << "7112eV" << 7112.0;
    QTest::newRow("keV") << "7.112keV" << 7112.0;
    QTest::newRow("fraction of an eV") << "7112_5eV" << 7112.5;
}

void TestFilePanels::subDirectoryEnergy()
{
    // The energy of a sub-directory data set carries its unit, as in the KWZ layout: it picks
    // the I0 file of the nearest energy.
    QFETCH(QString, name);
    QFETCH(double, energy);
    const QString run = dir.filePath("energies-" + name);
    // Each row gets its own run directory, so sets from earlier rows do not mix in.
    touch(QStringLiteral("energies-%1/%1/p-1.img").arg(name));
    SelectDataDir panel;
    panel.setIsKWZStandard(false);
    panel.aDirSelected(run);
    panel.setFirstSet(0);
    QCOMPARE(panel.currentTag(), name);
    // keV is multiplied by 1000, and an underscore is read as a decimal point.
    QCOMPARE(panel.currentEnergy(), energy);
}

void TestFilePanels::steppingAtTheEnds()
{
    const QString run = dir.filePath("steps");
    for (int e = 0; e < 5; ++e)
        touch(QStringLiteral("steps/s-%1eV-0001.img").arg(7100 + e));
    SelectDataDir panel;
    panel.aDirSelected(run);
    QSignalSpy files(&panel, &SelectDataDir::selectedFileInfoList);
    QSignalSpy none(&panel, &SelectDataDir::noMoreSets);

    panel.setFirstSet(3);
    // setNextSet moves forward only while below its limit. At index 3 with limit 3 it stays and
    // emits noMoreSets.
    panel.setNextSet(3); // at the last index asked for
    QCOMPARE(panel.currentIndex(), 3);
    QCOMPARE(none.count(), 1);
    // With limit 10 it steps to 4 and loads that set, the second file list emitted.
    panel.setNextSet(10);
    QCOMPARE(panel.currentIndex(), 4);
    QCOMPARE(files.count(), 2);
    panel.setNextSet(10); // at the last entry
    QCOMPARE(none.count(), 2);
    QCOMPARE(panel.currentIndex(), 4);

    // At the end, advance returns false and next() also stays on the last entry.
    QVERIFY(!panel.advance());
    panel.next();
    QCOMPARE(panel.currentIndex(), 4);
    panel.setFirstSet(0);
    QVERIFY(panel.advance());
    QCOMPARE(panel.currentIndex(), 1);
    // Three lists in all: from setFirstSet(3), the step to 4 and setFirstSet(0); advance moves the
    // index without loading.
    QCOMPARE(files.count(), 3); // advancing loads nothing
}

void TestFilePanels::i0Panel()
{
    I0ofImage panel;
    panel.setI0Val(2.5);
    // The value comes back as text.
    QCOMPARE(panel.i0Val(), QStringLiteral("2.5"));
    panel.setCalcFromXafs(false);
    QVERIFY(!panel.calcFromXafs());
    panel.setEngPattern("##");
    QCOMPARE(panel.engPattern(), QStringLiteral("##"));
    // The XAFS chooser's path is the chosen file itself, as in open mode, and clear0 empties it.
    panel.xafsFile()->fileSelected0(dir.filePath("scan.dat"));
    QCOMPARE(panel.xafsFile()->path(), dir.filePath("scan.dat"));
    panel.xafsFile()->clear0();
    QVERIFY(panel.xafsFile()->path().isEmpty());
}

QTEST_MAIN(TestFilePanels)
#include "tst_filepanels.moc"
