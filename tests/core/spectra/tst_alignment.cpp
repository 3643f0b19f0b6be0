/*
 * Checks image registration by rendering one analytic sample at two known centres, then requiring
 * estimateShift or estimateShift3D to recover the offset between them and applyShift or
 * applyShift3D to carry the moving image back onto the reference. sampleAt evaluates the blobs of
 * sample2D or sample3D at any point. render samples them on a pixel grid over a background circle
 * that stays fixed, and interiorError compares two renderings inside a radius. The last three
 * slots write and read the shift table of a series through formatShiftTable and readShiftTable,
 * including the errors the reader reports.
 */
#include "spectra/alignment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A sample inside a reconstructed slice, evaluated analytically at any centre so that sub-pixel
// shifts are exact: blobs are Gaussians or ellipses with a smooth (erfc) rim, both close to band
// limited on the pixel grid.
struct Blob
{
    double x, y, z; // offset from the sample's centre, px
    double a, b, c; // semi-axes (sigmas for a Gaussian), px
    double angle; // in the x-y plane, degrees
    // Weight of the blob: a Gaussian adds value times exp(-r²/2), which is the full value at its
    // centre; an ellipse adds half of value on its rim and almost all of it well inside.
    double value;
    // Chooses the Gaussian fall-off over the erfc rim in sampleAt.
    bool gaussian;
};

// Five blobs: a large elliptical body with inclusions lying inside it. Every z offset is 0 and
// every c is 1, which play no part because render treats a single slice as planar. The static
// vector lives for the whole run, so the returned reference stays valid.
const std::vector<Blob> &sample2D()
{
    static const std::vector<Blob> blobs = {
        {0, 0, 0, 38, 34, 1, 10, 0.3, false}, // the sample's body
        {12, -8, 0, 4, 2.5, 1, 0, 0.8, true}, // inclusions
        {-15, 10, 0, 10, 6, 1, 30, -0.2, false}, {5, 20, 0, 2, 2, 1, 0, 1.0, true},
        {-20, -14, 0, 5, 3, 1, -50, 0.5, false},
    };
    return blobs;
}

// Four blobs with depth: here c and z are used, because the 3D test renders 40 slices and sampleAt
// then scales the z offset by c.
const std::vector<Blob> &sample3D()
{
    static const std::vector<Blob> blobs = {
        {0, 0, 0, 16, 12, 5, 20, 0.4, false},
        {5, -4, 1, 3, 2, 1.5, 0, 1.0, true},
        {-6, 5, -2, 2, 3, 2, 0, -0.5, true},
        {-3, -6, 2, 4, 2.5, 1.8, -40, 0.6, false},
    };
    return blobs;
}

constexpr double pi = 3.14159265358979323846;
// Rms width in px of the erfc rim of the elliptical blobs, measured along their shortest
// semi-axis.
constexpr double edgeWidth = 1.5;

// Sums every blob at the point (x, y, z) relative to the sample's centre. The offset is rotated by
// the blob's angle and divided by its semi-axes, so r2 is 1 on the blob's boundary. At the centre
// of the body of sample2D (a 38, b 34), distance is -34 px and erfc(-34 / 2.12) is 2 to double
// precision, which adds the full 0.3. On its rim the body adds 0.15.
double sampleAt(const std::vector<Blob> &blobs, double x, double y, double z, bool planar)
{
    double sum = 0;
    for (const Blob &b : blobs) {
        const double t = b.angle * pi / 180;
        const double px = x - b.x, py = y - b.y, pz = z - b.z;
        const double u = (px * std::cos(t) + py * std::sin(t)) / b.a;
        const double v = (-px * std::sin(t) + py * std::cos(t)) / b.b;
        // A planar sample is a prism along z: w is 0 and c is ignored, so a single slice shows the
        // full cross-section of each blob.
        const double w = planar ? 0.0 : pz / b.c;
        const double r2 = u * u + v * v + w * w;
        if (b.gaussian) {
            sum += b.value * std::exp(-0.5 * r2);
        } else {
            // The excess of sqrt(r2) over 1 is turned into pixels with the shortest semi-axis. The
            // rim is therefore edgeWidth wide along that axis and wider along the longer axes, by
            // the ratio of the longer axis to the shortest.
            const double shortest = planar ? std::min(b.a, b.b) : std::min({b.a, b.b, b.c});
            const double distance = (std::sqrt(r2) - 1) * shortest;
            sum += b.value * 0.5 * std::erfc(distance / (edgeWidth * std::sqrt(2.0)));
        }
    }
    return sum;
}

// Slice background: a constant inside the reconstruction circle and another outside, with a
// sharp edge, the same in every slice whatever the sample does.
struct Background
{
    // Added to every pixel inside and outside the circle; the default zeros leave the sample
    // alone.
    double inside = 0, outside = 0;
};

// Samples the sample centred at pixel coordinates (cx, cy, cz) over a block stored slice by slice,
// then row by row, with x fastest. A depth of 1 selects the planar case. Rendering with the centre
// moved by (dx, dy, dz) gives the sample exactly moved by that amount, at any sub-pixel offset.
std::vector<float> render(const std::vector<Blob> &blobs, int width, int height, int depth,
                          double cx, double cy, double cz, Background bg = {})
{
    std::vector<float> image(size_t(width) * height * depth);
    // Centre of the pixel grid: for a width of 256 it is 127.5, midway between pixels 127 and 128.
    const double ox = width / 2.0 - 0.5, oy = height / 2.0 - 0.5;
    // For a 256 × 256 slice the circle has radius 127 and stays one pixel inside the edges; for
    // 241 × 200 the radius is 99.
    const double radius = std::min(width, height) / 2.0 - 1;
    for (int z = 0; z < depth; ++z)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Whether a pixel is inside depends on the grid alone and not on cx, cy or cz, so
                // the background edge stays put while the sample moves.
                const bool in = (x - ox) * (x - ox) + (y - oy) * (y - oy) < radius * radius;
                const double value = sampleAt(blobs, x - cx, y - cy, z - cz, depth == 1);
                image[(size_t(z) * height + y) * width + x] =
                    float(value + (in ? bg.inside : bg.outside));
            }
    return image;
}

// Largest difference between a and b at points within `radius` of the image centre (all of the
// slices), and whether any of those is not finite.
double interiorError(const std::vector<float> &a, const std::vector<float> &b, int width,
                     int height, double radius)
{
    double worst = 0;
    // The number of slices comes from the size of a; b is read at the same indices and must be at
    // least as large.
    const int depth = int(a.size() / (size_t(width) * height));
    for (int z = 0; z < depth; ++z)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double dx = x - width / 2.0, dy = y - height / 2.0;
                if (dx * dx + dy * dy > radius * radius)
                    continue;
                const size_t i = (size_t(z) * height + y) * width + x;
                const double d = std::abs(double(a[i]) - double(b[i]));
                // A NaN or infinity in either image inside the radius fails any tolerance at once,
                // so callers pick a radius that keeps clear of pixels that have no source.
                if (!std::isfinite(d))
                    return std::numeric_limits<double>::infinity();
                worst = std::max(worst, d);
            }
    return worst;
}

// Text for failure messages: the shift found and its peak.
QString shiftText(const ImageShift &s)
{
    return QStringLiteral("(%1, %2, %3) peak %4").arg(s.dx).arg(s.dy).arg(s.dz).arg(s.peak);
}

} // namespace

// Registration of the slices of the energies of a series onto a reference slice.
class TestAlignment : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls each slot once per row added by its _data slot, and QFETCH reads that row's
    // columns by name.
    void registersShiftedSlices_data();
    void registersShiftedSlices();
    void offsetAndCircleDoNotPinTheShiftAtZero_data();
    void offsetAndCircleDoNotPinTheShiftAtZero();
    void nanSamplesAreIgnored();
    void registersBlocksInThreeDimensions_data();
    void registersBlocksInThreeDimensions();
    void degenerateImagesGiveNoShift_data();
    void degenerateImagesGiveNoShift();
    void shiftedImageMatchesTheAnalyticOne_data();
    void shiftedImageMatchesTheAnalyticOne();
    void shiftOfALineAndBadSizes();
    void shiftTableRoundTrip();
    void shiftTableReadsCommentsAndBlankLines();
    void shiftTableRefusesGarbage_data();
    void shiftTableRefusesGarbage();
};

void TestAlignment::registersShiftedSlices_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    // clang-format off
    QTest::newRow("none")                 << 256 << 256 <<   0.0  <<   0.0;
    // Sub-pixel, half-pixel, integer and mixed shifts, reaching 20 px on either axis.
    QTest::newRow("sub-pixel")            << 256 << 256 <<   0.3  <<  -0.7;
    QTest::newRow("half pixels")          << 256 << 256 <<   5.5  << -12.5;
    QTest::newRow("integer")              << 256 << 256 <<  -7.0  <<  11.0;
    QTest::newRow("large, mixed signs")   << 256 << 256 << -19.8  <<  17.6;
    QTest::newRow("limits")               << 256 << 256 <<  20.0  << -20.0;
    QTest::newRow("limits, reversed")     << 256 << 256 << -20.0  <<  19.95;
    QTest::newRow("arbitrary")            << 256 << 256 << -13.37 <<  -4.91;
    QTest::newRow("along y only")         << 256 << 256 <<   0.0  <<  16.26;
    // An odd width and a slice that is not square.
    QTest::newRow("odd width, oblong")    << 241 << 200 <<   6.71 <<  -3.08;
    // clang-format on
}

void TestAlignment::registersShiftedSlices()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, dx);
    QFETCH(double, dy);
    // A disc of -0.15 with a sharp rim. Unlike the sample, it stays in the same place in both
    // images.
    const Background bg{-0.15, 0.0};
    // The sample sits off the grid centre by (1.3, -2.6): for 256 × 256 it is at (129.3, 125.4) in
    // moving.
    const double cx = width / 2.0 + 1.3, cy = height / 2.0 - 2.6;
    // The object of `moving` at (cx, cy) lies at (cx + dx, cy + dy) in `reference`.
    const std::vector<float> moving = render(sample2D(), width, height, 1, cx, cy, 0, bg);
    const std::vector<float> reference =
        render(sample2D(), width, height, 1, cx + dx, cy + dy, 0, bg);
    // The reference comes first. The returned shift carries moving onto reference, so an object at
    // cx in moving and at cx + dx in reference must give about +dx.
    const ImageShift s = estimateShift(reference.data(), moving.data(), width, height);
    QVERIFY2(std::abs(s.dx - dx) <= 0.1 && std::abs(s.dy - dy) <= 0.1, qPrintable(shiftText(s)));
    // A single slice has no z shift, and the peak must lie above 0.05 and be at most 1.
    QCOMPARE(s.dz, 0.0);
    QVERIFY2(s.peak > 0.05 && s.peak <= 1, qPrintable(shiftText(s)));

    // The shift found, applied to `moving`, gives back the reference (around the sample; the
    // circle's edge does not move with it).
    const std::vector<float> registered = applyShift(moving.data(), width, height, s.dx, s.dy);
    // A radius of 60 about the centre keeps clear of two things. One is the NaN band applyShift
    // leaves where a source falls off the slice, at most about 20 px wide here. The other is the
    // background rim at radius 127 or 99.
    const double error = interiorError(registered, reference, width, height, 60);
    QVERIFY2(error < 0.02, qPrintable(QString::number(error)));
}

void TestAlignment::offsetAndCircleDoNotPinTheShiftAtZero_data()
{
    QTest::addColumn<double>("inside");
    QTest::addColumn<double>("outside");
    // clang-format off
    QTest::newRow("negative offset, zero outside")      << -0.4 << 0.0;
    QTest::newRow("positive offset, other outside")     <<  0.5 << 1.2;
    // An inside offset of 5, well above any value the sample itself takes.
    QTest::newRow("offset far above the sample")        <<  5.0 << 0.0;
    // Zero inside and -3 outside put the only step of the background at the circle's rim.
    QTest::newRow("zero inside, constant outside")      <<  0.0 << -3.0;
    // clang-format on
}

// In moving the sample sits exactly at the grid centre, and the true shift is fixed at (7.35,
// -9.6). Both images share the same constant and circle, and these alone match best with no shift
// at all, so the shift found must follow the sample to within 0.1 px.
void TestAlignment::offsetAndCircleDoNotPinTheShiftAtZero()
{
    QFETCH(double, inside);
    QFETCH(double, outside);
    const int n = 256;
    const double dx = 7.35, dy = -9.6;
    const std::vector<float> moving =
        render(sample2D(), n, n, 1, n / 2.0, n / 2.0, 0, {inside, outside});
    const std::vector<float> reference =
        render(sample2D(), n, n, 1, n / 2.0 + dx, n / 2.0 + dy, 0, {inside, outside});
    const ImageShift s = estimateShift(reference.data(), moving.data(), n, n);
    QVERIFY2(std::abs(s.dx - dx) <= 0.1 && std::abs(s.dy - dy) <= 0.1, qPrintable(shiftText(s)));
}

void TestAlignment::nanSamplesAreIgnored()
{
    // A slice registered before has a NaN border, and a few dead pixels here and there.
    const int n = 256;
    // The first shift, (4.5, -4.5), leaves NaN in moving where its source lies off the slice:
    // columns 0 to 4 and rows 251 to 255.
    const double first = 4.5, dx = -6.25, dy = 8.8;
    const std::vector<float> original = render(sample2D(), n, n, 1, n / 2.0, n / 2.0, 0);
    std::vector<float> moving = applyShift(original.data(), n, n, first, -first);
    // Forty dead pixels at (37 i² + 11 i) mod n² for i = 0 to 39; for example, i = 0, 1 and 2 give
    // indices 0, 48 and 170.
    for (int i = 0; i < 40; ++i)
        moving[size_t((37 * i * i + 11 * i) % (n * n))] = std::numeric_limits<float>::quiet_NaN();
    // An infinity at the centre pixel, inside the sample's body.
    moving[size_t(n / 2) * n + n / 2] = std::numeric_limits<float>::infinity();
    // Moving already holds the sample at n/2 + (4.5, -4.5). Rendering the reference at that point
    // plus (dx, dy) makes (dx, dy) the shift to find.
    const std::vector<float> reference =
        render(sample2D(), n, n, 1, n / 2.0 + first + dx, n / 2.0 - first + dy, 0);
    const ImageShift s = estimateShift(reference.data(), moving.data(), n, n);
    QVERIFY2(std::abs(s.dx - dx) <= 0.1 && std::abs(s.dy - dy) <= 0.1, qPrintable(shiftText(s)));
}

void TestAlignment::registersBlocksInThreeDimensions_data()
{
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("dz");
    // clang-format off
    QTest::newRow("all axes")          <<  2.3  << -4.6 <<  1.7;
    QTest::newRow("along the axis")    <<  0.0  <<  0.0 << -2.4;
    QTest::newRow("mixed signs")       << -5.25 <<  3.5 << -1.35;
    // clang-format on
}

void TestAlignment::registersBlocksInThreeDimensions()
{
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(double, dz);
    // A block of 96 × 96 pixels, 40 slices deep.
    const int w = 96, h = 96, d = 40;
    // Centre at (47.6, 48.7, 19.5), off the grid on every axis.
    const double cx = w / 2.0 - 0.4, cy = h / 2.0 + 0.7, cz = d / 2.0 - 0.5;
    const Background bg{0.1, 0.0};
    const std::vector<float> moving = render(sample3D(), w, h, d, cx, cy, cz, bg);
    const std::vector<float> reference = render(sample3D(), w, h, d, cx + dx, cy + dy, cz + dz, bg);
    // The reference comes first, as for estimateShift, so dz must come out near +dz, within 0.1 px
    // as for x and y.
    const ImageShift s = estimateShift3D(reference.data(), moving.data(), w, h, d);
    QVERIFY2(std::abs(s.dx - dx) <= 0.1 && std::abs(s.dy - dy) <= 0.1 && std::abs(s.dz - dz) <= 0.1,
             qPrintable(shiftText(s)));

    const std::vector<float> registered = applyShift3D(moving.data(), w, h, d, s.dx, s.dy, s.dz);
    QCOMPARE(registered.size(), reference.size());
    // The slices the shift along z brings in from outside the block are NaN.
    const int lost = int(std::ceil(std::abs(s.dz)));
    const size_t slice = size_t(w) * h;
    // A positive dz moves content toward higher z, so the first slices lose their source. A
    // negative dz empties the last ones: for -2.4, slices 37 to 39 of 40.
    const size_t firstLost = s.dz > 0 ? 0 : size_t(d - lost) * slice;
    // Only the middle pixel of the first lost slice is checked for NaN.
    QVERIFY(std::isnan(registered[firstLost + slice / 2]));
    // The lost slices are cut from both blocks. A radius of 30 about the slice centre then keeps
    // away from the NaN columns and rows left by the x and y shift, which is at most 5.25 px.
    const std::vector<float> kept(registered.begin() + (s.dz > 0 ? lost : 0) * slice,
                                  registered.end() - (s.dz > 0 ? 0 : lost) * slice);
    const std::vector<float> keptRef(reference.begin() + (s.dz > 0 ? lost : 0) * slice,
                                     reference.end() - (s.dz > 0 ? 0 : lost) * slice);
    const double error = interiorError(kept, keptRef, w, h, 30);
    QVERIFY2(error < 0.03, qPrintable(QString::number(error)));
}

void TestAlignment::degenerateImagesGiveNoShift_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("content"); // of the moving image; the reference is a sample
    // clang-format off
    QTest::newRow("all zero")         << 64 << 64 <<  1 << "zero";
    QTest::newRow("constant")         << 64 << 64 <<  1 << "constant";
    QTest::newRow("all NaN")          << 64 << 64 <<  1 << "nan";
    QTest::newRow("width 1")          <<  1 << 64 <<  1 << "sample";
    QTest::newRow("height 1")         << 64 <<  1 <<  1 << "sample";
    // Zero width and height: both images are empty.
    QTest::newRow("empty")            <<  0 <<  0 <<  1 << "sample";
    // The moving image is passed as a null pointer.
    QTest::newRow("no image")         << 64 << 64 <<  1 << "null";
    // Two slices deep, so this row goes to estimateShift3D.
    QTest::newRow("block of 2")       << 64 << 64 <<  2 << "sample";
    QTest::newRow("3D all zero")      << 32 << 32 <<  8 << "zero";
    // clang-format on
}

void TestAlignment::degenerateImagesGiveNoShift()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, depth);
    QFETCH(QString, content);
    const size_t count = size_t(width) * height * depth;
    // The reference is always the rendered sample; only moving depends on content.
    const std::vector<float> reference =
        render(sample2D(), width, height, depth, width / 2.0, height / 2.0, depth / 2.0);
    // Moving starts as a copy of the reference, which the "sample" and "null" rows keep.
    std::vector<float> moving = reference;
    if (content == "zero")
        std::fill(moving.begin(), moving.end(), 0.0f);
    else if (content == "constant")
        std::fill(moving.begin(), moving.end(), -2.5f);
    else if (content == "nan")
        std::fill(moving.begin(), moving.end(), std::numeric_limits<float>::quiet_NaN());
    // Confirms the buffer holds width × height × depth values; for "empty" that count is 0.
    QCOMPARE(moving.size(), count);
    const float *movingData = content == "null" ? nullptr : moving.data();
    // One slice goes to estimateShift, more than one to estimateShift3D.
    const ImageShift s = depth == 1
        ? estimateShift(reference.data(), movingData, width, height)
        : estimateShift3D(reference.data(), movingData, width, height, depth);
    // Every row must give zero on all three axes and a peak of exactly 0.
    QCOMPARE(s.dx, 0.0);
    QCOMPARE(s.dy, 0.0);
    QCOMPARE(s.dz, 0.0);
    QCOMPARE(s.peak, 0.0);
}

void TestAlignment::shiftedImageMatchesTheAnalyticOne_data()
{
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    // clang-format off
    QTest::newRow("integer")     <<  3.0   << -2.0;
    QTest::newRow("fractional")  <<  5.5   <<  0.25;
    QTest::newRow("negative")    << -3.25  << -17.6;
    // clang-format on
}

void TestAlignment::shiftedImageMatchesTheAnalyticOne()
{
    QFETCH(double, dx);
    QFETCH(double, dy);
    const int n = 128;
    // The image and the expected result render one sample at c and at c + (dx, dy), so expected is
    // what an exact shift of the image gives.
    const double c = n / 2.0;
    const std::vector<float> image = render(sample2D(), n, n, 1, c, c, 0);
    const std::vector<float> expected = render(sample2D(), n, n, 1, c + dx, c + dy, 0);
    const std::vector<float> shifted = applyShift(image.data(), n, n, dx, dy);
    QCOMPARE(shifted.size(), image.size());

    // Bicubic on rims 1.5 px wide: within 0.011, under 1 % of the sample's range; exact at
    // integer shifts.
    const bool integer = dx == std::floor(dx) && dy == std::floor(dy);
    const double tolerance = integer ? 1e-6 : 0.011;
    double worst = 0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Each pixel of shifted takes the image's value at this source point.
            const double sx = x - dx, sy = y - dy; // where the value comes from
            const float v = shifted[size_t(y) * n + x];
            // A source off [0, n - 1] on either axis must give NaN: for example columns 0 to 2 for
            // a dx of 3, and rows 110 to 127 for a dy of -17.6. Sources inside the range must give
            // finite values, even right next to the edge.
            const bool outside = sx < 0 || sx > n - 1 || sy < 0 || sy > n - 1;
            if (outside) {
                QVERIFY2(std::isnan(v), qPrintable(QStringLiteral("%1 %2").arg(x).arg(y)));
                continue;
            }
            QVERIFY2(std::isfinite(v), qPrintable(QStringLiteral("%1 %2").arg(x).arg(y)));
            worst = std::max(worst, std::abs(double(v) - expected[size_t(y) * n + x]));
        }
    }
    QVERIFY2(worst <= tolerance, qPrintable(QString::number(worst)));
}

void TestAlignment::shiftOfALineAndBadSizes()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A column one pixel wide holding five samples, a linear ramp from 0 to 4.
    const float column[5] = {0, 1, 2, 3, 4};
    // Down by one row: the first row has no source.
    const std::vector<float> down = applyShift(column, 1, 5, 0, 1);
    QCOMPARE(down.size(), size_t(5));
    QVERIFY(std::isnan(down[0]));
    for (int y = 1; y < 5; ++y)
        QCOMPARE(down[size_t(y)], column[y - 1]);
    // Across a single column nothing has a source.
    for (float v : applyShift(column, 1, 5, 0.5, 0))
        QVERIFY(std::isnan(v));
    // Half a row up on a linear ramp (inside, cubic convolution reproduces it).
    const std::vector<float> up = applyShift(column, 1, 5, 0, -0.5);
    QCOMPARE(up[1], 1.5f);
    QVERIFY(std::isnan(up[4]));

    // A NaN in the input reaches no further than the samples that use it.
    const float spot[5] = {0, nan, 2, 3, 4};
    // The sources lie at 0.5, 1.5, 2.5 and 3.5. The NaN at index 1 is within 1.5 rows of the first
    // three, which become NaN. It is 2.5 rows from 3.5, so spread[3] stays finite.
    const std::vector<float> spread = applyShift(spot, 1, 5, 0, -0.5);
    QVERIFY(std::isnan(spread[0]) && std::isnan(spread[1]) && std::isnan(spread[2]));
    QVERIFY(std::isfinite(spread[3]));
    // Whole rows move as they are.
    const std::vector<float> moved = applyShift(spot, 1, 5, 0, 2);
    QCOMPARE(moved[2], 0.0f);
    QVERIFY(std::isnan(moved[3]));
    QCOMPARE(moved[4], 2.0f);

    // A zero width or a null image gives an empty result, and a NaN shift gives NaN everywhere.
    QVERIFY(applyShift(column, 0, 5, 1, 1).empty());
    QVERIFY(applyShift(nullptr, 1, 5, 1, 1).empty());
    for (float v : applyShift(column, 1, 5, 0, std::nan("")))
        QVERIFY(std::isnan(v));
}

void TestAlignment::shiftTableRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The first two energies differ by a sixteenth of an eV, and only the third row carries a dz.
    const std::vector<EnergyShift> shifts = {
        {7112.5, 1.2345, -0.5, 0, false},
        {7112.5625, -19.9999, 20.0, 0, false},
        {25514.0625, 0.0001, -3.25, 1.75, true},
    };
    const QByteArray text = formatShiftTable(shifts);
    // Shifts are written with four decimals, so 20.0 appears as 20.0000, and a row without a dz
    // ends after dy.
    QVERIFY2(text.contains("\n7112.5625 -19.9999 20.0000\n"), text.constData());
    const QString path = dir.filePath("shifts.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    std::vector<EnergyShift> read;
    QString error;
    QVERIFY2(readShiftTable(path, &read, &error), qPrintable(error));
    QCOMPARE(read.size(), shifts.size());
    for (size_t i = 0; i < shifts.size(); ++i) {
        // Energies must come back exactly, and shifts within 5e-5, half a unit of the fourth
        // decimal.
        QCOMPARE(read[i].energy, shifts[i].energy);
        QVERIFY(std::abs(read[i].dx - shifts[i].dx) < 5e-5);
        QVERIFY(std::abs(read[i].dy - shifts[i].dy) < 5e-5);
        QCOMPARE(read[i].hasDz, shifts[i].hasDz);
        QVERIFY(std::abs(read[i].dz - shifts[i].dz) < 5e-5);
    }
}

void TestAlignment::shiftTableReadsCommentsAndBlankLines()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("shifts.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Text written by hand: a comment line, both CRLF and LF endings, lines that are empty or hold
    // only blanks, a tab between columns, and a trailing comment. The second row has a dz and a dy
    // written with an exponent.
    file.write("# written by hand\r\n\n  7000   0.5\t-1.25   # before the edge\r\n"
               "\n7200.75 -2 3e-1 0.125\n   \n");
    file.close();
    std::vector<EnergyShift> read;
    QString error;
    QVERIFY2(readShiftTable(path, &read, &error), qPrintable(error));
    QCOMPARE(read.size(), size_t(2));
    QCOMPARE(read[0].energy, 7000.0);
    QCOMPARE(read[0].dx, 0.5);
    QCOMPARE(read[0].dy, -1.25);
    QVERIFY(!read[0].hasDz);
    QCOMPARE(read[1].energy, 7200.75);
    // 3e-1 is read as 0.3; QCOMPARE of doubles allows for rounding.
    QCOMPARE(read[1].dy, 0.3);
    QVERIFY(read[1].hasDz);
    QCOMPARE(read[1].dz, 0.125);
}

void TestAlignment::shiftTableRefusesGarbage_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line"); // 0: the file as a whole
    const QByteArray head = "# energy dx dy\n7000 0.1 0.2\n\n";
    // clang-format off
    QTest::newRow("two columns")     << head + "7010 0.1\n7020 0 0\n"        << 4;
    QTest::newRow("five columns")    << head + "7010 0.1 0.2 0.3 0.4\n"     << 4;
    QTest::newRow("word")            << head + "# ok\n7010 left 0.2\n"       << 5;
    QTest::newRow("trailing text")   << head + "7010 0.1 0.2px\n"           << 4;
    QTest::newRow("not finite")      << head + "7010 nan 0.2\n"             << 4;
    // An energy of 0 is refused.
    QTest::newRow("no energy")       << head + "0 0.1 0.2\n"                << 4;
    // The energy 7000 already appears in head.
    QTest::newRow("energy twice")    << head + "7000 0.3 0.4\n"             << 4;
    QTest::newRow("first line")      << QByteArray("shift table\n7000 1 2\n") << 1;
    // With no rows at all, the error names no line.
    QTest::newRow("nothing in it")   << QByteArray("# empty\n\n")             << 0;
    // clang-format on
}

void TestAlignment::shiftTableRefusesGarbage()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("shifts.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    // The vector is filled beforehand, so a failing read must be seen to empty it.
    std::vector<EnergyShift> read = {{7100, 1, 2, 0, false}};
    QString error;
    QVERIFY(!readShiftTable(path, &read, &error));
    QVERIFY(read.empty());
    QVERIFY(!error.isEmpty());
    if (line > 0)
        QVERIFY2(error.contains(QStringLiteral("line %1:").arg(line)), qPrintable(error));
    else
        QVERIFY2(!error.contains(QStringLiteral("line")), qPrintable(error));

    // A file that does not exist also fails, with a message.
    QVERIFY(!readShiftTable(dir.filePath("missing.txt"), &read, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_MAIN(TestAlignment)
#include "tst_alignment.moc"
