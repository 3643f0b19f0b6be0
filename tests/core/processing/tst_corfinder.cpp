/*
 * Checks estimateCor on sinograms with a known rotation centre. sinogram() projects a Shepp-Logan
 * phantom with an extra off-centre ellipse, turns the projections into noisy counts and back into
 * absorbance, and can add ring stripes or a sloping dark/flat offset. findsTheCentre requires an
 * estimate within 0.25 pixel, marked found, with confidence between corConfidenceThreshold and 1;
 * pure noise must give found false and a confidence below it. lineSinogramOfAnImageSet writes
 * simulated projection, flat and dark images, builds one detector line's sinogram with
 * makeLineSinogram and checks the estimate in detector coordinates.
 */
#include "ctseries.h"
#include "imagewriters.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "phantom.h"
#include "processing/corfinder.h"
#include "processing/hsgm.h"
#include "processing/sinogramgen.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double pi = 3.141592653589793;

// What a scan of one detector line looks like, and what goes wrong in it.
struct LineScan
{
    int width = 256;
    // True centre in sample coordinates; 127.5 is the middle of the default 256 samples, (256 - 1)
    // / 2.
    double cor = 127.5; // detector position
    double rangeDeg = 180; // covered by the rows, the last at rangeDeg - step
    int rows = 360;
    double stepDeg = 0.5;
    double radius = 0.8; // of the sample, as a part of the nearer line end's distance from cor
    double stripes = 0; // amplitude of the ring stripes, absorbance
    double offset = 0; // of a dark/flat mismatch, absorbance, sloping across the line
    double flat = 20000; // counts without sample
};

// The absorbance sinogram of a head phantom with an off-centre grain, counted with photon
// noise. Sample j lies at detector position j.
std::vector<double> sinogram(const LineScan &s, std::vector<double> &thetas)
{
    // Distance from the centre to the nearer line end: width 256 and cor 87.15 give min(87.15,
    // 167.85) = 87.15, so radius 0.8 makes a 69.72-pixel sample.
    const double reach = std::min(s.cor, s.width - 1 - s.cor);
    const double radius = s.radius * reach;
    Phantom phantom = Phantom::sheppLogan(radius, 2.0 / radius);
    phantom.ellipses.push_back(
        {1.0 / radius, 0.08 * radius, 0.05 * radius, 0.4 * radius, -0.3 * radius, 30, 0, 0, 0});
    // A fixed seed gives the same noise on every run, so results are reproducible.
    std::mt19937 random(12345);
    std::normal_distribution<double> unit;
    std::vector<double> sgm(size_t(s.width) * s.rows);
    std::vector<double> p(size_t(s.width));
    thetas.resize(size_t(s.rows));
    for (int r = 0; r < s.rows; ++r) {
        thetas[size_t(r)] = r * s.stepDeg / 180 * pi;
        phantom.projectLine(thetas[size_t(r)], 0, -s.cor, s.width, p.data());
        for (int j = 0; j < s.width; ++j) {
            // Beer-Lambert attenuation of the flat count, with Gaussian noise of standard
            // deviation sqrt(mean) for photon counting; the floor of 1 keeps the logarithm finite.
            // With p = 0 and flat 20000 the spread is about 141 counts.
            const double mean = s.flat * std::exp(-p[size_t(j)]);
            const double counts = std::max(1.0, mean + std::sqrt(mean) * unit(random));
            sgm[size_t(r) * s.width + j] = std::log(s.flat / counts);
        }
    }
    if (s.stripes > 0) {
        // Every seventh column or so a detector pixel answering differently.
        std::uniform_real_distribution<double> amplitude(-s.stripes, s.stripes);
        // From column 3 the step is 5 + 3 = 8, and each next column is again 3 modulo 4, so
        // stripes fall on 3, 11, 19 and so on, each a constant added to every row.
        for (int j = 3; j < s.width; j += 5 + j % 4) {
            const double a = amplitude(random);
            for (int r = 0; r < s.rows; ++r)
                sgm[size_t(r) * s.width + j] += a;
        }
    }
    if (s.offset != 0) {
        // Slopes from offset at column 0 to almost 1.5 times offset at the right end; with 0.1
        // that is 0.1 to about 0.15.
        for (int r = 0; r < s.rows; ++r)
            for (int j = 0; j < s.width; ++j)
                sgm[size_t(r) * s.width + j] += s.offset * (1 + 0.5 * j / s.width);
    }
    return sgm;
}

} // namespace

// Lets LineScan be a QTest data column read with QFETCH.
Q_DECLARE_METATYPE(LineScan)

class TestCorFinder : public QObject
{
    Q_OBJECT

private slots:
    void findsTheCentre_data();
    void findsTheCentre();
    void noiseHasNoCentre_data();
    void noiseHasNoCentre();
    void lineSinogramOfAnImageSet_data();
    void lineSinogramOfAnImageSet();
};

void TestCorFinder::findsTheCentre_data()
{
    QTest::addColumn<LineScan>("scan");
    QTest::addColumn<double>("firstPosition");
    // firstPosition is the detector position of sample 0; estimateCor reports its centre in those
    // coordinates, so the check subtracts it.
    auto add = [](const char *name, LineScan s, double first = 0) {
        QTest::newRow(name) << s << first;
    };
    LineScan s;
    s.cor = 128.3;
    add("near the middle", s);
    s.cor = 127.5 - 40.35;
    add("40 px left", s);
    s.cor = 127.5 + 39.8;
    add("40 px right", s);
    s.cor = 127.5 + 17.65;
    // True centre 145.15 in samples, so estimateCor should report 182.15.
    add("detector positions from 37", s, 37);
    // Back to the defaults, so each row differs from them only in what it sets.
    s = {};
    s.cor = 127.5 - 12.2;
    // 400 rows of 0.9 degrees cover the full turn, the last at 359.1.
    s.rangeDeg = 360;
    s.rows = 400;
    s.stepDeg = 0.9;
    add("360 degrees", s);
    s = {};
    s.cor = 127.5 + 23.4;
    // 371 rows of 0.5 degrees: angles 0 to 185.
    s.rows = 185 * 2 + 1;
    add("partial, 185 degrees", s);
    s = {};
    s.cor = 127.5 - 31.1;
    s.rows = 97;
    s.stepDeg = 180.0 / 97;
    add("97 rows", s);
    s = {};
    s.cor = 127.5 + 8.7;
    s.stripes = 0.05;
    add("ring stripes", s);
    s = {};
    s.cor = 127.5 - 20.45;
    s.radius = 1.5;
    add("sample wider than the field of view", s);
    s = {};
    s.cor = 127.5 + 30.25;
    s.offset = 0.1;
    add("dark/flat offset", s);
    s = {};
    s.cor = 127.5 + 3.3;
    s.flat = 2000;
    add("few counts", s);
    s = {};
    s.width = 512;
    s.cor = 255.5 - 38.6;
    s.rows = 300;
    s.stepDeg = 0.6;
    add("512 pixels", s);
}

void TestCorFinder::findsTheCentre()
{
    QFETCH(LineScan, scan);
    QFETCH(double, firstPosition);
    std::vector<double> thetas;
    const std::vector<double> sgm = sinogram(scan, thetas);
    const CorEstimate e = estimateCor(sgm.data(), scan.width, scan.rows, thetas, firstPosition);
    qDebug("centre %.3f (true %.3f), confidence %.3f", e.centre - firstPosition, scan.cor,
           e.confidence);
    QVERIFY2(std::abs(e.centre - firstPosition - scan.cor) <= 0.25,
             qPrintable(
                 QStringLiteral("centre %1, true %2").arg(e.centre - firstPosition).arg(scan.cor)));
    QVERIFY(e.found);
    QVERIFY(e.confidence >= corConfidenceThreshold && e.confidence <= 1);
}

void TestCorFinder::noiseHasNoCentre_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rows");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("256 x 360") << 256 << 360 << 1u;
    QTest::newRow("256 x 360, other noise") << 256 << 360 << 2u;
    QTest::newRow("512 x 200") << 512 << 200 << 3u;
}

void TestCorFinder::noiseHasNoCentre()
{
    QFETCH(int, width);
    QFETCH(int, rows);
    QFETCH(unsigned, seed);
    std::mt19937 random(seed);
    // Structure-free values around 0.5, with angles spread evenly over 180 degrees.
    std::normal_distribution<double> noise(0.5, 0.02);
    std::vector<double> sgm(size_t(width) * rows);
    for (double &v : sgm)
        v = noise(random);
    std::vector<double> thetas(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        thetas[size_t(r)] = r * pi / rows;
    const CorEstimate e = estimateCor(sgm.data(), width, rows, thetas, 0);
    qDebug("confidence %.3f", e.confidence);
    QVERIFY(!e.found);
    QVERIFY(e.confidence >= 0 && e.confidence < corConfidenceThreshold);
}

void TestCorFinder::lineSinogramOfAnImageSet_data()
{
    QTest::addColumn<bool>("rotAxIsV");
    QTest::newRow("vertical axis: a row") << true;
    QTest::newRow("horizontal axis: a column") << false;
}

void TestCorFinder::lineSinogramOfAnImageSet()
{
    // 120 projections over 180 degrees of a 200-pixel line, 3 lines; with the axis horizontal
    // the images are transposed so that a column holds the line.
    QFETCH(bool, rotAxIsV);
    CtScan scan;
    scan.width = 200;
    scan.height = 3;
    scan.projections = 120;
    scan.cor = 84.35;
    const double radius = 60;
    const Phantom phantom = Phantom::sheppLogan(radius, 2.0 / radius);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // With the axis horizontal, pixel (u, y) goes to transposed[u * height + y] and the image is
    // written height wide and width tall, so a column holds the line.
    const auto write = [&](const QString &name, const std::vector<std::uint32_t> &counts) {
        if (rotAxIsV)
            return writeItex16(dir.filePath(name), scan.width, scan.height, counts);
        std::vector<std::uint32_t> transposed(counts.size());
        for (int y = 0; y < scan.height; ++y)
            for (int u = 0; u < scan.width; ++u)
                transposed[size_t(u) * scan.height + y] = counts[size_t(y) * scan.width + u];
        return writeItex16(dir.filePath(name), scan.height, scan.width, transposed);
    };
    ImgDatas set;
    for (int k = 0; k < scan.projections; ++k) {
        const QString name = QStringLiteral("p-%1.img").arg(k, 3, 10, QChar(u'0'));
        QVERIFY(write(name, projectionCounts(phantom, scan, k)));
        QVERIFY(set.add(dir.filePath(name)));
    }
    QVERIFY(write("i0.img", flatCounts(scan)));
    QVERIFY(write("bg.img", darkCounts(scan)));
    std::unique_ptr<ImgData> i0(newImgData(ImgFileType::Itex));
    std::unique_ptr<ImgData> bg(newImgData(ImgFileType::Itex));
    i0->filePath = dir.filePath("i0.img");
    bg->filePath = dir.filePath("bg.img");
    QVERIFY(i0->load() && bg->load());
    ImgData *i0Ptr = i0.get();
    ImgData *bgPtr = bg.get();
    // set keeps the addresses of these local pointers, so the pointers and the images they own
    // must outlive its use below.
    set.i0Img = &i0Ptr;
    set.bgImg = &bgPtr;

    HSgm s;
    // Starts at -1 so the check below proves makeLineSinogram wrote it.
    double first = -1;
    QVERIFY(makeLineSinogram(set, s, rotAxIsV, 1, {}, &first));
    // The middle pixel 99 with 99 pixels on its left: samples 1 .. 197, the detector's own.
    QCOMPARE(first, 1.0);
    QCOMPARE(s.width, 197);
    QCOMPARE(s.height, scan.projections);
    std::vector<double> thetas;
    for (int k = 0; k < scan.projections; ++k)
        thetas.push_back(scan.angle(k));
    // Passing first gives the centre in detector coordinates, comparable directly with scan.cor.
    const CorEstimate e = estimateCor(s.sgm.data(), s.width, s.height, thetas, first);
    qDebug("centre %.3f, confidence %.3f", e.centre, e.confidence);
    QVERIFY(std::abs(e.centre - scan.cor) <= 0.25);
    QVERIFY(e.found);
}

// No GUI is needed, so QTest creates only a QCoreApplication.
QTEST_GUILESS_MAIN(TestCorFinder)
#include "tst_corfinder.moc"
