/*
 * Checks how an energy is read from file names and how those energies group files, then checks the
 * I0 of an XAFS scan file. A name's tag is the field that carries the energy, and its base is what
 * comes before it. The tag's number and unit give an energy in eV. energiesOfASelection checks
 * that each distinct energy of a list of paths comes out once, and fileSetMembership that a
 * CtFileSet groups files by base and tag. The XAFS tests write small scan files and check which
 * lines become points, the I0 per unit of counting time, and the interpolation between points.
 */
#include "io/ctfileset.h"
#include "io/engtag.h"
#include "io/xafsscan.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

class TestEngTag : public QObject
{
    Q_OBJECT

private slots:
    void energyFromNames_data();
    void energyFromNames();
    void energiesOfASelection_data();
    void energiesOfASelection();
    void fileSetMembership();
    void xafsScan();
    void xafsScanRefusals();
};

void TestEngTag::energyFromNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("energy");
    // clang-format off
    QTest::newRow("eV")            << "a-7112eV-0001.img"     << "7112eV"    << "a"      << "eV"  << 7112.0;
    // An underscore stands for the decimal point: 7112_5eV reads as 7112.5 eV.
    QTest::newRow("fraction")      << "s-7112_5eV-01.img"     << "7112_5eV"  << "s"      << "eV"  << 7112.5;
    // keV is scaled by 1000, so 7.112 keV gives 7112 eV; the next row shows the unit is matched in
    // any case.
    QTest::newRow("keV")           << "s-7.112keV-01.img"     << "7.112keV"  << "s"      << "keV" << 7112.0;
    QTest::newRow("KEV any case")  << "s-7.2KEV-01.img"       << "7.2KEV"    << "s"      << "KEV" << 7200.0;
    // The base keeps every dash before the tag, so my-run-9000eV-0003 has the base my-run.
    QTest::newRow("more dashes")   << "my-run-9000eV-0003.img" << "9000eV"   << "my-run" << "eV"  << 9000.0;
    // With one dash, or with none, the base and the tag are both the field that holds the energy.
    QTest::newRow("one dash")      << "7112eV-0001.img"       << "7112eV"    << "7112eV" << "eV"  << 7112.0;
    QTest::newRow("no dash")       << "7112eV"                << "7112eV"    << "7112eV" << "eV"  << 7112.0;
    // A tag without digits becomes its own unit and gives energy 0, which marks a name with no
    // energy.
    QTest::newRow("no digits")     << "dark-image-a.img"      << "image"     << "dark"   << "image" << 0.0;
    // The unit eV is still found, but a tag that does not begin with a digit gives 0.
    QTest::newRow("letter first")  << "E7120eV"               << "E7120eV"   << "E7120eV" << "eV" << 0.0;
    // clang-format on
}

void TestEngTag::energyFromNames()
{
    QFETCH(QString, name);
    QFETCH(QString, tag);
    QFETCH(QString, base);
    QFETCH(QString, unit);
    QFETCH(double, energy);
    QCOMPARE(engTagOf(name), tag);
    QCOMPARE(baseNameOf(name), base);
    QCOMPARE(engUnitOf(tag), unit);
    QCOMPARE(engOf(tag), energy);
}

void TestEngTag::energiesOfASelection_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("tags");
    // clang-format off
    QTest::newRow("one energy")     << QStringList{"/d/a-7112eV-0001.img", "/d/a-7112eV-0002.img"}
                                    << QStringList{"7112eV"};
    // Tags come out once each, in the order they first appear.
    QTest::newRow("two energies")   << QStringList{"/d/a-7112eV-0001.img", "/d/a-7120eV-0001.img",
                                                   "/d/a-7112eV-0002.img"}
                                    << QStringList{"7112eV", "7120eV"};
    // 7.112keV is the same 7112 eV as the first file, so only the first spelling is listed.
    QTest::newRow("same in keV")    << QStringList{"/d/a-7112eV-1.img", "/d/a-7.112keV-2.img"}
                                    << QStringList{"7112eV"};
    // Numbered files without an energy, and energies only in the directory, carry none.
    QTest::newRow("plain numbers")  << QStringList{"/d/proj0001.tif", "/d/proj-0002.tif",
                                                   "/d/s-ab-0003.tif"}
                                    << QStringList{};
    // Only the file name is read: the energies in the directory names are not seen, and 0001.tif
    // carries no tag.
    QTest::newRow("directory only") << QStringList{"/d/s-7112eV-x/0001.tif",
                                                   "/d/s-7120eV-x/0001.tif"}
                                    << QStringList{};
    // clang-format on
}

void TestEngTag::energiesOfASelection()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, tags);
    QCOMPARE(energyTagsOf(paths), tags);
}

void TestEngTag::fileSetMembership()
{
    CtFileSet set;
    // start makes this file the first member: the key is base and tag joined by a dash, with
    // engValue 7112 and engFactor 1 for an eV tag.
    set.start(QFileInfo("/d/a-7112eV-0001.img"));
    QCOMPARE(set.key, QStringLiteral("a-7112eV"));
    QCOMPARE(set.engValue, 7112.0);
    QCOMPARE(set.engFactor, 1.0);
    // Membership goes by key alone, so a file in another directory with the same key belongs.
    QVERIFY(set.belongs(QFileInfo("/other/a-7112eV-0002.img")));
    QVERIFY(!set.belongs(QFileInfo("/d/a-7112EV-0002.img"))); // case matters
    QVERIFY(!set.belongs(QFileInfo("/d/a-7120eV-0001.img")));
    set.append(QFileInfo("/d/a-7112eV-0002.img"));
    QCOMPARE(set.fileInfos.size(), 2);
    // Starting again drops the earlier members, and a keV tag sets engFactor to 1000.
    set.start(QFileInfo("/d/b-7.2keV-1.img"));
    QCOMPARE(set.fileInfos.size(), 1);
    QCOMPARE(set.engFactor, 1000.0);
}

// hc in eV times ångström, so energyOf gives eV for a spacing d in ångström.
static const double hc = 12398.424360387684;

// Bragg's relation E = hc / (2 d sin θ), with θ given in degrees; the scan's energies are compared
// against these values.
static double energyOf(double thetaDeg, double d = 3.13553)
{
    return hc / (2 * std::sin(thetaDeg / 180 * 3.1415926535) * d);
}

void TestEngTag::xafsScan()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("scan.dat");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Column 4 is the I0 (the last field reading 1 on the Mode line); lines before "Offset" and
    // lines too short to hold the column are not data.
    f.write("  9809 XAFS scan\n"
            "Mode         0     1     0     1     2\n"
            "Offset       0     0     0     0     0\n"
            "  1  16.20  2.0   5   1000  9\n"
            "  2  16.10  2.0   5   1200  9\n"
            "  3  16.00  \n"
            "  4  15.90  4.0   5   2800  9\n");
    f.close();

    XafsScan scan;
    // With no points, i0At returns 1.
    QCOMPARE(scan.i0At(7000), 1.0); // no points yet
    QVERIFY(scan.read(path));
    QVERIFY(scan.loaded);
    QCOMPARE(scan.energies.size(), 3);
    QCOMPARE(scan.i0s, QList<double>({500, 600, 700}));
    const double e0 = energyOf(16.2), e1 = energyOf(16.1), e2 = energyOf(15.9);
    QCOMPARE(scan.energies.at(0), e0);
    QCOMPARE(scan.energies.at(2), e2);

    QCOMPARE(scan.i0At((e0 + e1) / 2), 550.0); // between two points
    // Past either end the nearest segment is extended: 700 + (700 − 600) = 800 one step beyond the
    // last point, and 500 − (600 − 500) = 400 one step before the first.
    QVERIFY(std::abs(scan.i0At(e2 + (e2 - e1)) - 800.0) < 1e-6); // beyond the last
    QVERIFY(std::abs(scan.i0At(e0 - (e1 - e0)) - 400.0) < 1e-6); // before the first
}

void TestEngTag::xafsScanRefusals()
{
    QTemporaryDir dir;
    XafsScan scan;
    const QString missing = dir.filePath("missing.dat");
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Can't open : " + missing));
    QVERIFY(!scan.read(missing));

    const QString one = dir.filePath("one.dat");
    QFile f(one);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Here the Mode line puts I0 under the 1000. The counting times are 2.0, then 0.
    f.write("Mode 0 0 0 1\nOffset\n1 16.2 2.0 5 1000\n1 16.1 0 5 1000\n");
    f.close();
    // A failed read keeps nothing it had read: loaded is false, there are no energies, and i0At
    // falls back to 1.
    QVERIFY(!scan.read(one)); // the second point has no counting time
    QVERIFY(!scan.loaded);
    QVERIFY(scan.energies.isEmpty());
    QCOMPARE(scan.i0At(7000), 1.0);

    // Two points at one energy give their mean.
    scan.energies = {7000, 7000};
    // energies and i0s are public and are set directly to put two points at one energy.
    scan.i0s = {10, 20};
    QCOMPARE(scan.i0At(7100), 15.0);
}

QTEST_GUILESS_MAIN(TestEngTag)
#include "tst_engtag.moc"
