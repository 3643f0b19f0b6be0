/*
 * Round-trips TIFF files through ImgDatas. A table of sample widths, float or integer samples,
 * byte orders, strip or tile layouts and compressions is written by writeTiff and read back value
 * for value. Three more files must be refused, each with a specific warning. The refusal cases
 * share one ImgDatas, so each refusal is shown to leave it empty.
 */
#include "imagewriters.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <tiffio.h>

#include <memory>

class TestImgDataTiff : public QObject
{
    Q_OBJECT

private slots:
    void variantsReadBackExactly_data();
    void variantsReadBackExactly();
    void refusals();

private:
    QTemporaryDir dir;
};

// Each row picks a sample width, integer or float samples, byte order, strip or tile layout and a
// libtiff compression code.
void TestImgDataTiff::variantsReadBackExactly_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("floats");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<bool>("tiled");
    QTest::addColumn<int>("compression");
    // clang-format off
    QTest::newRow("8-bit strips")          << 8  << false << false << false << COMPRESSION_NONE;
    QTest::newRow("16-bit little-endian")  << 16 << false << false << false << COMPRESSION_NONE;
    QTest::newRow("16-bit big-endian")     << 16 << false << true  << false << COMPRESSION_NONE;
    QTest::newRow("32-bit unsigned")       << 32 << false << false << false << COMPRESSION_NONE;
    QTest::newRow("32-bit float, big")     << 32 << true  << true  << false << COMPRESSION_NONE;
    QTest::newRow("16-bit LZW")            << 16 << false << false << false << COMPRESSION_LZW;
    QTest::newRow("16-bit deflate, big")   << 16 << false << true  << false << COMPRESSION_ADOBE_DEFLATE;
    QTest::newRow("16-bit tiles")          << 16 << false << false << true  << COMPRESSION_NONE;
    QTest::newRow("float tiles, deflate")  << 32 << true  << false << true  << COMPRESSION_ADOBE_DEFLATE;
    QTest::newRow("8-bit packbits tiles")  << 8  << false << true  << true  << COMPRESSION_PACKBITS;
    // clang-format on
}

void TestImgDataTiff::variantsReadBackExactly()
{
    QFETCH(int, bits);
    QFETCH(bool, floats);
    QFETCH(bool, bigEndian);
    QFETCH(bool, tiled);
    QFETCH(int, compression);

    // Sizes that are no multiple of the 16 x 16 tiles or the 3-row strips.
    const int w = 37, h = 23;
    // Integer rows use 2^bits - 1, the largest value their width holds; float rows use 1e6.
    const double top = floats ? 1e6 : (bits == 8 ? 255 : bits == 16 ? 65535 : 4294967295.0);
    std::vector<double> pixels(size_t(w) * h);
    for (int i = 0; i < w * h; ++i)
        pixels[i] = floats ? (i - 300) * 0.25 : double((i * 7919) % 251);
    pixels.back() = top;

    const QString file = dir.filePath("variant.tif");
    TiffOptions options;
    options.bitsPerSample = bits;
    options.floatSamples = floats;
    options.bigEndian = bigEndian;
    options.tiled = tiled;
    options.compression = compression;
    QVERIFY(writeTiff(file, w, h, pixels, options));

    ImgDatas set;
    QVERIFY(set.add(file));
    QCOMPARE(set.width, w);
    QCOMPARE(set.height, h);
    // The set holds exactly this one image.
    const ImgData &img = *set.imgs.first();
    std::vector<double> row(w);
    for (int y = 0; y < h; ++y) {
        img.row(y, row.data());
        for (int x = 0; x < w; ++x)
            QCOMPARE(row[x], pixels[size_t(y) * w + x]);
    }
    std::vector<double> col(h);
    img.column(w - 1, col.data());
    // The bottom of the last column lies in the strip or tile that the image edge cuts short.
    QCOMPARE(col[h - 1], top);
}

void TestImgDataTiff::refusals()
{
    const std::vector<double> pixels(12, 5.0);
    // Colour images are no projections.
    const QString rgb = dir.filePath("rgb.tif");
    TiffOptions colour;
    colour.bitsPerSample = 8;
    colour.samplesPerPixel = 3;
    QVERIFY(writeTiff(rgb, 4, 3, pixels, colour));
    ImgDatas set;
    // The reader's specific warning comes before the set's generic not-ready one.
    QTest::ignoreMessage(
        QtWarningMsg,
        qPrintable("TIFF file has 3 samples per pixel, not one grey channel we read : " + rgb));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("File is not ready to access " + rgb));
    QVERIFY(!set.add(rgb));

    // A file cut short in its pixel data loads nothing.
    const QString good = dir.filePath("good.tif");
    std::vector<double> big(64 * 64, 1234.0);
    QVERIFY(writeTiff(good, 64, 64, big));
    QFile f(good);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // The strips come first and the directory last, so a cut file has lost its directory.
    const QString cut = dir.filePath("cut.tif");
    QFile c(cut);
    QVERIFY(c.open(QIODevice::WriteOnly));
    c.write(bytes.left(600));
    c.close();
    // Opening fails outright, so the warning is the one about reading props rather than a pixel
    // read error.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Can not open TIFF file to read props. " + cut));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("File is not ready to access " + cut));
    QVERIFY(!set.add(cut));
    QCOMPARE(set.count(), 0);

    // Found by fuzzing: a header of 63220 x 10243 float pixels in a file of 286 bytes, which
    // once set 2.6 GB aside before the read failed.
    const QString lying = dir.filePath("lying.tif");
    QFile l(lying);
    QVERIFY(l.open(QIODevice::WriteOnly));
    // A 286-byte file whose header claims an image of 63220 x 10243 float pixels.
    l.write(QByteArray::fromHex(
        "49492a009800000000509a4400509a4400509a4400509a4400509a4400509a4400509a4400509a4400509a44"
        "00509a4400509a4400509a4400509a4400509a4400509a4400509a44000044509a44509a00509a4400509a44"
        "00509a4400509a4400509a4400509a4400509a4400509a440050f84400509a4400509a4400509a4400509a44"
        "00509a4400509a4400509a4400509a4400509a440b000001030001000000f4f6000001010300010000000328"
        "005d020103000100000020000000030103000100000001000000060103000100000001000000110104000100"
        "00000801030001000000010000001601030001000000030000001701040001000000900000001c0103000100"
        "00000100000043010300010000000300000000000000"));
    l.close();
    // The expected warning shows the reader compares the claimed pixel count with the file length
    // and refuses with a size message, not a read error.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("TIFF file of 286 bytes is too small for 63220 x 10243 "
                                    "pixels : " + lying));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("File is not ready to access " + lying));
    QVERIFY(!set.add(lying));
    QCOMPARE(set.count(), 0);
}

QTEST_GUILESS_MAIN(TestImgDataTiff)
#include "tst_imgdatatiff.moc"
