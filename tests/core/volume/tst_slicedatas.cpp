/*
 * Tests how SliceDatas loads slices from files. It reads result data files that start with a magic
 * line and range headers, comma-separated slice text files sized by X-NUM and Y-NUM lines, and
 * pictures recognised by their content. Each test writes files into a temporary directory and
 * passes their paths to filesSelected. It then checks the signals, the slice size sw x sh, values
 * read through value(j, x, y), the data range dMin/dMax, the thresholds and the histogram. One
 * test round-trips files written by formatResultData, and another checks that oversized or
 * malformed files are refused.
 */
#include "processing/filteroptions.h"
#include "io/resultfile.h"
#include "volume/slicedatas.h"
#include "volume/vec3.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <vector>

class TestSliceDatas : public QObject
{
    Q_OBJECT

private slots:
    void resultDataFiles_data();
    void resultDataFiles();
    void roundTripOfSavedResults_data();
    void roundTripOfSavedResults();
    void sliceTextFile();
    void sizeAndConstantRules_data();
    void sizeAndConstantRules();
    void imageValuesAreTheBlueComponent();
    void histogramAndPicture();
    void untrustedFilesAreRefused_data();
    void untrustedFilesAreRefused();
    void vec3IsAMetaType();

private:
    // Writes bytes to a file in the temporary directory and returns its path; qFatal stops the
    // whole run if the file cannot be opened or fully written.
    QString write(const QString &name, const QByteArray &content);
    QString writeImage(const QString &name, int w, int h, int grey);

    // One directory shared by all slots; rows reuse file names, and Truncate overwrites the old
    // contents.
    QTemporaryDir dir;
};

QString TestSliceDatas::write(const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A grey PNG of the given grey with two darker and lighter pixels, or all of grey -grey (a
// constant picture) when grey is negative.
QString TestSliceDatas::writeImage(const QString &name, int w, int h, int grey)
{
    QImage img(w, h, QImage::Format_Grayscale8);
    const int g = grey < 0 ? -grey : grey;
    img.fill(QColor(g, g, g));
    // Only a non-negative grey gets the two odd pixels, so a negative grey yields a constant
    // picture, which the loader refuses.
    if (grey >= 0) {
        img.setPixelColor(0, 0, Qt::black);
        img.setPixelColor(1, 0, QColor(200, 200, 200));
    }
    const QString path = dir.filePath(name);
    if (!img.save(path, "PNG"))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Inclusive range 0..3 by 0..2, which gives a 4 x 3 array.
static const QByteArray header0043 = "#ZRVK-CTImg\n"
                                     "# Range_X0       : 0\n"
                                     "# Range_Y0       : 0\n"
                                     "# Range_X1       : 3\n"
                                     "# Range_Y1       : 2\n"
                                     "# sx,sy, ex,ey   : 0\t0\t3\t2\n";

// Flattens slice j row by row, so pixel (x, y) lands at index y * sw + x.
static QList<double> valuesOf(const SliceDatas &d, int j)
{
    QList<double> v;
    for (int y = 0; y < d.sh; ++y)
        for (int x = 0; x < d.sw; ++x)
            v.append(d.value(j, x, y));
    return v;
}

void TestSliceDatas::resultDataFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QList<double>>("values");

    QByteArray twelve = header0043;
    QList<double> expected;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // For example, point (2, 1) holds 10 + 2 + 0.25 = 12.25.
            twelve += QByteArray::number(x) + '\t' + QByteArray::number(y) + '\t'
                + QByteArray::number(10 + x + 0.25 * y) + '\n';
            expected.append(10 + x + 0.25 * y);
        }
    QTest::newRow("region (0,0)-(3,2) gives 4x3") << twelve << 4 << 3 << expected;

    // Traced: "2 1 5.5" fills index 1*4+2 = 6; "99999999999 2 -1" reads x as 0 and fills index 8;
    // "1 y 3" reads y as 0 and fills index 1; "3 2" has too few items and is dropped.
    QTest::newRow("blanks, tabs, outside points, 32-bit parse failures read as 0")
        << header0043
            + "\n   \n 2 \t 1\t\t5.5 \n"
              "4 0 9\n-1 0 9\n0 3 9\n" // outside the array: dropped
              "99999999999 2 -1\n" // x does not fit in 32 bits: x = 0
              "1 y 3\n" // y is no integer: y = 0
              "3 2\n" // too few items
        << 4 << 3 << QList<double>{0, 3, 0, 0, 0, 0, 5.5, 0, -1, 0, 0, 0};

    // The "1 1 7" line comes before the range is known and is skipped; X1 = Y1 = 1 then gives 2 x
    // 2, with (1, 0) = 2 at index 1 and (0, 1) = -3 at index 2.
    QTest::newRow("data before the range is skipped, the next line tries again")
        << QByteArray("#ZRVK-CTImg\n1 1 7\n# Range_X1 : 1\n# Range_Y1 : 1\n1 0 2\n0 1 -3\n") << 2
        << 2 << QList<double>{0, 2, -3, 0};
}

void TestSliceDatas::resultDataFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QList<double>, values);

    const QString f = write("r.dat", text);
    SliceDatas d;
    // The spies are attached before filesSelected, and their counts are checked as soon as it
    // returns, with no waiting.
    QSignalSpy cleared(&d, &SliceDatas::cleared);
    QSignalSpy loaded(&d, &SliceDatas::loadedNewFile);
    QSignalSpy finished(&d, &SliceDatas::loadFilesFinished);
    d.filesSelected({f});

    QCOMPARE(cleared.size(), 1);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded[0][0].toString(), f);
    QVERIFY(d.hasData);
    QCOMPARE(d.ss(), 1);
    QVERIFY(!d.slices[0].isImage);
    QCOMPARE(d.sw, width);
    QCOMPARE(d.sh, height);
    QCOMPARE(valuesOf(d, 0), values);

    // After a load the thresholds span the whole data range and the histogram is ready.
    QCOMPARE(d.thLow, d.dMin);
    QCOMPARE(d.thHigh, d.dMax);
    QVERIFY(d.histReady);
}

void TestSliceDatas::roundTripOfSavedResults_data()
{
    QTest::addColumn<double>("x0");
    QTest::addColumn<double>("z0");
    QTest::addColumn<double>("x1");
    QTest::addColumn<double>("z1");
    QTest::addColumn<QByteArray>("extraHeader");

    QTest::newRow("whole grid") << 0.0 << 0.0 << 6.0 << 5.0 << QByteArray();
    // A region away from (0, 0) fills its own array, point (x0, z0) at index (0, 0).
    QTest::newRow("inner region") << 2.0 << 1.0 << 5.0 << 4.0 << QByteArray();
    // Header lines of the options and of a followed centre are read past.
    QTest::newRow("options and centre in the header")
        << 0.0 << 0.0 << 6.0 << 5.0
        << qualityHeaderLines({FilterPadding::Edge, FilterWindow::Hann}, 21)
            + centreHeaderLine(61.9355);
}

void TestSliceDatas::roundTripOfSavedResults()
{
    QFETCH(double, x0);
    QFETCH(double, z0);
    QFETCH(double, x1);
    QFETCH(double, z1);
    QFETCH(QByteArray, extraHeader);

    // Grid value 0.01 x - 0.1 z, so it rises along x and falls along z.
    const int rows = 5, columns = 6;
    std::vector<double> grid(rows * columns);
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < columns; ++x)
            grid[z * columns + x] = 0.01 * x - 0.1 * z;
    const CalcRegion region{x0, z0, x1, z1};
    const ResultLimits limits;
    const QString f =
        write("saved-00001.dat",
              formatResultData(grid.data(), rows, columns, region, limits, extraHeader));

    SliceDatas d;
    d.filesSelected({f});
    QVERIFY(d.hasData);
    // For the inner region this gives 5 - 2 = 3 columns and 4 - 1 = 3 rows.
    QCOMPARE(d.sw, int(x1 - x0));
    QCOMPARE(d.sh, int(z1 - z0));
    for (int y = 0; y < d.sh; ++y)
        for (int x = 0; x < d.sw; ++x)
            QCOMPARE(d.value(0, x, y), grid[(y + int(z0)) * columns + x + int(x0)] + limits.offset);
    // The minimum lies at the smallest x and the last row z1 - 1; for the inner region that is
    // 0.02 - 0.3 = -0.28 plus the offset.
    QCOMPARE(d.dMin, 0.01 * x0 - 0.1 * (z1 - 1) + limits.offset);
    QCOMPARE(d.dMax, 0.01 * (x1 - 1) - 0.1 * z0 + limits.offset);
}

void TestSliceDatas::sliceTextFile()
{
    // X-NUM 101 and Y-NUM 51 give a 100 x 50 array. The first data line (10, 20) becomes (0, 0)
    // and (109, 69) becomes (99, 49), so x values 110 and 9 and y value 70 fall outside. The comma
    // form "#, Y-NUM, 51" is read as well, and blanks around commas are ignored.
    const QString f = write("s.txt",
                            "## 240301 slice\n"
                            "7, 8, 99\n" // before the size is known: skipped
                            "# X-NUM 101\n"
                            "#, Y-NUM, 51\n"
                            "# other header, 3\n"
                            "10, 20, 1.5\n" // the first data line anchors the array
                            "109,69,2.5\n" // the far corner
                            "110, 20, 9\n9, 20, 9\n10, 70, 9\n" // outside
                            "11,\t20 , -4\n");
    SliceDatas d;
    d.filesSelected({f});
    QVERIFY(d.hasData);
    QCOMPARE(d.sw, 100);
    QCOMPARE(d.sh, 50);
    QCOMPARE(d.value(0, 0, 0), 1.5);
    QCOMPARE(d.value(0, 99, 49), 2.5);
    QCOMPARE(d.value(0, 1, 0), -4.0);
    QCOMPARE(d.dMin, -4.0);
    QCOMPARE(d.dMax, 2.5);
    // Reading outside the stack gives 0 rather than stepping out of the arrays.
    QCOMPARE(d.value(0, 100, 0), 0.0);
    // Slice index 1 lies past the single loaded slice.
    QCOMPARE(d.value(1, 0, 0), 0.0);
}

void TestSliceDatas::sizeAndConstantRules_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("accepted");

    // The first readable file fixes the size, and later files of another size are refused.
    QTest::newRow("big first") << QStringList{"big1.png", "small.png", "big2.png"}
                               << QStringList{"big1.png", "big2.png"};
    QTest::newRow("small first") << QStringList{"small.png", "big1.png", "big2.png"}
                                 << QStringList{"small.png"};
    // flatsmall.png is refused as constant, but its 128 x 128 size still fixes the size, so
    // big1.png is refused and small.png accepted.
    QTest::newRow("a refused constant file still fixes the size")
        << QStringList{"flatsmall.png", "big1.png", "small.png"} << QStringList{"small.png"};
    QTest::newRow("unreadable files do not fix it")
        << QStringList{"missing.png", "junk.txt", "big1.png"} << QStringList{"big1.png"};
    // The all-zero file is refused; data.dat holds x * y and is accepted.
    QTest::newRow("an all-zero data file is refused")
        << QStringList{"zero.dat", "data.dat"} << QStringList{"data.dat"};
    QTest::newRow("nothing accepted") << QStringList{"zero.dat", "junk.txt"} << QStringList{};
}

void TestSliceDatas::sizeAndConstantRules()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, accepted);

    writeImage("big1.png", 256, 256, 50);
    writeImage("big2.png", 256, 256, 60);
    writeImage("small.png", 128, 128, 70);
    // Grey -90 gives a constant picture of grey 90.
    writeImage("flatsmall.png", 128, 128, -90);
    write("junk.txt", "no slice here\n1 2 3\n");
    QByteArray zero = header0043, data = header0043;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const QByteArray pos = QByteArray::number(x) + ' ' + QByteArray::number(y) + ' ';
            zero += pos + "0\n";
            data += pos + QByteArray::number(x * y) + '\n';
        }
    write("zero.dat", zero);
    write("data.dat", data);

    QStringList files;
    for (const QString &n : names)
        files.append(dir.filePath(n));
    SliceDatas d;
    QSignalSpy loaded(&d, &SliceDatas::loadedNewFile);
    QSignalSpy finished(&d, &SliceDatas::loadFilesFinished);
    d.filesSelected(files);

    QStringList got;
    // Each loadedNewFile carries the accepted path, so the file names come out in load order.
    for (const auto &args : loaded)
        got.append(QFileInfo(args[0].toString()).fileName());
    QCOMPARE(got, accepted);
    QCOMPARE(d.ss(), accepted.size());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(d.hasData, !accepted.isEmpty());
    if (accepted.isEmpty()) {
        // With nothing accepted, dMin and dMax keep their empty values (max and -max), and no
        // histogram or picture is made.
        QCOMPARE(d.dMin, std::numeric_limits<double>::max());
        QCOMPARE(d.dMax, -std::numeric_limits<double>::max());
        QVERIFY(!d.histReady);
        QVERIFY(d.histImage.isNull());
    }
}

void TestSliceDatas::imageValuesAreTheBlueComponent()
{
    // Only the blue component counts, so the fill gives 3 and pixel (2, 1) gives 7.
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(qRgb(1, 2, 3));
    img.setPixel(2, 1, qRgb(200, 100, 7));
    const QString f = dir.filePath("colour.png");
    QVERIFY(img.save(f, "PNG"));
    // The format is found from the contents, not the name.
    const QString renamed = dir.filePath("colour.dat");
    // The copy has a .dat name but is still read as a picture.
    QVERIFY(QFile::copy(f, renamed));

    SliceDatas d;
    d.filesSelected({renamed});
    QVERIFY(d.hasData);
    QVERIFY(d.slices[0].isImage);
    QCOMPARE(d.value(0, 0, 0), 3.0);
    QCOMPARE(d.value(0, 2, 1), 7.0);
    QCOMPARE(d.dMin, 3.0);
    QCOMPARE(d.dMax, 7.0);
}

void TestSliceDatas::histogramAndPicture()
{
    // Range 0 ... 49 with 50 bins: bins one unit wide, centred on the integers.
    const QString f = write("h.dat",
                            "#ZRVK-CTImg\n# Range_X1 : 2\n# Range_Y1 : 1\n"
                            "0 0 0\n1 0 0.4\n2 0 0.6\n0 1 49\n1 1 48.6\n2 1 1.4\n");
    SliceDatas d;
    d.filesSelected({f});
    QVERIFY(d.histReady);
    // Bin i covers i - 0.5 to i + 0.5, so 0.4 falls in bin 0, 0.6 and 1.4 in bin 1, and 48.6 in
    // bin 49.
    QCOMPARE(d.binWidth, 1.0);
    QList<int> expected(50, 0);
    expected[0] = 2; // 0 and 0.4
    expected[1] = 2; // 0.6 and 1.4
    expected[49] = 2; // 48.6 and 49
    QCOMPARE(d.hist, expected);
    // histMax is the largest bin count.
    QCOMPARE(d.histMax, 2.0);

    // A second load with a bin of half the largest count.
    const QString g = write("g.dat",
                            "#ZRVK-CTImg\n# Range_X1 : 1\n# Range_Y1 : 1\n"
                            "0 0 0\n1 0 0\n0 1 1\n1 1 49\n");
    // The second load replaces the first; values 0, 0, 1, 49 give the range 0..49 again, two
    // counts in bin 0 and one in bin 1.
    d.filesSelected({g});
    QCOMPARE(d.hist[0], 2);
    QCOMPARE(d.hist[1], 1);
    // One picture column per bin and 100 rows of height.
    QCOMPARE(d.histImage.size(), QSize(50, 100));
    const QRgb green = qRgb(0, 220, 160), white = qRgb(255, 255, 255);
    // Bin 0 reaches the top, bin 1 half way (row int(99 - 49.5) = 49), bin 2 is empty.
    QCOMPARE(d.histImage.pixel(0, 0), green);
    QCOMPARE(d.histImage.pixel(0, 99), green);
    // Row 48 lies above bin 1's half-height bar and row 50 inside it.
    QCOMPARE(d.histImage.pixel(1, 48), white);
    QCOMPARE(d.histImage.pixel(1, 50), green);
    QCOMPARE(d.histImage.pixel(1, 99), green);
    QCOMPARE(d.histImage.pixel(2, 50), white);
}

void TestSliceDatas::untrustedFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("warns");

    // Rows with false must be refused silently; rows with true must log a warning that names the
    // file.
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\xff\xff\xff\xff", 20)
                            << false;
    QTest::newRow("magic only") << QByteArray("#ZRVK-CTImg") << false;
    // A range of 100001 x 100001 is refused with a warning.
    QTest::newRow("range beyond memory")
        << QByteArray("#ZRVK-CTImg\n# Range_X1 : 100000\n# Range_Y1 : 100000\n0 0 1\n1 0 2\n")
        << true;
    // A width from -2147483648 to 2147483647 does not fit in an int and is refused with a warning.
    QTest::newRow("width overflows int")
        << QByteArray("#ZRVK-CTImg\n# Range_X0 : -2147483648\n# Range_X1 : 2147483647\n"
                      "# Range_Y1 : 1\n0 0 1\n1 0 2\n")
        << true;
    QTest::newRow("range that does not fit 32 bits reads as 0")
        << QByteArray("#ZRVK-CTImg\n# Range_X1 : 4294967297\n# Range_Y1 : 1\n0 0 1\n1 0 2\n")
        << false;
    QTest::newRow("text slice beyond memory")
        << QByteArray("## 240301\n# X-NUM 2147483647\n# Y-NUM 2147483647\n0 0 1\n1 0 2\n") << true;
    // "many" is no number, so the size is never known and every data line is skipped.
    QTest::newRow("text slice without size")
        << QByteArray("## 240301\n# X-NUM many\n# Y-NUM 3\n0 0 1\n1 0 2\n") << false;
}

void TestSliceDatas::untrustedFilesAreRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, warns);

    const QString f = write("untrusted.dat", text);
    // The path is escaped so that its characters match literally in the expected warning.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(f)));
    SliceDatas d;
    QSignalSpy finished(&d, &SliceDatas::loadFilesFinished);
    d.filesSelected({f});
    // Every row leaves no data and no slices, yet loadFilesFinished is still emitted once.
    QVERIFY(!d.hasData);
    QCOMPARE(d.ss(), 0);
    QCOMPARE(finished.size(), 1);
}

void TestSliceDatas::vec3IsAMetaType()
{
    // Vec3 must be usable in a QVariant, as the data-driven tests with Vec3 columns need.
    const QVariant v = QVariant::fromValue(Vec3{1, 2, 3});
    QVERIFY(v.canConvert<Vec3>());
    QCOMPARE(v.value<Vec3>().z, 3.0);
}

QTEST_MAIN(TestSliceDatas)
#include "tst_slicedatas.moc"
