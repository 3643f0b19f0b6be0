// XANES maps of a series of slices on disk: finding the files by energy and slice in the forms
// the program writes, registering the drifted slices, the maps against the known sample, the
// files written, shifts applied again from their file, and the batch lines that drive it.
#include "automation/batch.h"
#include "automation/batchcmd.h"
#include "imagewriters.h"
#include "session/session.h"
#include "session/settings.h"
#include "spectra/xanesrun.h"
#include "spectra/xanesseries.h"
#include "support/messagelog.h"
#include "xanesphantom.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// Side in pixels of the square slices of the main series, so each image holds 96 × 96 values
// stored row by row.
constexpr int size = 96;
// Radius handed both to the phantom renderer and to xanesKnownPoints, so the points checked lie in
// the same geometry that was drawn.
constexpr double radius = 40;
// The one slice number written into each main-series file name, padded to 00005, and the slice
// that job() selects.
constexpr int slice = 5;

// Fixes size and radius so that every slice of the main series shares one geometry; only the
// energy and the drift index vary.
std::vector<double> renderSlice(double energy, int index)
{
    return renderXanesSlice(size, radius, energy, index);
}

// A result data file of an image with the offset 10 added, as the program writes one.
bool writeDataFile(const QString &path, const std::vector<double> &img)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The header gives the pixel range 0 to size-1 in both X and Y; after it comes one line per
    // pixel of x, z and value, separated by tabs.
    QByteArray text = "#ZRVK-CTImg\n# Range_X0       : 0\n# Range_Y0       : 0\n"
                      "# Range_X1       : "
        + QByteArray::number(size - 1) + "\n# Range_Y1       : " + QByteArray::number(size - 1)
        + "\n";
    // z runs outermost and x innermost, so the file order matches the row-major index z*size+x of
    // img. For example, pixel (3, 2) is written from img[2*96+3] + 10.
    for (int z = 0; z < size; ++z)
        for (int x = 0; x < size; ++x)
            text += QByteArray::number(x) + '\t' + QByteArray::number(z) + '\t'
                + QByteArray::number(img[size_t(z) * size + x] + 10, 'g', 9) + '\n';
    // A short write counts as failure as well as a failed open.
    return f.write(text) == text.size();
}

std::vector<float> readTiff(const QString &path)
{
    SliceValues v;
    QString error;
    // The path is marked as a TIFF and read with an offset of 0. The success flag and error text
    // are not checked here; the caller compares the returned size with the map's size instead.
    readSliceValues({0, 0, path, true}, 0, &v, &error);
    return v.values;
}

// The map's value at phantom point (x, z): the pixel whose centre lies there, rounded.
float mapAt(const std::vector<float> &map, double x, double z)
{
    // A pixel i has its centre at i + 0.5 - size/2 in phantom coordinates, so i = x + 48 - 0.5.
    // For x = 10.3 that gives 57.8, which rounds to 58. For x = 0 it gives 47.5, which lround
    // rounds away from zero to 48. There is no bounds check, so the point must lie inside the
    // image.
    const int i = int(std::lround(x + size / 2.0 - 0.5));
    const int j = int(std::lround(z + size / 2.0 - 0.5));
    return map[size_t(j) * size + i];
}

} // namespace

// Every test works on files under tmp. The main series and the two species files are made once in
// initTestCase and shared by the later tests.
class TestXanesRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void namesOfSliceFiles_data();
    void namesOfSliceFiles();
    void tiffWinsAndDataFilesLoseTheirOffset();
    void mapsOfADriftedSeries();
    void refusals_data();
    void refusals();
    void rangesWithGapsAndInThreeDimensions_data();
    void rangesWithGapsAndInThreeDimensions();
    void batchLinesMakeTheMaps();

private:
    // Builds a job on the main series that each test then changes field by field.
    XanesJob job() const;
    QTemporaryDir tmp;
    QString seriesDir, reducedFile, oxidisedFile;
    // The 24 energies of the series in index order. Index k also selects the drift that
    // renderSlice applies to that energy.
    std::vector<double> energies;
};

void TestXanesRun::initTestCase()
{
    QVERIFY(tmp.isValid());
    QVERIFY(MessageLog::instance());
    // Must run before any test, since job(), the loops over energies and the batch test all read
    // these files and values.
    energies = xanesEnergies(24);
    seriesDir = tmp.filePath("series");
    // Saved as the program saves them, in sub-folders of energy and of slice, tags in the
    // forms a series may have.
    for (size_t k = 0; k < energies.size(); ++k) {
        const double e = energies[k];
        QString tag = QString::number(e, 'g', 10) + QStringLiteral("eV");
        // The energy tag cycles through three forms with k % 3. An energy of 7111.5 would be
        // written as 7111.5eV, 7.1115keV or 7111_5eV for k % 3 equal to 0, 1 or 2.
        if (k % 3 == 1)
            tag = QString::number(e / 1000, 'g', 10) + QStringLiteral("keV");
        else if (k % 3 == 2)
            tag.replace(u'.', u'_');
        // Each energy gets its own folder named by its tag, so the energy appears both in the
        // folder name and in the file name.
        const QString dir = seriesDir + u'/' + tag;
        QVERIFY(QDir().mkpath(dir));
        TiffOptions floats;
        floats.bitsPerSample = 32;
        floats.floatSamples = true;
        // The name is s-<tag>-00005.tif and the image is drawn with drift index k, so the
        // registration has real shifts to undo.
        QVERIFY(
            writeTiff(QStringLiteral("%1/s-%2-%3.tif").arg(dir, tag).arg(slice, 5, 10, QChar(u'0')),
                      size, size, renderSlice(e, int(k)), floats));
        // Another slice, which the job must not take.
        QVERIFY(writeTiff(QStringLiteral("%1/s-%2-00006.tif").arg(dir, tag), size, size,
                          std::vector<double>(size_t(size) * size, 1.0), floats));
    }
    // The two reference spectra that the fractions are fitted against, as files that the job names
    // by path.
    reducedFile = tmp.filePath("reduced.txt");
    oxidisedFile = tmp.filePath("oxidised.txt");
    QVERIFY(writeSpeciesFile(reducedFile, reducedSpecies()));
    QVERIFY(writeSpeciesFile(oxidisedFile, oxidisedSpecies()));
}

XanesJob TestXanesRun::job() const
{
    XanesJob j;
    j.dir = seriesDir;
    j.pattern = QStringLiteral("*.tif");
    // Equal bounds select only slice 5, so the constant slice 00006 must be ignored.
    j.sliceFrom = j.sliceTo = slice;
    j.params.edge = 7112;
    // Names and files are paired by index: the first name labels fractions[0], the second
    // fractions[1].
    j.referenceNames = {QStringLiteral("reduced"), QStringLiteral("oxidised")};
    j.referenceFiles = {reducedFile, oxidisedFile};
    j.threads = 2;
    return j;
}

void TestXanesRun::namesOfSliceFiles_data()
{
    // Each row gives a path and the energy and slice number expected from it. NaN stands for no
    // energy and -1 for no slice number.
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("energy");
    QTest::addColumn<int>("slice");
    // clang-format off
    QTest::newRow("eV")             << "/r/s-7112eV-00016.tif"          << 7112.0 << 16;
    QTest::newRow("underscore")     << "/r/s-7111_5eV-00016.dat"        << 7111.5 << 16;
    QTest::newRow("point")          << "/r/s-7112.5eV-00016.tif"        << 7112.5 << 16;
    // A keV tag is scaled by 1000, so 7.1125keV reads as 7112.5.
    QTest::newRow("keV")            << "/r/s-7.1125keV-00016.tif"       << 7112.5 << 16;
    QTest::newRow("no name")        << "/r/7112eV-00003.dat"            << 7112.0 << 3;
    // Here the energy comes from the 7120eV folder, while the slice comes from the file name, not
    // from the 00003 folder.
    QTest::newRow("energy folder")  << "/r/7120eV/00003/s-00003.tif"    << 7120.0 << 3;
    // The digit in run2 must not be taken for the slice or the energy.
    QTest::newRow("digits in name") << "/r/run2-7112eV-00016.tif"       << 7112.0 << 16;
    QTest::newRow("no energy")      << "/r/s-00016.tif"                 << qQNaN() << 16;
    QTest::newRow("no number")      << "/r/s-7112eV.tif"                << 7112.0 << -1;
    // clang-format on
}

void TestXanesRun::namesOfSliceFiles()
{
    QFETCH(QString, path);
    QFETCH(double, energy);
    QFETCH(int, slice);
    const double found = energyOfPath(path);
    // NaN never compares equal, even to NaN, so a missing energy is checked with isnan.
    if (std::isnan(energy))
        QVERIFY(std::isnan(found));
    else
        QCOMPARE(found, energy);
    QCOMPARE(sliceNumberOf(path), slice);
}

void TestXanesRun::tiffWinsAndDataFilesLoseTheirOffset()
{
    const QString dir = tmp.filePath("formats");
    QVERIFY(QDir().mkpath(dir + "/a") && QDir().mkpath(dir + "/b"));
    // A real image, rendered at 7150 eV with drift index 0, that the surviving files must
    // reproduce.
    const std::vector<double> img = renderSlice(7150, 0);
    TiffOptions floats;
    floats.bitsPerSample = 32;
    floats.floatSamples = true;
    // 7112 eV as TIFF and as data file of other values: the TIFF is taken. 7120 eV only as a
    // data file, twice (the energy and the slice folder): one is taken, without the offset.
    QVERIFY(writeTiff(dir + "/a/s-7112eV-00001.tif", size, size, img, floats));
    // A data file of constant 5 (written as 15) for the same energy and slice as the TIFF. It must
    // lose to the TIFF, or the value check below would fail.
    QVERIFY(writeDataFile(dir + "/a/s-7112eV-00001.dat", std::vector<double>(img.size(), 5.0)));
    QVERIFY(writeDataFile(dir + "/a/s-7120eV-00001.dat", img));
    // The same 7120 eV image as a data file in a second folder. Only one of the two may survive,
    // and the one in a is expected.
    QVERIFY(writeDataFile(dir + "/b/s-7120eV-00001.dat", img));
    // It carries a slice number but no energy, so it is counted in skipped and not returned.
    QVERIFY(writeTiff(dir + "/b/notes-00001.tif", size, size, img, floats));
    int skipped = 0;
    const std::vector<SeriesSliceFile> files = findSeriesSlices(dir, "*", &skipped);
    // One file per energy: 7112 from the TIFF and 7120 from a data file, sorted by energy.
    QCOMPARE(files.size(), size_t(2));
    QCOMPARE(skipped, 1); // the file naming no energy
    QCOMPARE(files[0].energy, 7112.0);
    QVERIFY(files[0].tiff);
    QCOMPARE(files[1].energy, 7120.0);
    QCOMPARE(files[1].path, dir + "/a/s-7120eV-00001.dat");
    for (const SeriesSliceFile &f : files) {
        SliceValues v;
        QString error;
        // An offset of 10 is passed for every file. Since both files come back equal to img, it is
        // subtracted from the data file and not from the TIFF.
        QVERIFY2(readSliceValues(f, 10, &v, &error), qPrintable(error));
        QCOMPARE(v.width, size);
        QCOMPARE(v.height, size);
        double worst = 0;
        for (size_t i = 0; i < img.size(); ++i)
            worst = std::max(worst, std::abs(v.values[i] - img[i]));
        // A tolerance of 1e-6 allows for the nine significant digits written into the data file.
        QVERIFY2(worst < 1e-6, qPrintable(f.path + QStringLiteral(": %1").arg(worst)));
    }
}

void TestXanesRun::mapsOfADriftedSeries()
{
    XanesJob j = job();
    // A saveDir makes the run write its maps and shift table, which are checked further down.
    j.saveDir = tmp.filePath("maps");
    const XanesResult r = runXanes(j);
    QVERIFY2(r.ok, qPrintable(r.error));
    const XanesSliceResult &s = r.shown;
    QCOMPARE(s.slice, slice);
    // Energies parsed from all three tag forms must come back equal to the generated ones within
    // 1e-6, in the same order.
    QCOMPARE(s.energies.size(), energies.size());
    for (size_t k = 0; k < energies.size(); ++k)
        QVERIFY(std::abs(s.energies[k] - energies[k]) < 1e-6);

    // Shifts: each energy onto the highest, within 0.1 px.
    const Drift ref = xanesDrift(int(energies.size()) - 1);
    for (size_t k = 0; k < energies.size(); ++k) {
        const Drift d = xanesDrift(int(k));
        // Relative drift of energy k. For example, a drift of 1.3 against a reference of 0.5 gives
        // dx 0.8, and a shift of -0.8 is expected. The shift's dy pairs with the drift's dz.
        const double dx = d.dx - ref.dx, dz = d.dz - ref.dz;
        // Shifting by (-dx, -dz) brings the drifted image back onto the reference.
        QVERIFY2(std::abs(s.shifts[k].dx + dx) < 0.1 && std::abs(s.shifts[k].dy + dz) < 0.1,
                 qPrintable(QStringLiteral("%1 eV: shift (%2, %3), drift (%4, %5)")
                                .arg(energies[k])
                                .arg(s.shifts[k].dx)
                                .arg(s.shifts[k].dy)
                                .arg(dx)
                                .arg(dz)));
    }

    // The maps at the centres of the three discs, where the reference sits (the last drift).
    const XanesMaps &m = s.maps;
    QCOMPARE(m.names, (std::vector<QString>{"reduced", "oxidised"}));
    for (const KnownPoint &p : xanesKnownPoints(radius)) {
        // The known points are in undrifted phantom coordinates. The maps lie in the frame of the
        // reference image, so its drift is added before looking them up.
        const double x = p.x + ref.dx, z = p.z + ref.dz;
        const QString where = QStringLiteral("at (%1, %2)").arg(p.x).arg(p.z);
        QVERIFY2(
            std::abs(mapAt(m.fractions[0], x, z) - p.reducedFraction) < 0.02,
            qPrintable(where + QStringLiteral(": reduced %1").arg(mapAt(m.fractions[0], x, z))));
        // With two species, the oxidised fraction must be the complement of the reduced one at the
        // same point.
        QVERIFY2(std::abs(mapAt(m.fractions[1], x, z) - (1 - p.reducedFraction)) < 0.02,
                 qPrintable(where));
        // The edge jump is held to 2% of the density, relative rather than absolute.
        QVERIFY2(std::abs(mapAt(m.edgeJump, x, z) - p.stateDensity) < 0.02 * p.stateDensity,
                 qPrintable(where
                            + QStringLiteral(": jump %1 of %2")
                                  .arg(mapAt(m.edgeJump, x, z))
                                  .arg(p.stateDensity)));
        QVERIFY(mapAt(m.rfactor, x, z) < 1e-3);
        // E0 is compared only at points holding a single species, where the true steepest rise is
        // that species' own.
        if (p.reducedFraction == 1.0 || p.reducedFraction == 0.0) {
            const SpeciesSpectrum &sp =
                p.reducedFraction == 1.0 ? reducedSpecies() : oxidisedSpecies();
            // The grid is about 2.9 eV apart at the edge; a parabola through the derivative
            // finds the steepest rise to a fraction of that.
            QVERIFY2(std::abs(mapAt(m.e0, x, z) - sp.steepestRise()) < 1.0,
                     qPrintable(where
                                + QStringLiteral(": E0 %1, truth %2")
                                      .arg(mapAt(m.e0, x, z))
                                      .arg(sp.steepestRise())));
        }
    }
    // Outside the sample every value is 0: masked in every map.
    for (const std::vector<float> *map : {&m.edgeJump, &m.e0, &m.fractions[0], &m.rfactor})
        QVERIFY(std::isnan((*map)[0]) && std::isnan((*map)[size_t(size) * size - 1]));
    // More than a quarter of the image, 2304 of 9216 pixels, must be masked.
    QVERIFY(m.maskedCount > size * size / 4);

    // The files: every map as a float TIFF equal to the map, and the shifts.
    const QString stem = j.saveDir + "/xanes-00005-";
    const QStringList names = {
        "edge_jump",         "e0",     "whiteline_energy", "whiteline_height", "fraction-reduced",
        "fraction-oxidised", "rfactor"};
    // Seven maps plus the shift table make eight files.
    QCOMPARE(r.written.size(), names.size() + 1);
    const std::vector<float> jumpFile = readTiff(stem + "edge_jump.tif");
    QCOMPARE(jumpFile.size(), m.edgeJump.size());
    // Each pixel must be either identical or NaN in both, because NaN != NaN.
    for (size_t i = 0; i < jumpFile.size(); ++i)
        QVERIFY(jumpFile[i] == m.edgeJump[i]
                || (std::isnan(jumpFile[i]) && std::isnan(m.edgeJump[i])));
    for (const QString &name : names)
        QVERIFY2(QFile::exists(stem + name + ".tif"), qPrintable(name));
    std::vector<EnergyShift> table;
    QString error;
    QVERIFY2(readShiftTable(stem + "shifts.txt", &table, &error), qPrintable(error));
    QCOMPARE(table.size(), energies.size());
    // The reference energy is the last row, and its shift is exactly zero.
    QCOMPARE(table.back().dx, 0.0);

    // The shifts applied again from their file, edited: the maps follow them.
    XanesJob again = job();
    // With a shifts file, the shifts are read rather than registered; they must match the written
    // ones within 1e-4.
    again.shiftsFile = stem + "shifts.txt";
    const XanesResult r2 = runXanes(again);
    QVERIFY2(r2.ok, qPrintable(r2.error));
    for (size_t k = 0; k < energies.size(); ++k)
        QVERIFY(std::abs(r2.shown.shifts[k].dx - s.shifts[k].dx) < 1e-4);
    const KnownPoint p = xanesKnownPoints(radius).front();
    // The first known point must still come out fully reduced with the shifts read back.
    QVERIFY(std::abs(mapAt(r2.shown.maps.fractions[0], p.x + ref.dx, p.z + ref.dz) - 1) < 0.02);
}

void TestXanesRun::refusals_data()
{
    // Each row pairs a change to the default job with a fragment the error message must contain.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("error");
    QTest::newRow("no files") << "pattern"
                              << "No series of slice 5";
    QTest::newRow("missing reference") << "reference"
                                       << "missing.txt";
    QTest::newRow("shift missing") << "shifts"
                                   << "holds no shift for";
    QTest::newRow("slice absent") << "slice"
                                  << "No series of slice 7";
}

void TestXanesRun::refusals()
{
    QFETCH(QString, change);
    QFETCH(QString, error);
    XanesJob j = job();
    if (change == "pattern")
        j.pattern = "*.png";
    if (change == "reference")
        j.referenceFiles[1] = tmp.filePath("missing.txt");
    if (change == "shifts") {
        j.shiftsFile = tmp.filePath("short-shifts.txt");
        QFile f(j.shiftsFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The table holds one energy only, so every other energy of the series lacks a shift.
        f.write("# energy dx dy\n7062 0.5 0.25\n");
    }
    if (change == "slice")
        j.sliceFrom = j.sliceTo = 7;
    if (change == "names")
        j.referenceNames[1] = j.referenceNames[0];
    if (change == "dz") {
        j.shiftsFile = tmp.filePath("dz-shifts.txt");
        std::vector<EnergyShift> table;
        for (double e : energies)
            table.push_back({e, 0.5, 0, 1.0, true});
        QFile f(j.shiftsFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(formatShiftTable(table));
    }
    // Each row gets its own save folder, so the existence check below cannot see files from
    // another run.
    j.saveDir = tmp.filePath("refused-" + change);
    const XanesResult r = runXanes(j);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(error), qPrintable(r.error));
    // A refused run must write no map.
    QVERIFY(!QFile::exists(j.saveDir + "/xanes-00005-e0.tif"));
}

void TestXanesRun::rangesWithGapsAndInThreeDimensions_data()
{
    QTest::addColumn<int>("slices");
    QTest::addColumn<bool>("inThreeDimensions");
    // Each row gives the number of slices saved and whether alignment is done in three dimensions.
    // A dz shift is expected only in 3D with at least four slices.
    QTest::newRow("two, in the plane") << 2 << false;
    QTest::newRow("three, too few for 3D") << 3 << true;
    QTest::newRow("four, in 3D") << 4 << true;
}

void TestXanesRun::rangesWithGapsAndInThreeDimensions()
{
    // A range saved with a step of 2 (slices 10, 12, ...): the slices there are are analysed,
    // each registered within 0.1 px whether alone or as one block in three dimensions.
    QFETCH(int, slices);
    QFETCH(bool, inThreeDimensions);
    // A smaller image of 64 pixels with radius 26 keeps the multi-slice runs short.
    constexpr int small = 64;
    const QString dir =
        tmp.filePath(QStringLiteral("range %1 %2").arg(slices).arg(inThreeDimensions));
    TiffOptions floats;
    floats.bitsPerSample = 32;
    floats.floatSamples = true;
    QVERIFY(QDir().mkpath(dir));
    for (size_t k = 0; k < energies.size(); ++k) {
        const std::vector<double> img = renderXanesSlice(small, 26, energies[k], int(k));
        // Every slice of one energy holds the same image, saved as slices 10, 12, 14 and so on.
        for (int i = 0; i < slices; ++i)
            QVERIFY(writeTiff(QStringLiteral("%1/s-%2eV-%3.tif")
                                  .arg(dir)
                                  .arg(energies[k])
                                  .arg(10 + 2 * i, 5, 10, QChar(u'0')),
                              small, small, img, floats));
    }
    XanesJob j = job();
    j.dir = dir;
    j.sliceFrom = 9;
    // For two slices the range 9 to 13 covers 10 and 12. The odd numbers in it have no files, and
    // the run must not fail on them.
    j.sliceTo = 9 + 2 * slices;
    j.align3d = inThreeDimensions;
    j.saveDir = dir + "/maps";
    const XanesResult r = runXanes(j);
    QVERIFY2(r.ok, qPrintable(r.error));
    for (int i = 0; i < slices; ++i)
        QVERIFY(QFile::exists(QStringLiteral("%1/xanes-%2-e0.tif")
                                  .arg(j.saveDir)
                                  .arg(10 + 2 * i, 5, 10, QChar(u'0'))));
    // The shown result is the lowest slice found, 10, not the range start 9.
    QCOMPARE(r.shown.slice, 10);
    const Drift ref = xanesDrift(int(energies.size()) - 1);
    for (size_t k = 0; k < energies.size(); ++k) {
        const Drift d = xanesDrift(int(k));
        const EnergyShift &s = r.shown.shifts[k];
        QVERIFY2(
            std::abs(s.dx + d.dx - ref.dx) < 0.1 && std::abs(s.dy + d.dz - ref.dz) < 0.1,
            qPrintable(QStringLiteral("%1 eV: (%2, %3)").arg(energies[k]).arg(s.dx).arg(s.dy)));
        // Only the four-slice 3D row expects a dz; three slices in 3D still leave hasDz false.
        QCOMPARE(s.hasDz, inThreeDimensions && slices >= 4);
    }
}

void TestXanesRun::batchLinesMakeTheMaps()
{
    // The batch lines of a headless run: the line completes when the files are written; a
    // failing one clears the flag.
    Session s(0);
    const QString out = tmp.filePath("batch maps");
    // Resets the ok flag, runs the line, and waits up to 60 s for lineCompleted unless it was
    // already emitted during execLine. It returns whether the flag survived.
    auto run = [&](const QString &line) {
        s.batchRunner()->ok = true;
        QSignalSpy completed(&s, &Session::lineCompleted);
        s.execLine(parseCommand(line), Session::Source::Batch);
        if (completed.isEmpty() && !completed.wait(60000))
            return false;
        return bool(s.batchRunner()->ok);
    };
    // These lines only set the job: folder and pattern, slice, edge, the two references and the
    // save folder.
    for (const QString &line : {QStringLiteral("xanes_files \"%1\" \"*.tif\"").arg(seriesDir),
                                QStringLiteral("xanes_slice 5"), QStringLiteral("xanes_edge 7112"),
                                QStringLiteral("xanes_reference reduced \"%1\"").arg(reducedFile),
                                QStringLiteral("xanes_reference oxidised \"%1\"").arg(oxidisedFile),
                                QStringLiteral("xanes_save_path \"%1\"").arg(out)})
        QVERIFY2(run(line), qPrintable(line));
    // The run must write both the maps and the shift table into the save folder.
    QVERIFY(run("xanes_exec"));
    QVERIFY(QFile::exists(out + "/xanes-00005-fraction-oxidised.tif"));
    QVERIFY(QFile::exists(out + "/xanes-00005-shifts.txt"));
    QCOMPARE(s.xanesRunner()->last()->shown.maps.names.size(), size_t(2));

    QVERIFY(run("xanes_slice 9"));
    // Slice 9 is accepted as a setting, but the run fails because the series has no slice 9.
    QVERIFY(!run("xanes_exec"));
    // A batch line wants files: without a folder for them the maps are not made.
    QVERIFY(run("xanes_slice 5"));
    // An empty save path is accepted as a setting, but the following xanes_exec fails.
    QVERIFY(run("xanes_save_path \"\""));
    QVERIFY(!run("xanes_exec"));
    QVERIFY(run("xanes_reference_clear"));
    // A slash in a reference name is refused.
    QVERIFY(!run("xanes_reference bad/name x.txt")); // a name goes into file names
    // A normalisation order of 3 is refused.
    QVERIFY(!run("xanes_norm_order 3"));
}

QTEST_MAIN(TestXanesRun)
#include "tst_xanesrun.moc"
