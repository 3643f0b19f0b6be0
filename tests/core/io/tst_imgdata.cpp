/*
 * Qt Test cases for the image readers and the image set. They cover magic-byte type detection, the
 * ITEX comment header parser and its refusals, and raw pixel reads through row and column. They
 * also cover the size rule and list positions kept by ImgDatas, and rendering one image to a grey
 * QImage with a colour scale. Each case writes its input into one temporary directory with the
 * writers from imagewriters.h, then reads it back through the production classes. Each expected
 * warning is registered with ignoreMessage before the call that logs it, and a registered message
 * that never arrives fails the case.
 */
#include "processing/colormapping.h"
#include "imagewriters.h"
#include "io/imgdata.h"
#include "io/imgdataitex.h"
#include "io/imgdatas.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestImgData : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each case; an invalid directory would make every path below useless, so it fails
    // the case at once.
    void init() { QVERIFY(dir.isValid()); }
    void fileTypes_data();
    void fileTypes();
    void itexHeader_data();
    void itexHeader();
    void itexPixels_data();
    void itexPixels();
    void setSizeRules();
    void positionsInTheSelectedList();
    void makeImageAndColourScale();

private:
    QString path(const QString &name) const { return dir.filePath(name); }
    QString writeRaw(const QString &name, const QByteArray &bytes);
    QTemporaryDir dir;
};

// Writes the bytes verbatim, with no format header, and returns the full path. A failed open
// aborts the whole run through qFatal instead of failing one case.
QString TestImgData::writeRaw(const QString &name, const QByteArray &bytes)
{
    QFile f(path(name));
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write");
    f.write(bytes);
    return f.fileName();
}

void TestImgData::fileTypes_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<ImgFileType>("type");
    // clang-format off
    QTest::newRow("ITEX") << QByteArray("IMxx") << ImgFileType::Itex;
    // The explicit length 4 keeps the embedded NUL; without it QByteArray would stop at the first
    // zero byte and store only "II*".
    QTest::newRow("TIFF little-endian") << QByteArray("II*\0", 4) << ImgFileType::Tiff;
    QTest::newRow("TIFF big-endian") << QByteArray("MM\0*", 4) << ImgFileType::Tiff;
    QTest::newRow("other") << QByteArray("\x89PNG") << ImgFileType::Unknown;
    // Shorter than any magic, so no format can match it.
    QTest::newRow("one byte") << QByteArray("I") << ImgFileType::Unknown;
    QTest::newRow("empty") << QByteArray() << ImgFileType::Unknown;
    // clang-format on
}

// Detection and factory must agree: newImgData gives null exactly when detection says Unknown. The
// second half shows a missing file passing through both format probes, each logging that it can
// not open, before it is reported unknown.
void TestImgData::fileTypes()
{
    QFETCH(QByteArray, head);
    QFETCH(ImgFileType, type);
    const QString file = writeRaw("typed", head);
    // Only unknown files log a warning; known heads pass silently.
    if (type == ImgFileType::Unknown)
        QTest::ignoreMessage(QtWarningMsg, qPrintable("Unknown file type : " + file));
    QCOMPARE(imgFileTypeOf(file), type);
    const std::unique_ptr<ImgData> reader(newImgData(type));
    QCOMPARE(reader == nullptr, type == ImgFileType::Unknown);

    const QString missing = path("missing.img");
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("Check File Type (ITEX):: Can not open " + missing));
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("Check File Type (TIFF):: Can not open " + missing));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Unknown file type : " + missing));
    QCOMPARE(imgFileTypeOf(missing), ImgFileType::Unknown);
}

// Accepted rows give the size, bytes per pixel and exposure time the loader must find. Refused
// rows give width 0 and a pixel block that fits the header's claim, except the truncation rows, so
// the comment is what fails.
void TestImgData::itexHeader_data()
{
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<qint64>("pixelBytes"); // -1: exactly width x height x B of the result
    QTest::addColumn<int>("width"); // 0: refused
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bytesPerPixel");
    QTest::addColumn<double>("expTime");
    QTest::addColumn<QString>("message"); // start of the refusal message

    // clang-format off
    QTest::newRow("plain") << QByteArray("Prop_ImageWidth=64,Prop_ImageHeight=48,BytesPerPixel=2,")
                           << -1LL << 64 << 48 << 2 << 1.0 << "";
    // Corners 10,20 and 23,27 give width 23 - 10 = 13 and height 27 - 20 = 7.
    QTest::newRow("area source") << QByteArray("areSource=\"10,20,23,27\",BytesPerPixel=4,")
                                 << -1LL << 13 << 7 << 4 << 1.0 << "";
    // The zero width is replaced by the area's 5 - 0 = 5, while the explicit height 3 wins over
    // the area's 9.
    QTest::newRow("zero width falls back to area")
        << QByteArray("Prop_ImageWidth=0,areSource=\"0,0,5,9\",Prop_ImageHeight=3,BytesPerPixel=2,")
        << -1LL << 5 << 3 << 2 << 1.0 << "";
    // The 999 sits inside quotes and must not be read as a width; the later plain entry gives 4.
    QTest::newRow("quoted comma does not split")
        << QByteArray("Note=\"a,Prop_ImageWidth=999\",Prop_ImageWidth=4,Prop_ImageHeight=2,BytesPerPixel=2,")
        << -1LL << 4 << 2 << 2 << 1.0 << "";
    // Both keys set the same exposure field, and the one that comes later, 2.5, is expected.
    QTest::newRow("exposure times, later wins")
        << QByteArray("Prop_ExposureTime2=0.5,Prop_ExposureTime1=2.5,Prop_ImageWidth=2,Prop_ImageHeight=2,BytesPerPixel=2,")
        << -1LL << 2 << 2 << 2 << 2.5 << "";
    // Only entries ended by a comma count, so the trailing height is lost and the size stays
    // unknown.
    QTest::newRow("last entry has no effect")
        << QByteArray("Prop_ImageWidth=4,BytesPerPixel=2,Prop_ImageHeight=2")
        << 16LL << 0 << 0 << 0 << 0.0 << "ITEX file gives no image size";
    // The leading blank makes the key " Prop_ImageHeight", which matches nothing.
    QTest::newRow("key after a blank has no effect")
        << QByteArray("Prop_ImageWidth=4, Prop_ImageHeight=2,BytesPerPixel=2,")
        << 16LL << 0 << 0 << 0 << 0.0 << "ITEX file gives no image size";
    QTest::newRow("width not a number")
        << QByteArray("Prop_ImageWidth=abc,Prop_ImageHeight=2,BytesPerPixel=2,")
        << 16LL << 0 << 0 << 0 << 0.0 << "ITEX file gives no image size";
    QTest::newRow("no comment") << QByteArray() << 16LL << 0 << 0 << 0 << 0.0
                                << "ITEX file has no comment";
    QTest::newRow("three bytes per pixel")
        << QByteArray("Prop_ImageWidth=2,Prop_ImageHeight=2,BytesPerPixel=3,")
        << 12LL << 0 << 0 << 0 << 0.0 << "ITEX file has BytesPerPixel=3, not 2 or 4";
    QTest::newRow("no bytes per pixel")
        << QByteArray("Prop_ImageWidth=2,Prop_ImageHeight=2,")
        << 16LL << 0 << 0 << 0 << 0.0 << "ITEX file has BytesPerPixel=0, not 2 or 4";
    // 31 bytes is one short of the 4 x 4 x 2 = 32 the header claims.
    QTest::newRow("truncated pixel block")
        << QByteArray("Prop_ImageWidth=4,Prop_ImageHeight=4,BytesPerPixel=2,")
        << 31LL << 0 << 0 << 0 << 0.0 << "ITEX file is shorter than its 4 x 4 x 2 byte pixel block";
    // Dimensions at the int maximum over a 64-byte block; only the start of the message is
    // checked, not the byte count after it.
    QTest::newRow("size beyond any file")
        << QByteArray("Prop_ImageWidth=2147483647,Prop_ImageHeight=2147483647,BytesPerPixel=4,")
        << 64LL << 0 << 0 << 0 << 0.0 << "ITEX file is shorter than its 2147483647 x 2147483647 x 4";
    // clang-format on
}

void TestImgData::itexHeader()
{
    QFETCH(QByteArray, comment);
    QFETCH(qint64, pixelBytes);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bytesPerPixel);
    QFETCH(double, expTime);
    QFETCH(QString, message);

    // Rows marked -1 derive the block from the expected result: "plain" gives 64 x 48 x 2 = 6144
    // bytes.
    const qint64 blockSize = pixelBytes >= 0 ? pixelBytes : qint64(width) * height * bytesPerPixel;
    const QString file = path("header.img");
    // Every byte is 0x01, so each pixel reads as 0x0101 or 0x01010101 whatever the byte order.
    QVERIFY(writeItex(file, comment, QByteArray(blockSize, '\x01')));

    ImgDataITEX img;
    img.filePath = file;
    // Anchored and escaped, the message matches as a literal prefix, so trailing details may vary.
    if (!message.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^" + QRegularExpression::escape(message)));
    // load and ready both follow acceptance; a refused file leaves width and height at 0.
    QCOMPARE(img.load(), width > 0);
    QCOMPARE(img.ready, width > 0);
    QCOMPARE(img.width, width);
    QCOMPARE(img.height, height);
    if (width > 0) {
        QCOMPARE(img.bytesPerPixel, bytesPerPixel);
        // Pixels start after the 64-byte fixed header plus the comment, so a comment of n bytes
        // puts them at 64 + n.
        QCOMPARE(img.pixelOffset, 64 + int(comment.size()));
        QCOMPARE(img.expTime, expTime);
        std::vector<double> row(static_cast<size_t>(width));
        const double one = bytesPerPixel == 2 ? 0x0101 : 0x01010101;
        // The last pixel of the last row is the final bytes of the block, so a wrong offset or
        // length would misread it.
        QCOMPARE(img.row(height - 1, row.data())[width - 1], one);
    }
}

void TestImgData::itexPixels_data()
{
    QTest::addColumn<int>("bytesPerPixel");
    QTest::newRow("16-bit") << 2;
    QTest::newRow("32-bit") << 4;
}

// Writes a 5 x 3 image, reads it through the reader chosen by detection row by row and down the
// last column, then probes one index past each edge.
void TestImgData::itexPixels()
{
    QFETCH(int, bytesPerPixel);
    const int w = 5, h = 3;
    std::vector<std::uint32_t> pixels(w * h);
    for (int i = 0; i < w * h; ++i)
        pixels[i] = std::uint32_t(i * 1000 + 7);
    pixels.back() = bytesPerPixel == 2 ? 65535u : 4000000000u; // top of the unsigned range
    const QString file = path("pixels.img");
    QVERIFY(
        writeItex(file, itexComment(w, h, bytesPerPixel), packLittleEndian(pixels, bytesPerPixel)));

    std::unique_ptr<ImgData> img(newImgData(imgFileTypeOf(file)));
    img->filePath = file;
    QVERIFY(img->load());
    std::vector<double> buf(w);
    for (int y = 0; y < h; ++y) {
        img->row(y, buf.data());
        for (int x = 0; x < w; ++x)
            QCOMPARE(buf[x], double(pixels[y * w + x]));
    }
    std::vector<double> col(h);
    img->column(w - 1, col.data());
    QCOMPARE(col[h - 1], double(pixels.back()));
    // The top of the last column is row 0's last pixel, index w - 1 = 4, value 4007.
    QCOMPARE(col[0], double(pixels[w - 1]));
    // Outside the image: zeros, never a read past the block.
    img->row(h, buf.data());
    QCOMPARE(buf[0], 0.0);
    // The other edge; only the first element is checked in each case.
    img->column(-1, col.data());
    QCOMPARE(col[0], 0.0);
}

// The first accepted image fixes the set's width and height, later files must match them, and only
// clear() forgets them.
void TestImgData::setSizeRules()
{
    const QString a = path("a.img"), b = path("b.img"), other = path("other.img");
    QVERIFY(writeItex16(a, 4, 3, std::vector<std::uint32_t>(12, 1)));
    QVERIFY(writeItex16(b, 4, 3, std::vector<std::uint32_t>(12, 2)));
    QVERIFY(writeItex16(other, 3, 4, std::vector<std::uint32_t>(12, 3)));
    // Four bytes that match no magic.
    const QString unknown = writeRaw("unknown.img", "XXXX");

    ImgDatas set;
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Unknown file type : " + unknown));
    QVERIFY(!set.add(unknown));
    QCOMPARE(set.count(), 0);

    QVERIFY(set.add(other)); // the first image fixes the size
    QCOMPARE(set.width, 3);
    QCOMPARE(set.height, 4);
    // The message gives the set's size first, then the offered file's.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Mismatch image size: (3, 4) != (4, 3) : " + a));
    QVERIFY(!set.add(a));
    QCOMPARE(set.count(), 1);

    set.clearImgs(); // keeps the size
    QCOMPARE(set.count(), 0);
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Mismatch image size: (3, 4) != (4, 3) : " + a));
    QVERIFY(!set.add(a));

    // Unlike clearImgs, clear also forgets the size, so 4 x 3 images are accepted again.
    set.clear();
    QVERIFY(set.add(a));
    QVERIFY(set.add(b));
    QCOMPARE(set.count(), 2);
    QCOMPARE(set.imgs.at(1)->filePath, b);

    const QString truncated = path("truncated.img");
    // 23 bytes is one short of 4 x 3 x 2 = 24. The reader's own warning comes first, then the
    // set's.
    QVERIFY(writeItex(truncated, itexComment(4, 3, 2), QByteArray(23, '\0')));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ITEX file is shorter"));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("File is not ready to access " + truncated));
    QVERIFY(!set.add(truncated));
    QCOMPARE(set.count(), 2);
}

// Each image in the set records its place in the list of files offered, refused ones included, so
// positions map images back to their place in the data set.
void TestImgData::positionsInTheSelectedList()
{
    const QString a = path("pa.img"), b = path("pb.img"), truncated = path("p-truncated.img");
    QVERIFY(writeItex16(a, 4, 3, std::vector<std::uint32_t>(12, 1)));
    QVERIFY(writeItex16(b, 4, 3, std::vector<std::uint32_t>(12, 2)));
    QVERIFY(writeItex(truncated, itexComment(4, 3, 2), QByteArray(23, '\0')));
    // A refused truncated file logs these two warnings in this order.
    auto expectRefusal = [&] {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ITEX file is shorter"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^File is not ready to access"));
    };

    // Offered in turn, a refused file keeps its place: the image after it stands at 2.
    ImgDatas set;
    QVERIFY(set.add(a));
    expectRefusal();
    QVERIFY(!set.add(truncated));
    QVERIFY(set.add(b));
    QCOMPARE(set.count(), 2);
    QCOMPARE(set.position(0), 0);
    QCOMPARE(set.position(1), 2);
    // a, the truncated file and b: three selected, one refused.
    QCOMPARE(set.selectedCount(), 3);
    QCOMPARE(set.refusedCount(), 1);
    QTest::ignoreMessage(QtWarningMsg,
                         "1 of 3 files of the data set were refused; their "
                         "projections are left out");
    set.reportRefused();

    // Given positions; a refused last file still counts as selected, and the next file goes
    // after it, as does one given a negative position.
    QVERIFY(set.add(b, 5));
    expectRefusal();
    QVERIFY(!set.add(truncated, 7));
    // The refused file at 7 still counts, so the list now holds 8 entries.
    QCOMPARE(set.selectedCount(), 8);
    // With no position, the image goes to 8, after the last counted entry. The -1 is treated the
    // same and goes to 9.
    QVERIFY(set.add(a));
    QVERIFY(set.add(a, -1));
    QCOMPARE(set.position(2), 5);
    QCOMPARE(set.position(3), 8);
    QCOMPARE(set.position(4), 9);
    QCOMPARE(set.selectedCount(), 10);

    // Emptying the set starts the list anew; images put in by hand stand at their index.
    set.clearImgs();
    // clearImgs resets the list as well as emptying the images.
    QCOMPARE(set.selectedCount(), 0);
    QVERIFY(set.add(b));
    QCOMPARE(set.position(0), 0);
    set.clear();
    QCOMPARE(set.selectedCount(), 0);
    QCOMPARE(set.refusedCount(), 0);
    // An image appended straight to imgs has no recorded position and reports its index, 0.
    std::unique_ptr<ImgData> byHand(newImgData(ImgFileType::Itex));
    byHand->filePath = a;
    QVERIFY(byHand->load());
    set.imgs.append(byHand.release());
    QCOMPARE(set.position(0), 0);
    QCOMPARE(set.selectedCount(), 1);
    // From here any warning matching "refused" fails the case.
    QTest::failOnWarning(QRegularExpression("refused"));
    set.reportRefused(); // nothing refused, nothing logged
}

// Renders a 3 x 2 ramp from 100 to 600 to Format_Grayscale8. With an unfixed scale, makeImage sets
// the scale to the data range. Each successful call emits imageUpdated once, while out-of-range
// indices fail without a signal.
void TestImgData::makeImageAndColourScale()
{
    const QString file = path("ramp.img");
    std::vector<std::uint32_t> ramp = {100, 200, 300, 400, 500, 600};
    QVERIFY(writeItex16(file, 3, 2, ramp));
    ImgDatas set;
    QVERIFY(set.add(file));
    // The spy is attached after add, so it counts only makeImage calls.
    QSignalSpy updated(&set, &ImgDatas::imageUpdated);

    PlainColorScale scale;
    QImage image;
    QVERIFY(!set.makeImage(-1, image, scale));
    // With one image, index 0 is the only valid one.
    QVERIFY(!set.makeImage(1, image, scale));
    QCOMPARE(updated.count(), 0);

    QVERIFY(set.makeImage(0, image, scale));
    QCOMPARE(updated.count(), 1);
    QCOMPARE(scale.map.minV, 100.0);
    QCOMPARE(scale.map.maxV, 600.0);
    QCOMPARE(image.format(), QImage::Format_Grayscale8);
    QCOMPARE(image.size(), QSize(3, 2));
    // The minimum, 100, maps to 0.
    QCOMPARE(int(image.constScanLine(0)[0]), 0);
    // (300 - 100) / (600 - 100) = 0.4, and 0.4 x 256 = 102.4 truncates to 102.
    QCOMPARE(int(image.constScanLine(0)[2]), int(0.4 * 256)); // 300 is 2/5 of the range
    // The maximum gives 1.0 x 256 = 256, held to 255.
    QCOMPARE(int(image.constScanLine(1)[2]), 255);

    // A fixed range stays as typed.
    scale.fixed = true;
    scale.map.minV = 0;
    scale.map.maxV = 1000;
    QVERIFY(set.makeImage(0, image, scale));
    QCOMPARE(scale.map.minV, 0.0);
    QCOMPARE(scale.map.maxV, 1000.0);
    // 600 in 0..1000 is 0.6, and 0.6 x 256 = 153.6 truncates to 153.
    QCOMPARE(int(image.constScanLine(1)[2]), int(0.6 * 256));
}

QTEST_GUILESS_MAIN(TestImgData)
#include "tst_imgdata.moc"
