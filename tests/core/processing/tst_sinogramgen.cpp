#include "ctseries.h"
#include "imagewriters.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "processing/colormapping.h"
#include "processing/hsgm.h"
#include "processing/sinogramgen.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <cmath>

Q_DECLARE_METATYPE(PartialDataSet)

static int pixel(const QImage &image, int x, int y)
{
    return image.constScanLine(y)[x];
}

class TestSinogramGen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void usedImages_data();
    void usedImages();
    void refusedFilesLeaveGaps_data();
    void refusedFilesLeaveGaps();
    void geometry_data();
    void geometry();
    void horizontalAxisReadsColumns();
    void refusedBuildsKeepTheRecord();
    void blockEqualsSlicesOneByOne_data();
    void blockEqualsSlicesOneByOne();
    void normalisation();
    void absorbanceMatchesLineIntegrals_data();
    void absorbanceMatchesLineIntegrals();
    void pictureOf360Degrees();
    void fourierPicture();

private:
    QTemporaryDir dir;
    ImgDatas ramp; // two 2048-pixel rows whose value is the column number
};

void TestSinogramGen::initTestCase()
{
    QVERIFY(dir.isValid());
    std::vector<std::uint32_t> pixels(2 * 2048);
    for (int i = 0; i < 2 * 2048; ++i)
        pixels[i] = std::uint32_t(i % 2048);
    for (int k = 0; k < 3; ++k) {
        const QString file = dir.filePath(QStringLiteral("ramp%1.img").arg(k));
        QVERIFY(writeItex16(file, 2048, 2, pixels));
        QVERIFY(ramp.add(file));
    }
}

void TestSinogramGen::usedImages_data()
{
    QTest::addColumn<bool>("use");
    QTest::addColumn<int>("usingImages");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("firstUsed");
    QTest::addColumn<int>("count");
    // clang-format off
    QTest::newRow("off: all images")         << false << 5    << 7   << 0  << 100;
    QTest::newRow("cut at the end")          << true  << 180  << 10  << 10 << 90;
    QTest::newRow("start past the end")      << true  << 180  << 100 << 0  << 100;
    QTest::newRow("negative start")          << true  << 20   << -3  << 0  << 20;
    QTest::newRow("negative count")          << true  << -50  << 0   << 0  << 50;
    QTest::newRow("most negative count")     << true  << INT_MIN << 5 << 5 << 95;
    QTest::newRow("none")                    << true  << 0    << 5   << 5  << 0;
    // clang-format on
}

void TestSinogramGen::usedImages()
{
    QFETCH(bool, use);
    QFETCH(int, usingImages);
    QFETCH(int, start);
    QFETCH(int, firstUsed);
    QFETCH(int, count);
    const ImageRange range = ::usedImages(100, PartialDataSet{use, usingImages, start});
    QCOMPARE(range.start, firstUsed);
    QCOMPARE(range.count, count);
}

void TestSinogramGen::refusedFilesLeaveGaps_data()
{
    QTest::addColumn<PartialDataSet>("partial");
    QTest::addColumn<QList<int>>("positions"); // of the rows
    // Six files selected, the one at position 2 refused.
    // clang-format off
    QTest::newRow("all images")            << PartialDataSet{}            << QList<int>{0, 1, 3, 4, 5};
    QTest::newRow("range over the gap")    << PartialDataSet{true, 3, 1}  << QList<int>{1, 3};
    QTest::newRow("starting in the gap")   << PartialDataSet{true, 2, 2}  << QList<int>{3};
    QTest::newRow("cut at the last file")  << PartialDataSet{true, 10, 3} << QList<int>{3, 4, 5};
    QTest::newRow("start on the last file") << PartialDataSet{true, 4, 5} << QList<int>{5};
    QTest::newRow("start past the files")  << PartialDataSet{true, 2, 6}  << QList<int>{0, 1};
    // clang-format on
}

void TestSinogramGen::refusedFilesLeaveGaps()
{
    // A partial data set counts positions in the selected file list, not loaded images; each
    // row records the position of its image.
    QFETCH(PartialDataSet, partial);
    QFETCH(QList<int>, positions);
    ImgDatas set;
    for (int k = 0; k < 6; ++k) {
        const QString file = dir.filePath(QStringLiteral("gap-%1.img").arg(k));
        if (k == 2) {
            QVERIFY(writeItex(file, itexComment(5, 1, 2), QByteArray(4, '\0')));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ITEX file is shorter"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^File is not ready"));
            QVERIFY(!set.add(file));
        } else {
            QVERIFY(writeItex16(file, 5, 1, std::vector<std::uint32_t>(5, 100 + k)));
            QVERIFY(set.add(file));
        }
    }
    HSgm s;
    QVERIFY(makeSinogram(set, s, true, 2.0, 0, partial));
    QCOMPARE(s.height, int(positions.size()));
    QCOMPARE(s.positions, std::vector<int>(positions.begin(), positions.end()));
    for (int i = 0; i < s.height; ++i)
        QCOMPARE(s.rawRow(i)[1], 100.0 + positions[i]); // the row comes from that file
    QCOMPARE(usedImageIndices(set, partial).size(), size_t(s.height));
}

void TestSinogramGen::geometry_data()
{
    QTest::addColumn<double>("cor");
    QTest::addColumn<int>("width"); // 0: refused
    // clang-format off
    QTest::newRow("middle")         << 1023.5  << 2045;
    QTest::newRow("off-centre")     << 100.25  << 199;
    QTest::newRow("lowest")         << 1.0     << 1;
    QTest::newRow("too low")        << 0.5     << 0;
    QTest::newRow("highest")        << 2046.0  << 1;
    QTest::newRow("too high")       << 2046.5  << 0;
    QTest::newRow("not a number")   << qQNaN() << 0;
    // clang-format on
}

void TestSinogramGen::geometry()
{
    QFETCH(double, cor);
    QFETCH(int, width);
    HSgm s;
    QCOMPARE(makeSinogram(ramp, s, true, cor, 1, {}), width > 0);
    if (width == 0) {
        QVERIFY(!s.holdsSinogram());
        return;
    }
    QCOMPARE(s.width, width);
    QCOMPARE(s.height, 3);
    QCOMPARE(s.slice, 1);
    // Sample j lies at detector position cor + j - (h - 1): the ramp gives that position back.
    const int h = (width + 1) / 2;
    for (int i = 0; i < s.height; ++i) {
        for (int j = 0; j < width; j += std::max(1, width / 7))
            QCOMPARE(s.rawRow(i)[j], cor + j - (h - 1));
    }
    QCOMPARE(s.rawRow(0)[h - 1], cor); // the centre sample
}

void TestSinogramGen::horizontalAxisReadsColumns()
{
    // 3 columns of 8 rows whose value is the row number: with the axis horizontal the slice is
    // a column and the line runs down it.
    std::vector<std::uint32_t> pixels(3 * 8);
    for (int i = 0; i < 3 * 8; ++i)
        pixels[i] = std::uint32_t(i / 3);
    const QString file = dir.filePath("columns.img");
    QVERIFY(writeItex16(file, 3, 8, pixels));
    ImgDatas set;
    QVERIFY(set.add(file));
    HSgm s;
    QVERIFY(makeSinogram(set, s, false, 3.5, 2, {}));
    QCOMPARE(s.width, 5);
    QCOMPARE(s.rawRow(0)[0], 1.5);
    QCOMPARE(s.rawRow(0)[4], 5.5);
    // A slice beyond the image width is refused, not read.
    QTest::ignoreMessage(QtWarningMsg, "Slice 3 lies outside the images (0 .. 2)");
    QVERIFY(!makeSinogram(set, s, false, 3.5, 3, {}));
}

void TestSinogramGen::blockEqualsSlicesOneByOne_data()
{
    QTest::addColumn<bool>("rotAxIsV");
    QTest::newRow("rows") << true;
    QTest::newRow("columns") << false;
}

void TestSinogramGen::blockEqualsSlicesOneByOne()
{
    // Images whose every pixel differs, with an I0 and a background; a block of slices (one
    // outside the images, one at a centre too close to the edge) gives each slice what it gets
    // alone, and leaves the refused ones' records as they were.
    QFETCH(bool, rotAxIsV);
    const int w = 40, h = 30;
    ImgDatas set;
    for (int k = 0; k < 5; ++k) {
        std::vector<std::uint32_t> pixels(size_t(w) * h);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = std::uint32_t(1000 + (i * 7919 + size_t(k) * 104729) % 3000);
        const QString file = dir.filePath(QStringLiteral("block%1.img").arg(k));
        QVERIFY(writeItex16(file, w, h, pixels));
        QVERIFY(set.add(file));
    }
    std::unique_ptr<ImgData> i0(newImgData(ImgFileType::Itex)), bg(newImgData(ImgFileType::Itex));
    i0->filePath = dir.filePath("block-i0.img");
    bg->filePath = dir.filePath("block-bg.img");
    std::vector<std::uint32_t> flat(size_t(w) * h), dark(size_t(w) * h);
    for (size_t i = 0; i < flat.size(); ++i) {
        flat[i] = std::uint32_t(5000 + i % 97);
        dark[i] = std::uint32_t(100 + i % 13);
    }
    QVERIFY(writeItex16(i0->filePath, w, h, flat) && writeItex16(bg->filePath, w, h, dark));
    QVERIFY(i0->load() && bg->load());
    ImgData *i0Ptr = i0.get(), *bgPtr = bg.get();
    set.i0Img = &i0Ptr;
    set.bgImg = &bgPtr;

    const int lines = rotAxIsV ? h : w;
    const int n = rotAxIsV ? w : h;
    const std::vector<int> slices{3, 4, 5, lines + 2, 6, 9};
    const std::vector<double> cors{n / 2.0, n / 2.0 - 1.5, n / 2.0 + 0.25, n / 2.0, 0.5, 12.7};
    std::vector<HSgm> block(slices.size()), alone(slices.size());
    for (HSgm &s : block)
        s.resize(3, 1); // what a refused slice keeps
    std::vector<HSgm *> records;
    for (HSgm &s : block)
        records.push_back(&s);
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Slice %1 lies outside the images (0 .. %2)")
                                        .arg(lines + 2)
                                        .arg(lines - 1)));
    QTest::ignoreMessage(
        QtWarningMsg,
        qPrintable(
            QStringLiteral("Centre of rotation 0.5 lies too close to the edge of the detector "
                           "line (0 .. %1)")
                .arg(n - 1)));
    QCOMPARE(makeSinograms(set, records, rotAxIsV, cors, slices, {}), 4);
    for (size_t k = 0; k < slices.size(); ++k) {
        const bool refused = k == 3 || k == 4;
        if (refused) {
            QCOMPARE(block[k].width, 3);
            continue;
        }
        QVERIFY(makeSinogram(set, alone[k], rotAxIsV, cors[k], slices[k], {}));
        QCOMPARE(block[k].width, alone[k].width);
        QCOMPARE(block[k].height, 5);
        QVERIFY(block[k].sgm == alone[k].sgm);
        QVERIFY(block[k].raw == alone[k].raw);
        QVERIFY(block[k].positions == alone[k].positions);
        QCOMPARE(block[k].slice, slices[k]);
    }
    QVERIFY(block[0].sgm != block[1].sgm);
}

void TestSinogramGen::refusedBuildsKeepTheRecord()
{
    HSgm s;
    QVERIFY(makeSinogram(ramp, s, true, 1023.5, 0, {}));
    const std::vector<double> before = s.raw;

    QTest::ignoreMessage(QtWarningMsg, "Slice 2 lies outside the images (0 .. 1)");
    QVERIFY(!makeSinogram(ramp, s, true, 500, 2, {}));
    QTest::ignoreMessage(QtWarningMsg, "Slice -1 lies outside the images (0 .. 1)");
    QVERIFY(!makeSinogram(ramp, s, true, 500, -1, {}));

    // An I0 image of another size than the projections.
    const QString small = dir.filePath("small-i0.img");
    QVERIFY(writeItex16(small, 16, 2, std::vector<std::uint32_t>(32, 100)));
    std::unique_ptr<ImgData> i0(newImgData(imgFileTypeOf(small)));
    i0->filePath = small;
    QVERIFY(i0->load());
    ImgData *i0Ptr = i0.get();
    ramp.i0Img = &i0Ptr;
    QTest::ignoreMessage(
        QtWarningMsg,
        qPrintable("No sinogram of slice 1: I0 image size (16, 2) differs from the projections "
                   "(2048, 2) : "
                   + small));
    QVERIFY(!makeSinogram(ramp, s, true, 500, 1, {}));
    ramp.i0Img = nullptr;

    QCOMPARE(s.slice, 0);
    QCOMPARE(s.width, 2045);
    QVERIFY(s.raw == before);

    // A set that keeps its size but holds no image gives a record of no rows and no arrays.
    ImgDatas empty;
    empty.width = 2048;
    empty.height = 2;
    QVERIFY(makeSinogram(empty, s, true, 1023.5, 0, {}));
    QCOMPARE(s.height, 0);
    QVERIFY(!s.holdsSinogram());
}

void TestSinogramGen::normalisation()
{
    // One projection, one line of 5 pixels, cor 2: the samples are the pixels 1 .. 3.
    const QString proj = dir.filePath("n-proj.img"), i0 = dir.filePath("n-i0.img"),
                  bg = dir.filePath("n-bg.img");
    QVERIFY(writeItex16(proj, 5, 1, {0, 1100, 100, 50, 0}));
    QVERIFY(writeItex16(i0, 5, 1, {0, 2100, 2100, 2100, 0}));
    QVERIFY(writeItex16(bg, 5, 1, {0, 100, 100, 100, 0}));
    ImgDatas set;
    QVERIFY(set.add(proj));
    std::unique_ptr<ImgData> i0Img(newImgData(ImgFileType::Itex)),
        bgImg(newImgData(ImgFileType::Itex));
    i0Img->filePath = i0;
    bgImg->filePath = bg;
    QVERIFY(i0Img->load() && bgImg->load());
    ImgData *i0Ptr = i0Img.get(), *bgPtr = bgImg.get();

    HSgm s;
    QVERIFY(makeSinogram(set, s, true, 2.0, 0, {}));
    // Without I0 and background: I0 = 1, BG = 0; an intensity of 0 gives absorbance 0.
    QCOMPARE(s.width, 3);
    QCOMPARE(s.sgmRow(0)[0], std::log(1.0 / 1100));
    QCOMPARE(s.sgmRow(0)[2], std::log(1.0 / 50));

    set.i0Img = &i0Ptr;
    set.bgImg = &bgPtr;
    QVERIFY(makeSinogram(set, s, true, 2.0, 0, {}));
    QCOMPARE(s.sgmRow(0)[0], std::log(2000.0 / 1000));
    // Not above the background: d1 counts as 1, the absorbance is ln(I0 - BG).
    QCOMPARE(s.sgmRow(0)[1], std::log(2000.0));
    QCOMPARE(s.sgmRow(0)[2], std::log(2000.0));
    QCOMPARE(s.rawRow(0)[2], 50.0);

    // An I0 not above the background counts as 1 as well: here both differences do.
    bgPtr = i0Img.get();
    QVERIFY(makeSinogram(set, s, true, 2.0, 0, {}));
    QCOMPARE(s.sgmRow(0)[0], 0.0);
}

void TestSinogramGen::absorbanceMatchesLineIntegrals_data()
{
    QTest::addColumn<double>("corOffset"); // from the middle of the detector
    QTest::newRow("centre on a pixel") << 2.5;
    QTest::newRow("centre between pixels") << 2.75;
}

void TestSinogramGen::absorbanceMatchesLineIntegrals()
{
    QFETCH(double, corOffset);

    CtScan scan;
    scan.width = 96;
    scan.height = 4;
    scan.projections = 24;
    scan.rangeDeg = 180;
    scan.cor = (scan.width - 1) / 2.0 + corOffset;
    const Phantom phantom = Phantom::sheppLogan(35, 0.05);

    QTemporaryDir series;
    ImgDatas set;
    for (int k = 0; k < scan.projections; ++k) {
        const QString file = series.filePath(QStringLiteral("p-%1.img").arg(k));
        QVERIFY(writeItex16(file, scan.width, scan.height, projectionCounts(phantom, scan, k)));
        QVERIFY(set.add(file));
    }
    QVERIFY(writeItex16(series.filePath("i0.img"), scan.width, scan.height, flatCounts(scan)));
    QVERIFY(writeItex16(series.filePath("bg.img"), scan.width, scan.height, darkCounts(scan)));
    std::unique_ptr<ImgData> i0(newImgData(ImgFileType::Itex)), bg(newImgData(ImgFileType::Itex));
    i0->filePath = series.filePath("i0.img");
    bg->filePath = series.filePath("bg.img");
    QVERIFY(i0->load() && bg->load());
    ImgData *i0Ptr = i0.get(), *bgPtr = bg.get();
    set.i0Img = &i0Ptr;
    set.bgImg = &bgPtr;

    HSgm s;
    const int slice = 2;
    QVERIFY(makeSinogram(set, s, true, scan.cor, slice, {true, 12, 6}));
    QCOMPARE(s.height, 12);
    const int h = (s.width + 1) / 2;
    const int k0 = int(std::floor(scan.cor));
    const double f = scan.cor - k0;
    // The intensities the detector records, from the exact line integrals, interpolated
    // between the two pixels around each sample as the generator does.
    auto intensity = [&](int u, double theta) {
        return scan.flatAt(u, slice)
            * std::exp(-phantom.project(scan.offsetOf(u), theta, scan.heightOf(slice)));
    };
    double worst = 0, total = 0;
    for (int i = 0; i < s.height; ++i) {
        const double theta = scan.angle(6 + i);
        for (int j = 0; j < s.width; ++j) {
            const int u = k0 + j - (h - 1);
            const double flat = (1 - f) * scan.flatAt(u, slice) + f * scan.flatAt(u + 1, slice);
            const double seen = (1 - f) * intensity(u, theta) + f * intensity(u + 1, theta);
            const double expected = std::log(flat / seen);
            worst = std::max(worst, std::abs(s.sgmRow(i)[j] - expected));
            total += expected;
        }
    }
    QVERIFY2(total / (s.height * s.width) > 0.3, "the phantom absorbs noticeably");
    // What is left is the rounding of the recorded counts to integers.
    QVERIFY2(worst < 2e-3, qPrintable(QString::number(worst)));
    if (f == 0) {
        // On whole pixels the samples are the line integrals themselves.
        for (int j = 0; j < s.width; ++j) {
            const double exact = phantom.project(j - (h - 1), scan.angle(6), 0);
            QVERIFY(std::abs(s.sgmRow(0)[j] - exact) < 2e-3);
        }
    }
}

void TestSinogramGen::pictureOf360Degrees()
{
    QCOMPARE(imagesPer180(1800, 360, 1800), 900);
    QCOMPARE(imagesPer180(900, 180, 900), 900);
    QCOMPARE(imagesPer180(100, 0, 40), 40); // no usable range: the rows used
    QCOMPARE(imagesPer180(100, -90, 40), 40);
    QCOMPARE(imagesPer180(1800, 1e-9, 1800), 16384); // capped, not billions of rows

    HSgm s;
    s.resize(3, 2);
    const double raw[] = {0, 1, 2, 3, 4, 5};
    std::copy(raw, raw + 6, s.raw.begin());
    PlainColorScale scale;
    // Four rows per 180 degrees but two projections used: rows 2, 3, 6, 7 stay black.
    const QImage image = sinogramImage(s, 4, scale);
    QCOMPARE(image.size(), QSize(3, 8));
    QCOMPARE(scale.map.minV, 0.0);
    QCOMPARE(scale.map.maxV, 5.0);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
            const int g = scale.map.valueToGray(raw[i * 3 + j]);
            QCOMPARE(int(pixel(image, j, i)), g);
            QCOMPARE(int(pixel(image, 2 - j, 4 + i)), g); // mirrored, 180 degrees later
        }
    }
    for (int row : {2, 3, 6, 7})
        QCOMPARE(int(image.constScanLine(row)[1]), 0);
}

void TestSinogramGen::fourierPicture()
{
    PlainColorScale scale;
    HSgm empty;
    QVERIFY(fourierSinogramImage(empty, scale).isNull());

    // A constant sinogram has only the zero frequency, of the constant's size.
    HSgm s;
    s.resize(5, 4);
    std::fill(s.raw.begin(), s.raw.end(), 7.0);
    const QImage image = fourierSinogramImage(s, scale);
    QCOMPARE(image.size(), QSize(5, 8));
    QCOMPARE(scale.map.minV, -10.0);
    QCOMPARE(scale.map.maxV, 10.0);
    QCOMPARE(int(pixel(image, 0, 0)), scale.map.valueToGray(7.0));
    QCOMPARE(int(pixel(image, 1, 0)), scale.map.valueToGray(0.0));
    QCOMPARE(int(pixel(image, 0, 1)), scale.map.valueToGray(0.0));
}

QTEST_GUILESS_MAIN(TestSinogramGen)
#include "tst_sinogramgen.moc"
