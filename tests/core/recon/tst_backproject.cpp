/*
 * Tests for the back-projection code: how CalcParams and file positions turn into projection
 * angles, whether the fast, batched, portable and slab kernels add the same values as the
 * reference loop, how many slices a slab may hold, and whether analytic phantoms come back in the
 * right place and at the right level. Filtered is the shared setup for the reconstruction tests.
 * It projects a phantom exactly at the given angles, filters each row through an FftWorkspace and
 * keeps pointers to the filtered rows, which backProject or backProjectRows then add into a
 * ReconGrid that has been reset first. anglesOf and insideCircle turn angles into plain vectors
 * and mark which grid points the kernels may write.
 */
#include "phantom.h"
#include "processing/calcparams.h"
#include "processing/hsgm.h"
#include "recon/backproject.h"
#include "recon/fftworkspace.h"
#include "recon/recongrid.h"
#include "recon/slabproject.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// Lets CalcRegion be a QTest data column, so QFETCH can read regions in the _data functions.
Q_DECLARE_METATYPE(CalcRegion)

namespace {

constexpr double pi = 3.141592653589793;

// The filtered rows of a sinogram made of exact projections of `phantom` at `thetas`, through
// the workspace as the engines use it: n = even part of the width 2h - 1, centre on sample h - 1.
struct Filtered
{
    // Built and filled in the constructor; each entry of rows comes from ws.filtered, one per
    // angle, in the order of thetas.
    FftWorkspace ws;
    std::vector<const double *> rows;

    // With h = 65 the row holds 129 samples at detector offsets -64 .. 64, and
    // sheppLoganMatchesThePhantom expects an n of 128 for that width. Every row is projected at
    // height 0.
    Filtered(const Phantom &phantom, int h, const std::vector<double> &thetas)
    {
        HSgm s;
        // resize takes the width first and the row count second, as s.resize(3, rows) does
        // elsewhere in these tests.
        s.resize(2 * h - 1, int(thetas.size()));
        for (int r = 0; r < s.height; ++r)
            phantom.projectLine(thetas[size_t(r)], 0, -(h - 1), s.width,
                                s.sgm.data() + size_t(r) * s.width);
        // The workspace is built for rows of length n and for s.height rows. It is given the same
        // row count through setNormCount before any row is filtered, as
        // constantSinogramReconstructsToZero also does.
        const int n = evenLength(s.width);
        ws.build(n, s.height);
        ws.setNormCount(s.height);
        for (int r = 0; r < s.height; ++r) {
            ws.filterRow(r, s.sgmRow(r));
            rows.push_back(ws.filtered(r));
        }
    }
};

// Reads ProjectionAngles::at for rows 0 .. rows - 1, giving the plain vector of radians that
// backProjectRows and Filtered take.
std::vector<double> anglesOf(const ProjectionAngles &a, int rows)
{
    std::vector<double> thetas;
    for (int r = 0; r < rows; ++r)
        thetas.push_back(a.at(r));
    return thetas;
}

// Circle of radius n / 2 around (n / 2, n / 2) in grid coordinates. The inequality is strict, so
// points on the circle count as outside. For n = 128, the point (0, 64) gives 4096 < 4096, which
// is false.
bool insideCircle(int x, int z, int n)
{
    const double g = n * 0.5;
    return (x - g) * (x - g) + (z - g) * (z - g) < g * g;
}

} // namespace

// Angles, the back-projection kernels, and reconstructions of analytic phantoms.
class TestBackProject : public QObject
{
    Q_OBJECT

private slots:
    void angles_data();
    void angles();
    void rowAnglesFollowPositions_data();
    void rowAnglesFollowPositions();
    void fastKernelEqualsReference_data();
    void fastKernelEqualsReference();
    void slabEqualsOneSliceToTheBit_data();
    void slabEqualsOneSliceToTheBit();
    void singlePrecisionWithinTheDoubleSlab_data();
    void singlePrecisionWithinTheDoubleSlab();
    void slabSlicesWithinTheMemoryBudget_data();
    void slabSlicesWithinTheMemoryBudget();
    void constantSinogramReconstructsToZero();
    void offCentreDiscLandsInPlace_data();
    void offCentreDiscLandsInPlace();
    void sheppLoganMatchesThePhantom();
};

// Each row gives the settings, the set's image count and a row, with the angle expected for that
// row. With 180 degrees over 1800 images, row 900 lies at 900 x 0.1 = 90 degrees. With a partial
// set from image 450, row 450 also lands at 90 degrees, so the expected values imply that rows
// count from the set's first image. A start outside the set, or a partial set that is off, leaves
// row 900 at 90 degrees. With no images at all, every row reads only the origin.
void TestBackProject::angles_data()
{
    QTest::addColumn<double>("rangeDeg");
    QTest::addColumn<int>("images");
    QTest::addColumn<double>("originDeg");
    QTest::addColumn<bool>("partial");
    QTest::addColumn<int>("startNo");
    QTest::addColumn<int>("setImages");
    QTest::addColumn<int>("row");
    QTest::addColumn<double>("theta");
    // clang-format off
    QTest::newRow("row 900 of 1800 over 180") << 180.0 << 1800 << 0.0  << false << 0   << 1800 << 900 << pi / 2;
    QTest::newRow("row 0 at the origin")      << 180.0 << 1800 << 30.0 << false << 0   << 1800 << 0   << pi / 6;
    QTest::newRow("360 degrees")              << 360.0 << 720  << 0.0  << false << 0   << 720  << 180 << pi / 2;
    QTest::newRow("partial set from 450")     << 180.0 << 1800 << 0.0  << true  << 450 << 1800 << 450 << pi / 2;
    QTest::newRow("start ignored when off")   << 180.0 << 1800 << 0.0  << false << 450 << 1800 << 900 << pi / 2;
    QTest::newRow("start outside the set")    << 180.0 << 1800 << 0.0  << true  << 1800 << 1800 << 900 << pi / 2;
    QTest::newRow("no image count given")     << 180.0 << 0    << 0.0  << false << 0   << 1800 << 900 << pi / 2;
    QTest::newRow("no images at all")         << 180.0 << 0    << 45.0 << false << 0   << 0    << 7   << pi / 4;
    // clang-format on
}

void TestBackProject::angles()
{
    QFETCH(double, rangeDeg);
    QFETCH(int, images);
    QFETCH(double, originDeg);
    QFETCH(bool, partial);
    QFETCH(int, startNo);
    QFETCH(int, setImages);
    QFETCH(int, row);
    QFETCH(double, theta);
    CalcParams p;
    p.dataSetRangeDeg = rangeDeg;
    p.dataSetImages = images;
    p.angleOriginDeg = originDeg;
    p.usePartialDataSet = partial;
    // Kept at 900 in every row, so only the start and the switch decide whether the partial set
    // moves the angles.
    p.dataSetUsingImages = 900;
    p.dataSetStartImageNo = startNo;
    // The second argument is the set's own image count; the "no image count given" row expects it
    // to be used when dataSetImages is 0.
    const double got = projectionAngles(p, setImages).at(row);
    QVERIFY2(std::abs(got - theta) < 1e-12, qPrintable(QString::number(got, 'g', 17)));
}

// With 10 files over 180 degrees each file position is 18 degrees apart. Positions are indices
// into the whole file list, so the start of a partial set is not added again: position 7 gives
// 126, not (3 + 7) x 18.
void TestBackProject::rowAnglesFollowPositions_data()
{
    QTest::addColumn<QList<int>>("positions"); // of the rows' files among 10 over 180 degrees
    QTest::addColumn<int>("start"); // of a partial set (0: none)
    QTest::addColumn<double>("originDeg");
    QTest::addColumn<QList<double>>("degrees");
    // clang-format off
    QTest::newRow("no gap")           << QList<int>{0, 1, 2, 3} << 0 << 0.0  << QList<double>{0, 18, 36, 54};
    QTest::newRow("gap after row 1")  << QList<int>{0, 1, 5, 6} << 0 << 0.0  << QList<double>{0, 18, 90, 108};
    QTest::newRow("with an origin")   << QList<int>{0, 1, 5, 6} << 0 << 30.0 << QList<double>{30, 48, 120, 138};
    QTest::newRow("partial, its first file refused")
                                      << QList<int>{4, 5, 7}    << 3 << 0.0  << QList<double>{72, 90, 126};
    // clang-format on
}

void TestBackProject::rowAnglesFollowPositions()
{
    // The angle of a row comes from the position of its file, so rows after a refused file
    // keep theirs instead of moving up into its place.
    QFETCH(QList<int>, positions);
    QFETCH(int, start);
    QFETCH(double, originDeg);
    QFETCH(QList<double>, degrees);
    // dataSetRangeDeg keeps its default; the expected 18 degrees per file require it to be 180.
    CalcParams p;
    p.dataSetImages = 10;
    p.angleOriginDeg = originDeg;
    p.usePartialDataSet = start > 0;
    p.dataSetStartImageNo = start;
    p.dataSetUsingImages = 5;
    HSgm s;
    // The width of 3 plays no part; only height and positions feed ofRows.
    s.resize(3, int(positions.size()));
    s.positions.assign(positions.begin(), positions.end());
    const ProjectionAngles a = projectionAngles(p, 10);
    const std::vector<double> thetas = a.ofRows(s);
    QCOMPARE(thetas.size(), size_t(positions.size()));
    for (size_t r = 0; r < thetas.size(); ++r)
        QVERIFY2(std::abs(thetas[r] - degrees[r] / 180 * pi) < 1e-12,
                 qPrintable(QStringLiteral("row %1: %2").arg(r).arg(thetas[r] * 180 / pi)));

    // Rows that follow each other from the first position without a gap get exactly the
    // angles they always had.
    if (positions.front() == start && positions.back() - start == positions.size() - 1) {
        // Of the rows above, only "no gap" meets this condition: every other row either starts off
        // its start or has a gap.
        for (size_t r = 0; r < thetas.size(); ++r)
            QCOMPARE(thetas[r], a.at(int(r)));
    }
}

// The regions start at negative or fractional points, run far past the grid, are infinite, or are
// one column wide. Each of these is compared against the reference loop, so any limiting of a
// region to the grid must match it.
void TestBackProject::fastKernelEqualsReference_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("rows"); // more than one batch of the fast kernel, and a remainder
    QTest::addColumn<CalcRegion>("region");
    const double inf = std::numeric_limits<double>::infinity();
    // clang-format off
    QTest::newRow("whole grid")        << 128 << 13 << CalcRegion{0, 0, 128, 128};
    QTest::newRow("negative corner")   << 128 << 13 << CalcRegion{-20.5, -7, 40, 33.2};
    QTest::newRow("fractional part")   << 128 << 9  << CalcRegion{10.5, 20.7, 90.2, 100.9};
    QTest::newRow("beyond the grid")   << 128 << 5  << CalcRegion{-1e300, 60, 1e300, 2047};
    QTest::newRow("infinite")          << 128 << 3  << CalcRegion{-inf, -inf, inf, inf};
    QTest::newRow("one column")        << 128 << 8  << CalcRegion{64, 0, 65, 128};
    QTest::newRow("odd grid")          << 127 << 11 << CalcRegion{0, 0, 127, 127};
    QTest::newRow("small grid")        << 2   << 4  << CalcRegion{0, 0, 2, 2};
    QTest::newRow("several groups")    << 64  << 70 << CalcRegion{0, 0, 64, 64};
    // clang-format on
}

void TestBackProject::fastKernelEqualsReference()
{
    QFETCH(int, n);
    QFETCH(int, rows);
    QFETCH(CalcRegion, region);
    // The seed depends on n and rows, so each data row draws the same values in every run. Samples
    // lie in [-1, 1) and angles in [-pi/3, 5pi/3).
    QRandomGenerator random(n * 1000 + rows);
    std::vector<std::vector<double>> data(static_cast<size_t>(rows),
                                          std::vector<double>(static_cast<size_t>(n)));
    std::vector<const double *> filtered;
    std::vector<double> thetas;
    for (auto &row : data) {
        for (double &v : row)
            v = random.bounded(2.0) - 1.0;
        filtered.push_back(row.data());
        thetas.push_back(random.bounded(2 * pi) - pi / 3);
    }
    // Angles on the axes make positions fall exactly on samples and on the last interval.
    thetas[0] = 0;
    if (rows > 2)
        thetas[2] = pi / 2;

    // The reference loop, the fast kernel one row at a time, all rows at once, and the
    // portable code that processors without AVX2 run.
    ReconGrid reference, single, batched, portable;
    for (ReconGrid *g : {&reference, &single, &batched, &portable})
        g->reset(n);
    for (int r = 0; r < rows; ++r) {
        backProjectReference(reference, filtered[size_t(r)], thetas[size_t(r)], region);
        backProject(single, filtered[size_t(r)], thetas[size_t(r)], region);
    }
    // All rows go in one call, so the batching and its remainder are checked. The next call forces
    // the portable code on any processor.
    backProjectRows(batched, filtered, thetas, region);
    backProjectRows(portable, filtered, thetas, region, BackProjectKernel::Portable);

    double largest = 0;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            largest = std::max(largest, std::abs(reference.at(x, z)));
    // Relative to the largest reference value, so a different summation order passes whatever the
    // scale. If the reference were all zero, the tolerance would be 0 and any nonzero fast value
    // would fail.
    const double tolerance = 1e-9 * largest;
    int touched = 0;
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const double ref = reference.at(x, z);
            touched += ref != 0;
            for (const ReconGrid *fast : {&single, &batched, &portable}) {
                // The exact-zero check runs once per fast grid, so the reference is checked three
                // times here. The same is true of the tolerance check below.
                if (!insideCircle(x, z, n)) {
                    // The corner and everything on or outside the circle stay exactly 0.
                    QCOMPARE(fast->at(x, z), 0.0);
                    QCOMPARE(ref, 0.0);
                    continue;
                }
                QVERIFY2(std::abs(fast->at(x, z) - ref) <= tolerance,
                         qPrintable(QStringLiteral("(%1, %2): %3 against %4")
                                        .arg(x)
                                        .arg(z)
                                        .arg(fast->at(x, z), 0, 'g', 17)
                                        .arg(ref, 0, 'g', 17)));
            }
        }
    }
    // Grids of 8 or more points must have at least one nonzero reference value, so an all-zero
    // reference cannot pass the comparison trivially.
    QVERIFY(n < 8 || touched > 0);

    // A region turned the wrong way round, or not a number, adds nothing.
    for (const CalcRegion &empty : {CalcRegion{80, 10, 10, 90}, CalcRegion{10, 90, 80, 10},
                                    CalcRegion{qQNaN(), 0, 128, 128}}) {
        ReconGrid g;
        g.reset(n);
        backProjectRows(g, filtered, thetas, empty);
        backProjectReference(g, filtered[0], thetas[0], empty);
        double minV, maxV;
        g.valueRange(minV, maxV);
        QCOMPARE(minV, 0.0);
        QCOMPARE(maxV, 0.0);
    }
}

// Slice counts below, at and above the slab width are checked, including 19 slices for two slabs
// and a remainder. A grid of 200 goes past one tile, and the empty region has its x bounds
// reversed.
void TestBackProject::slabEqualsOneSliceToTheBit_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("slices");
    QTest::addColumn<CalcRegion>("region");
    // clang-format off
    QTest::newRow("one full slab")      << 96  << 13 << 8  << CalcRegion{0, 0, 96, 96};
    QTest::newRow("partial slab")       << 96  << 7  << 3  << CalcRegion{0, 0, 96, 96};
    QTest::newRow("two slabs and some") << 64  << 9  << 19 << CalcRegion{0, 0, 64, 64};
    QTest::newRow("odd region")         << 101 << 11 << 5  << CalcRegion{-3.5, 17.2, 70.7, 1e300};
    QTest::newRow("one column")         << 80  << 6  << 4  << CalcRegion{40, 0, 41, 80};
    QTest::newRow("several groups")     << 70  << 75 << 9  << CalcRegion{5, 3, 66, 69};
    QTest::newRow("beyond one tile")    << 200 << 5  << 2  << CalcRegion{0, 0, 200, 200};
    QTest::newRow("small grid")         << 2   << 4  << 5  << CalcRegion{0, 0, 2, 2};
    QTest::newRow("empty region")       << 64  << 4  << 4  << CalcRegion{50, 0, 10, 64};
    // clang-format on
}

void TestBackProject::slabEqualsOneSliceToTheBit()
{
    QFETCH(int, n);
    QFETCH(int, rows);
    QFETCH(int, slices);
    QFETCH(CalcRegion, region);
    QRandomGenerator random(n * 7919 + rows * 31 + slices);
    std::vector<double> thetas;
    for (int r = 0; r < rows; ++r)
        thetas.push_back(random.bounded(2 * pi) - pi / 3);
    // Positions exactly on samples and in the last interval, and an angle that adds nothing.
    thetas[0] = 0;
    if (rows > 2)
        thetas[2] = pi / 2;
    if (rows > 3)
        thetas[3] = qQNaN();
    // Each slice gets its own random rows. Each span in slabRows is taken only after all of that
    // slice's pointers have been pushed, since a later push_back could move the vector it views.
    std::vector<std::vector<std::vector<double>>> data(static_cast<size_t>(slices));
    std::vector<std::vector<const double *>> rowPointers(static_cast<size_t>(slices));
    std::vector<std::span<const double *const>> slabRows;
    for (int j = 0; j < slices; ++j) {
        data[size_t(j)].assign(size_t(rows), std::vector<double>(size_t(n)));
        for (auto &row : data[size_t(j)]) {
            for (double &v : row)
                v = random.bounded(2.0) - 1.0;
            rowPointers[size_t(j)].push_back(row.data());
        }
        slabRows.push_back(rowPointers[size_t(j)]);
    }
    // Grids that already hold something, as a slice being added to does.
    std::vector<ReconGrid> start(static_cast<size_t>(slices));
    for (ReconGrid &g : start) {
        g.reset(n);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                g.row(z)[x] = random.bounded(1.0);
    }
    // Compares raw bytes row by row, so NaNs with equal bits count as equal and +0 and -0 count as
    // different. Only the n values of each row are compared.
    auto sameBits = [n](const ReconGrid &a, const ReconGrid &b) {
        for (int z = 0; z < n; ++z)
            if (std::memcmp(a.row(z), b.row(z), sizeof(double) * size_t(n)) != 0)
                return false;
        return true;
    };

    // Each kernel is checked against itself one slice at a time, not against the other kernels;
    // the slab must give the same bits as backProjectRows with that kernel.
    for (const BackProjectKernel kernel :
         {BackProjectKernel::Fastest, BackProjectKernel::Avx2, BackProjectKernel::Portable}) {
        // A copy of the starting grids for each kernel, so every pass starts from the same values.
        std::vector<ReconGrid> slab = start;
        std::vector<ReconGrid *> grids;
        for (ReconGrid &g : slab)
            grids.push_back(&g);
        backProjectSlab(grids, slabRows, thetas, region, kernel);
        for (int j = 0; j < slices; ++j) {
            ReconGrid one = start[size_t(j)];
            backProjectRows(one, rowPointers[size_t(j)], thetas, region, kernel);
            QVERIFY2(sameBits(slab[size_t(j)], one),
                     qPrintable(QStringLiteral("slice %1 of %2, slab width %3")
                                    .arg(j)
                                    .arg(slices)
                                    .arg(slabWidth(kernel))));
        }
    }

    // A slice of another size than the first is left alone.
    ReconGrid first = start.front(), other;
    other.reset(n + 2);
    ReconGrid *mixed[] = {&first, &other};
    // Two grids and two spans of rows, where the second grid is two points larger than its rows
    // expect. Only that grid is checked, and it must still be all zero.
    backProjectSlab(mixed, std::span(slabRows).first(std::min(slices, 2)), thetas, region);
    double minV, maxV;
    other.valueRange(minV, maxV);
    QCOMPARE(minV, 0.0);
    QCOMPARE(maxV, 0.0);
}

void TestBackProject::singlePrecisionWithinTheDoubleSlab_data()
{
    QTest::addColumn<int>("h"); // half-width of the sinogram rows
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("slices");
    QTest::addColumn<int>("padding"); // FilterPadding
    QTest::addColumn<CalcRegion>("region");
    // clang-format off
    QTest::newRow("one slice")             << 129 << 360 << 1  << 0 << CalcRegion{0, 0, 256, 256};
    QTest::newRow("a wide vector and some") << 129 << 360 << 19 << 0 << CalcRegion{0, 0, 256, 256};
    // The padding value is cast to FilterPadding; this row also uses a region offset from the
    // origin.
    QTest::newRow("padded, a region")      << 201 << 500 << 5  << 2 << CalcRegion{30, 50.5, 300, 390};
    // clang-format on
}

void TestBackProject::singlePrecisionWithinTheDoubleSlab()
{
    // Head phantoms of slightly different sizes, filtered in double precision and in single
    // precision (real-to-complex transforms of float rows) and added by the double and the
    // float slab kernels: every point of every slice within 1e-5 of the slice's value range.
    QFETCH(int, h);
    QFETCH(int, rows);
    QFETCH(int, slices);
    QFETCH(int, padding);
    QFETCH(CalcRegion, region);
    CalcParams p;
    p.dataSetImages = rows;
    // Angles from CalcParams with only the image count set, as the engines compute them.
    const std::vector<double> thetas = anglesOf(projectionAngles(p, rows), rows);
    const int n = evenLength(2 * h - 1);
    FftWorkspace ws;
    // Built with no rows of its own. filterRowTo writes each filtered row into a buffer the caller
    // supplies, in double or in float, so both precisions come from the same sinogram row.
    QVERIFY(ws.build(n, 0, {FilterPadding(padding), FilterWindow::RamLak}));
    ws.setNormCount(rows);
    std::vector<std::vector<double>> doubleValues{size_t(slices)};
    std::vector<std::vector<float>> floatValues{size_t(slices)};
    std::vector<std::vector<const double *>> doubleRows{size_t(slices)};
    std::vector<std::vector<const float *>> floatRows{size_t(slices)};
    for (int j = 0; j < slices; ++j) {
        // The radius shrinks by one per slice, so no two slices of a slab are equal.
        const Phantom head = Phantom::sheppLogan(h * 0.8 - j, 0.02);
        HSgm s;
        s.resize(2 * h - 1, rows);
        for (int r = 0; r < rows; ++r)
            head.projectLine(thetas[size_t(r)], 0, -(h - 1), s.width,
                             s.sgm.data() + size_t(r) * s.width);
        // Filtered rows are stored with a stride of n, the filtered length, not the sinogram width
        // 2h - 1.
        doubleValues[size_t(j)].resize(size_t(rows) * size_t(n));
        floatValues[size_t(j)].resize(size_t(rows) * size_t(n));
        for (int r = 0; r < rows; ++r) {
            double *d = doubleValues[size_t(j)].data() + size_t(r) * size_t(n);
            float *f = floatValues[size_t(j)].data() + size_t(r) * size_t(n);
            ws.filterRowTo(s.sgmRow(r), d);
            ws.filterRowTo(s.sgmRow(r), f);
            doubleRows[size_t(j)].push_back(d);
            floatRows[size_t(j)].push_back(f);
        }
    }
    std::vector<std::span<const double *const>> doubleSpans(doubleRows.begin(), doubleRows.end());
    std::vector<std::span<const float *const>> floatSpans(floatRows.begin(), floatRows.end());
    std::vector<ReconGrid> reference{size_t(slices)};
    std::vector<ReconGrid *> referenceGrids;
    for (ReconGrid &g : reference) {
        g.reset(n);
        referenceGrids.push_back(&g);
    }
    // The reference is the double-precision slab with the default kernel. Each float kernel below
    // is measured against it.
    backProjectSlab(referenceGrids, doubleSpans, thetas, region);
    for (const BackProjectKernel kernel :
         {BackProjectKernel::Fastest, BackProjectKernel::Avx2, BackProjectKernel::Portable}) {
        std::vector<ReconGrid> single{size_t(slices)};
        std::vector<ReconGrid *> grids;
        for (ReconGrid &g : single) {
            g.reset(n);
            grids.push_back(&g);
        }
        backProjectSlab(grids, floatSpans, thetas, region, kernel);
        for (int j = 0; j < slices; ++j) {
            double minV, maxV;
            reference[size_t(j)].valueRange(minV, maxV);
            double worst = 0;
            for (int z = 0; z < n; ++z)
                for (int x = 0; x < n; ++x)
                    worst = std::max(
                        worst,
                        std::abs(single[size_t(j)].at(x, z) - reference[size_t(j)].at(x, z)));
            // A slice with a range this small would make the relative bound below almost
            // meaningless.
            QVERIFY(maxV - minV > 0.01);
            QVERIFY2(worst <= 1e-5 * (maxV - minV),
                     qPrintable(QStringLiteral("slice %1, width %2: %3 of the range")
                                    .arg(j)
                                    .arg(slabWidthFloat(kernel))
                                    .arg(worst / (maxV - minV))));
        }
    }
}

// Per worker, the expected counts are budget / workers / bytes per slice, rounded down and capped
// at the slab width. At 800 MB, 8e8 / 2 / 96.3e6 = 4.15 gives 4, and one worker at 300 MB gives
// 3.11, so 3. The huge grid needs 4.77 GB per slice against 3 GB per worker and still expects 1,
// as does a budget of 0.
void TestBackProject::slabSlicesWithinTheMemoryBudget_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("workers");
    QTest::addColumn<double>("budget");
    QTest::addColumn<int>("slices");
    // Per slice 2 n^2 + rows n doubles: 2044 x 1800 is 96.3 MB.
    const int width = slabWidth();
    // clang-format off
    QTest::newRow("beamline slices, 6 GB")   << 2044 << 1800 << 2 << 6e9   << width;
    QTest::newRow("beamline slices, 800 MB") << 2044 << 1800 << 2 << 8e8   << std::min(width, 4);
    QTest::newRow("one worker, 300 MB")      << 2044 << 1800 << 1 << 3e8   << std::min(width, 3);
    QTest::newRow("huge grid")               << 16384 << 3600 << 2 << 6e9  << 1;
    QTest::newRow("no budget")               << 64   << 10   << 2 << 0.0   << 1;
    QTest::newRow("no workers said")         << 64   << 10   << 0 << 6e9   << width;
    // clang-format on
}

void TestBackProject::slabSlicesWithinTheMemoryBudget()
{
    QFETCH(int, n);
    QFETCH(int, rows);
    QFETCH(int, workers);
    QFETCH(double, budget);
    QFETCH(int, slices);
    QCOMPARE(slabSlices(n, rows, workers, budget), slices);
    // With the Portable kernel, the same case expects at most 4 slices.
    QCOMPARE(slabSlices(n, rows, workers, budget, BackProjectKernel::Portable),
             std::min(slices, 4));
}

void TestBackProject::constantSinogramReconstructsToZero()
{
    // Every row constant (each its own level): the ramp filter removes it entirely.
    const int h = 65, rows = 36;
    HSgm s;
    s.resize(2 * h - 1, rows);
    for (int r = 0; r < rows; ++r)
        std::fill_n(s.sgm.data() + size_t(r) * s.width, s.width, 0.5 + r);
    FftWorkspace ws;
    QVERIFY(ws.build(evenLength(s.width), rows));
    ws.setNormCount(rows);
    ReconGrid grid;
    grid.reset(ws.n());
    for (int r = 0; r < rows; ++r) {
        ws.filterRow(r, s.sgmRow(r));
        backProject(grid, ws.filtered(r), r * pi / rows, {0, 0, 128, 128});
    }
    double minV, maxV;
    grid.valueRange(minV, maxV);
    // The check is absolute, since an exact reconstruction of a constant would be zero everywhere.
    QVERIFY(std::abs(minV) < 1e-12 && std::abs(maxV) < 1e-12);
}

void TestBackProject::offCentreDiscLandsInPlace_data()
{
    QTest::addColumn<double>("rangeDeg");
    QTest::addColumn<int>("images");
    QTest::addColumn<double>("originDeg");
    QTest::addColumn<int>("start"); // partial set from this image (0: off)
    // clang-format off
    QTest::newRow("180 degrees")            << 180.0 << 180 << 0.0  << 0;
    QTest::newRow("360 degrees")            << 360.0 << 360 << 0.0  << 0;
    QTest::newRow("origin at 70 degrees")   << 180.0 << 180 << 70.0 << 0;
    QTest::newRow("partial set from 45")    << 360.0 << 360 << 0.0  << 45;
    // clang-format on
}

// Projections are made at the angles where the images were taken, computed here independently.
// They are reconstructed at the angles projectionAngles returns, so any disagreement between the
// two shifts or smears the disc.
void TestBackProject::offCentreDiscLandsInPlace()
{
    QFETCH(double, rangeDeg);
    QFETCH(int, images);
    QFETCH(double, originDeg);
    QFETCH(int, start);
    // A disc of radius 9 at (24, -15) from the centre, in a set whose image k was taken at
    // origin + k * range / images; the partial set uses the images from `start` on.
    const double mu = 0.05, x0 = 24, z0 = -15;
    Phantom disc;
    // The disc is a single ellipse with equal radii of 9, centred at (x0, z0) and holding density
    // mu. The other fields are 0.
    disc.ellipses.push_back({mu, 9, 9, x0, z0, 0, 0, 0, 0});
    CalcParams p;
    p.dataSetRangeDeg = rangeDeg;
    p.dataSetImages = images;
    p.angleOriginDeg = originDeg;
    p.usePartialDataSet = start > 0;
    p.dataSetStartImageNo = start;
    p.dataSetUsingImages = images / 2;
    // A partial set uses images / 2 rows starting at image start; otherwise every image is used.
    const int rows = start > 0 ? images / 2 : images;
    std::vector<double> measured;
    for (int k = start; k < start + rows; ++k)
        measured.push_back((originDeg + k * rangeDeg / images) / 180 * pi);
    // A width of 129 gives a grid of 128, which matches the loops below.
    const Filtered f(disc, 65, measured);

    ReconGrid grid;
    grid.reset(f.ws.n());
    backProjectRows(grid, f.rows, anglesOf(projectionAngles(p, images), rows), {0, 0, 128, 128});

    // The weighted centroid of the values above half the disc value lies on the disc centre,
    // and the middle of the disc reads 2 mu above the level around it.
    const double g = 64;
    double sum = 0, sx = 0, sz = 0;
    for (int z = 0; z < 128; ++z) {
        for (int x = 0; x < 128; ++x) {
            const double v = grid.at(x, z);
            // The disc reads about 2 mu, so mu is half its value and the threshold keeps the disc
            // while dropping the background and the ripples.
            if (v > mu) {
                sum += v;
                sx += v * (x - g);
                sz += v * (z - g);
            }
        }
    }
    QVERIFY(sum > 0);
    QVERIFY2(std::abs(sx / sum - x0) < 0.25 && std::abs(sz / sum - z0) < 0.25,
             qPrintable(QStringLiteral("centroid (%1, %2)").arg(sx / sum).arg(sz / sum)));
    // The disc middle is point (88, 49), and its mirror through the centre is (40, 79), which lies
    // outside the disc.
    const double inside = grid.at(int(g + x0), int(g + z0));
    const double around = grid.at(int(g - x0), int(g - z0)); // the mirror point: empty
    // The disc must stand 2 mu above the empty level, within 5 percent of 2 mu.
    QVERIFY2(std::abs(inside - around - 2 * mu) < 0.05 * 2 * mu,
             qPrintable(QStringLiteral("disc %1, around %2").arg(inside).arg(around)));
}

void TestBackProject::sheppLoganMatchesThePhantom()
{
    // The head phantom of radius 56 in a 128-pixel grid, from 256 exact projections over 180
    // degrees. The grid holds about 2 mu; the unpadded filter leaves a small constant offset,
    // which is fitted out before the RMS error is taken over the inscribed circle.
    const double mu = 0.02;
    const Phantom head = Phantom::sheppLogan(56, mu);
    const int rows = 256;
    CalcParams p;
    p.dataSetImages = rows;
    const ProjectionAngles a = projectionAngles(p, rows);
    const std::vector<double> thetas = anglesOf(a, rows);
    // A width of 129 gives n = 128, which the next lines check.
    const Filtered f(head, 65, thetas);
    const int n = f.ws.n();
    QCOMPARE(n, 128);
    ReconGrid grid;
    grid.reset(n);
    backProjectRows(grid, f.rows, thetas, {0, 0, double(n), double(n)});

    const double g = n * 0.5;
    double offset = 0;
    int count = 0;
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            if (insideCircle(x, z, n)) {
                // Grid point (x, z) lies at (x - g, z - g) from the phantom centre. The mean
                // difference over the circle is the constant offset that is later subtracted.
                offset += grid.at(x, z) - 2 * head.density(x - g, z - g);
                ++count;
            }
        }
    }
    offset /= count;
    double squares = 0;
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            if (insideCircle(x, z, n)) {
                const double d = grid.at(x, z) - offset - 2 * head.density(x - g, z - g);
                squares += d * d;
            }
        }
    }
    const double rms = std::sqrt(squares / count);
    qInfo("Shepp-Logan 128 x 128, 256 projections: offset %.3g mu, RMS error %.3g mu", offset / mu,
          rms / mu);
    // Measured: offset -0.137 mu, RMS 0.128 mu (6.4 % of the 2 mu scale), mostly at the
    // edges of the skull.
    QVERIFY2(offset < 0 && offset > -0.25 * mu, qPrintable(QString::number(offset / mu)));
    QVERIFY2(rms < 0.15 * mu, qPrintable(QString::number(rms / mu)));
}

QTEST_MAIN(TestBackProject)
#include "tst_backproject.moc"
