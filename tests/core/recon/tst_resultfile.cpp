/*
 * Tests the text and TIFF output of a reconstructed slice, the file names it is saved under, and
 * how the saver places and fails those files. formatResultData turns a row-major grid, a
 * CalcRegion and ResultLimits into the whole text file; most checks rebuild the expected bytes
 * with snprintf "%g" and compare them exactly. writeResultTiff and floatRegion feed the TIFF path,
 * read back through ImgDatas. The saver cases build a SaveRequest with requestOf, set its content,
 * call DataSaver::save, and then inspect the directory, the logged warnings and the written
 * signal, whose arguments are run, slice, success and message.
 */
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "io/resultfile.h"
#include "io/resulttiff.h"
#include "recon/datasaver.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// Lets CalcRegion travel through QVariant, which QTest::addColumn<CalcRegion> and QFETCH need for
// the region columns below.
Q_DECLARE_METATYPE(CalcRegion)

namespace {

// A request for slice `slice` of run `run`, without its content.
SaveRequest requestOf(SaveRequest::Kind kind, const QString &path, const QString &name,
                      const QString &tag, int slice,
                      std::optional<SubFolderRule> folders = std::nullopt, int run = 0)
{
    // Only the addressing fields are set; each test fills in the content itself (data, picture or
    // floats) before calling save.
    SaveRequest r;
    r.kind = kind;
    r.path = path;
    r.name = name;
    r.tag = tag;
    // The slice number as text, as the fileNames rows show: 12 gives "00012", while 123456 keeps
    // all six digits.
    r.no = sliceNoText(slice);
    r.folders = folders;
    r.run = run;
    r.slice = slice;
    return r;
}

} // namespace

// Result output: data text against printf, TIFF read-back, file names, sub-folders, and failed
// writes that must leave no file behind.
class TestResultFile : public QObject
{
    Q_OBJECT

private slots:
    void headerAndOrder();
    void valuesAsPrintfWould_data();
    void valuesAsPrintfWould();
    void manyValuesAsPrintfWould_data();
    void manyValuesAsPrintfWould();
    void wholeFileAsPrintfWould_data();
    void wholeFileAsPrintfWould();
    void limitsAndOutsidePoints();
    void valuesWithDigits_data();
    void valuesWithDigits();
    void tiffReadsBackAsTheRegion_data();
    void tiffReadsBackAsTheRegion();
    void tiffThatCannotBeMadeLeavesNoFile();
    void fileNames_data();
    void fileNames();
    void subFolders_data();
    void subFolders();
    void failedWriteIsLogged();
    void fullDiskLeavesNothingPartial();
};

// split leaves one empty piece after a final newline, so "a\nb\n" gives {"a", "b", ""}; that piece
// is dropped so the count equals the written lines. Only one trailing empty piece is removed.
static QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Header ends are inclusive, one below the region's end: region {0, 0, 4, 4} prints X1 and Y1 as
// 3.
void TestResultFile::headerAndOrder()
{
    // A 4 x 4 grid whose value is 10 z + x.
    std::vector<double> grid(16);
    for (int i = 0; i < 16; ++i)
        grid[i] = (i / 4) * 10 + i % 4;
    // ResultLimits here is upper 100, lower -100, offset 0, so every grid value is written
    // unchanged.
    const QByteArray text = formatResultData(grid.data(), 4, 4, {0, 0, 4, 4}, {100, -100, 0});
    const QList<QByteArray> lines = linesOf(text);
    QCOMPARE(lines.size(), 6 + 16);
    QCOMPARE(lines.at(0), QByteArray("#ZRVK-CTImg"));
    QCOMPARE(lines.at(1), QByteArray("# Range_X0       : 0"));
    QCOMPARE(lines.at(3), QByteArray("# Range_X1       : 3"));
    QCOMPARE(lines.at(4), QByteArray("# Range_Y1       : 3"));
    QCOMPARE(lines.at(5), QByteArray("# sx,sy, ex,ey   : 0\t0\t3\t3"));
    // Every header key is padded so that its colon lands in the same column.
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(lines.at(i).indexOf(':'), 17); // the colon is the 18th character
    QCOMPARE(lines.at(6), QByteArray("0\t0\t0"));
    QCOMPARE(lines.at(7), QByteArray("1\t0\t1")); // x runs fastest
    QCOMPARE(lines.at(10), QByteArray("0\t1\t10"));
    QCOMPARE(lines.last(), QByteArray("3\t3\t33"));
    QVERIFY(text.endsWith('\n'));

    // A fractional region starts at the truncated corner and runs while below its end.
    const QList<QByteArray> part =
        linesOf(formatResultData(grid.data(), 4, 4, {1.5, 2.5, 3, 3.5}, {100, -100, 0}));
    QCOMPARE(part.at(1), QByteArray("# Range_X0       : 1.5"));
    QCOMPARE(part.at(4), QByteArray("# Range_Y1       : 2.5"));
    // Rows run z = 2 to 3 and x = 1 to 2: 1.5 truncates to 1 and x stops below 3, while z starts
    // at 2 and runs while below 3.5.
    QCOMPARE(part.mid(6), QList<QByteArray>({"1\t2\t21", "2\t2\t22", "1\t3\t31", "2\t3\t32"}));
}

void TestResultFile::valuesAsPrintfWould_data()
{
    QTest::addColumn<double>("value");
    // clang-format off
    QTest::newRow("zero")          << 0.0;
    QTest::newRow("negative zero") << -0.0;
    QTest::newRow("fraction")      << 0.123456789;
    QTest::newRow("small")         << 1.5e-7;
    QTest::newRow("large")         << 1.5e6;
    QTest::newRow("round up")      << 9.9999996;
    QTest::newRow("integer")       << 1023.0;
    QTest::newRow("negative")      << -2.718281828;
    // clang-format on
}

// One value on a 1 x 1 grid with limits of ±1e300, so nothing is zeroed. Adding 0.0 mirrors the
// formatter's offset: -0.0 + 0.0 is +0.0, so the "negative zero" row expects "0", not "-0".
void TestResultFile::valuesAsPrintfWould()
{
    QFETCH(double, value);
    const QList<QByteArray> lines =
        linesOf(formatResultData(&value, 1, 1, {0, 0, 1, 1}, {1e300, -1e300, 0}));
    char expected[64];
    std::snprintf(expected, sizeof expected, "0\t0\t%g", value + 0.0); // the offset is added
    QCOMPARE(lines.at(6), QByteArray(expected));
    // The header gives the region of the data lines: on a grid row wide enough to hold it.
    const std::vector<double> row(2'000'000, 0.0);
    std::snprintf(expected, sizeof expected, "# Range_X0       : %g", value);
    QCOMPARE(linesOf(formatResultData(row.data(), 1, int(row.size()), {value, 0, value + 1, 1}, {}))
                 .at(1),
             QByteArray(expected));
}

// Six values per input: the value, its negation, and the nearest doubles below and above each. For
// 1.0 that gives 1, the next double down, the next up, and the same three for -1.
static QList<double> withNeighbours(const QList<double> &values)
{
    QList<double> all;
    for (double v : values) {
        for (double w : {v, -v}) {
            all << w << std::nextafter(w, -qInf()) << std::nextafter(w, qInf());
        }
    }
    return all;
}

void TestResultFile::manyValuesAsPrintfWould_data()
{
    QTest::addColumn<QList<double>>("values");
    // A fixed seed makes every data row the same on each run, so a failure can be reproduced.
    std::mt19937_64 random(7);

    QList<double> results;
    std::uniform_real_distribution<double> range(0, 20);
    // Values near 10, where %g moves from five decimals to four, e.g. 9.99999 against 10.0001.
    std::uniform_real_distribution<double> nearOffset(9.99, 10.05);
    for (int i = 0; i < 100'000; ++i)
        results << range(random) << nearOffset(random);
    QTest::newRow("random results") << results;

    // Every decade, so that each way of scaling and each form of %g is met, and whole random
    // bit patterns for the rest.
    QList<double> magnitudes;
    std::uniform_real_distribution<double> mantissa(1, 10);
    // Decades from -320 reach into subnormal numbers; a mantissa below 10 times 1e300 stays under
    // DBL_MAX, so every product is finite.
    std::uniform_int_distribution<int> decade(-320, 300);
    std::uniform_int_distribution<int> nearDecade(-7, 8);
    for (int i = 0; i < 50'000; ++i) {
        const double sign = i % 2 ? -1 : 1;
        magnitudes << sign * mantissa(random) * std::pow(10.0, decade(random))
                   << sign * mantissa(random) * std::pow(10.0, nearDecade(random));
        // A whole random 64-bit pattern reinterpreted as a double; patterns that form NaN or
        // infinity are dropped, and those cases sit in the "specials" row.
        const std::uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v))
            magnitudes << v;
    }
    QTest::newRow("random magnitudes") << magnitudes;

    // Decimals half-way between two 6-digit ones (and their binary neighbours), where a rounding
    // off by the least bit shows.
    QList<double> halfWay;
    for (const char *text :
         {"0.1234565", "1.0000005", "9.9999995", "99999.95", "999999.5", "0.000123456",
          "0.0001234565", "9.999995", "99.99995", "999.9995", "9999.995", "0.00009999995",
          "0.0009999995", "100000.5", "10.000005", "19.999995", "1.234565e-5", "1.234565e20"})
        halfWay << std::strtod(text, nullptr);
    // These are exactly half-way in binary too: odd multiples of 1/64 in [1, 10), of 1/32 in
    // [10, 100), of 1/2 in [100000, 1000000).
    for (int i = 1; i < 9 * 64; i += 2)
        halfWay << 1 + i / 64.0;
    for (int i = 1; i < 90 * 32; i += 2)
        halfWay << 10 + i / 32.0;
    std::uniform_int_distribution<int> sixDigits(100'000, 999'999);
    std::uniform_int_distribution<int> scale(0, 9);
    // 100000.5 to 999999.5: six integer digits and an exact half, so %g must round it to a whole
    // number.
    for (int i = 0; i < 2000; ++i)
        halfWay << sixDigits(random) + 0.5;
    // Just off half-way by about the error of a scaled value.
    for (int i = 0; i < 2000; ++i) {
        // The sign alternates and the size runs from 2^-28 to 2^-35; for i = 3 the offset is
        // +2^-31. Dividing by 10^0 to 10^9 then moves the value across decades.
        const double off = std::ldexp(i % 2 ? 1.0 : -1.0, -28 - i % 8);
        halfWay << (sixDigits(random) + 0.5 + off) / std::pow(10.0, scale(random));
    }
    QTest::newRow("half-way") << withNeighbours(halfWay);

    // Where the number of digits before the point, or the form of %g, changes.
    QList<double> edges;
    // Exponents from the subnormal range to the largest double. Each value is parsed from text, so
    // strtod gives the correctly rounded double; a product with a power of ten could be off by a
    // bit.
    for (int e = -323; e <= 308; ++e) {
        // 9.999995 rounds up to 10 at six digits and so changes the exponent %g prints, while
        // 9.999994999 stays below the boundary.
        for (const char *m : {"1", "9.999995", "9.999994999", "9.99999", "5"})
            edges << std::strtod(
                QByteArray(m).append('e').append(QByteArray::number(e)).constData(), nullptr);
    }
    QTest::newRow("powers of ten") << withNeighbours(edges);

    // NaNs, infinities, signed zeros, the smallest subnormal and normal numbers, the largest
    // double, and 1e-4 and 1e6, where %g switches between fixed and exponent form.
    QTest::newRow("specials") << QList<double>{0.0,
                                               -0.0,
                                               qQNaN(),
                                               -qQNaN(),
                                               qInf(),
                                               -qInf(),
                                               std::numeric_limits<double>::denorm_min(),
                                               -std::numeric_limits<double>::denorm_min(),
                                               DBL_MIN,
                                               std::nextafter(DBL_MIN, 0.0),
                                               DBL_MAX,
                                               -DBL_MAX,
                                               1e-4,
                                               1e6,
                                               999999.49999999994};
}

// Infinite limits zero nothing, because a NaN compares false against both. Adding -0.0 leaves
// every value as it is, -0.0 included. The region {0, 0, n, 1} on one row of n columns gives one
// line per value, with x equal to its index.
void TestResultFile::manyValuesAsPrintfWould()
{
    QFETCH(QList<double>, values);
    // Limits that let everything through and an offset of -0, which leaves every value as is.
    const int n = int(values.size());
    const QList<QByteArray> lines = linesOf(
        formatResultData(values.data(), 1, n, {0, 0, double(n), 1}, {qInf(), -qInf(), -0.0}));
    QCOMPARE(lines.size(), 6 + n);
    for (int i = 0; i < n; ++i) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%d\t0\t%g", i, values[i]);
        QVERIFY2(lines.at(6 + i) == expected,
                 qPrintable(QStringLiteral("%1 instead of %2 for %3")
                                .arg(lines.at(6 + i), expected)
                                .arg(values[i], 0, 'g', 17)));
    }
}

void TestResultFile::wholeFileAsPrintfWould_data()
{
    QTest::addColumn<CalcRegion>("region");
    // On a grid of 2 rows of 1100000 columns, whose size lets the region reach past a million.
    // clang-format off
    QTest::newRow("around the corner")   << CalcRegion{-3, -2, 4, 3};
    QTest::newRow("fractional")          << CalcRegion{-2.5, 0.5, 3.25, 1.5};
    QTest::newRow("x past 1000")         << CalcRegion{995, 0, 1005, 2};
    QTest::newRow("x past 10000")        << CalcRegion{9995, 1, 10005, 2};
    QTest::newRow("x past 100000")       << CalcRegion{99995, 0, 100005, 1};
    QTest::newRow("x past a million")    << CalcRegion{999995, 0, 1000005, 2};
    QTest::newRow("x past -a million")   << CalcRegion{-1000003, 0, -999997, 1};
    QTest::newRow("z past -a million")   << CalcRegion{0, -1000002, 2, -999998};
    QTest::newRow("z past two millions") << CalcRegion{0, 1999999, 2, 2000001};
    // clang-format on
}

// Rebuilds the whole file with printf and compares it byte for byte, header included. Points off
// the grid and values outside the limits both become 0 before the offset is added.
void TestResultFile::wholeFileAsPrintfWould()
{
    QFETCH(CalcRegion, region);
    const int rows = 2;
    const int columns = 1'100'000;
    // Static, so the 2.2 million random values are made once and shared by all data rows.
    static const std::vector<double> grid = [] {
        std::vector<double> g(size_t(rows) * columns);
        std::mt19937_64 random(11);
        std::uniform_real_distribution<double> value(-12, 12);
        for (double &v : g)
            v = value(random);
        return g;
    }();
    // Upper 10, lower -10, offset 10. Values are uniform in [-12, 12], so about a sixth of them
    // lie outside the limits and are written as 10.
    const ResultLimits limits{10, -10, 10};

    QByteArray expected = "#ZRVK-CTImg\n";
    char line[256];
    std::snprintf(line, sizeof line,
                  "# Range_X0       : %g\n# Range_Y0       : %g\n# Range_X1       : %g\n"
                  "# Range_Y1       : %g\n# sx,sy, ex,ey   : %g\t%g\t%g\t%g\n",
                  region.x0, region.z0, region.x1 - 1, region.z1 - 1, region.x0, region.z0,
                  region.x1 - 1, region.z1 - 1);
    expected += line;
    // The cast truncates toward zero, so a start of -2.5 gives -2 and x then runs while below
    // 3.25, i.e. -2 to 3. The header's end 3.25 - 1 is printed as 2.25.
    for (long long z = static_cast<long long>(region.z0); z < region.z1; ++z) {
        for (long long x = static_cast<long long>(region.x0); x < region.x1; ++x) {
            double v = 0;
            if (z >= 0 && z < rows && x >= 0 && x < columns)
                v = grid[size_t(z) * columns + size_t(x)];
            if (v < limits.lower || v > limits.upper)
                v = 0;
            std::snprintf(line, sizeof line, "%lld\t%lld\t%g\n", x, z, v + limits.offset);
            expected += line;
        }
    }
    QCOMPARE(formatResultData(grid.data(), rows, columns, region, limits), expected);
}

void TestResultFile::limitsAndOutsidePoints()
{
    // Row-major 2 x 2: (0,0) = 0.25, (1,0) = 12, (0,1) = -11 and (1,1) = -3, so -3 plus the
    // default offset gives 7.
    const std::vector<double> grid = {0.25, 12, -11, -3};
    // Default limits and offset: 0.25 is written as 10.25, 12 and -11 as the offset alone.
    QList<QByteArray> lines = linesOf(formatResultData(grid.data(), 2, 2, {0, 0, 2, 2}, {}));
    QCOMPARE(lines.mid(6), QList<QByteArray>({"0\t0\t10.25", "1\t0\t10", "0\t1\t10", "1\t1\t7"}));

    // Limits 0..0 with no offset write every nonzero value as 0.
    lines = linesOf(formatResultData(grid.data(), 2, 2, {0, 0, 2, 2}, {0, 0, 0}));
    for (int i = 6; i < 10; ++i)
        QVERIFY(lines.at(i).endsWith("\t0"));

    // The data lines of a typed region of any size stay within one grid size beyond the grid,
    // and the header describes the lines that follow it.
    lines = linesOf(formatResultData(grid.data(), 2, 2, {qQNaN(), 0, qInf(), 1}, {}));
    // A NaN start and an infinite end on a grid 2 wide give x from 0 to 3: the grid plus one grid
    // width beyond it.
    QCOMPARE(lines.at(1), QByteArray("# Range_X0       : 0"));
    QCOMPARE(lines.at(3), QByteArray("# Range_X1       : 3"));
    QCOMPARE(lines.at(5), QByteArray("# sx,sy, ex,ey   : 0\t0\t3\t0"));
    QCOMPARE(lines.size(), 6 + 4);
    QCOMPARE(lines.at(6), QByteArray("0\t0\t10.25"));
    QCOMPARE(lines.last(), QByteArray("3\t0\t10"));

    // A region starting at (-2, -2) writes the points outside the grid with the offset.
    lines = linesOf(formatResultData(grid.data(), 2, 2, {-2, -2, 1, 1}, {}));
    QCOMPARE(lines.at(5), QByteArray("# sx,sy, ex,ey   : -2\t-2\t0\t0"));
    // Nine points: x and z each run -2 to 0. Only (0,0) lies on the grid, so every other line
    // carries the offset alone.
    QCOMPARE(lines.size(), 6 + 9);
    QCOMPARE(lines.at(6), QByteArray("-2\t-2\t10"));
    QCOMPARE(lines.last(), QByteArray("0\t0\t10.25"));
}

// Each row gives a digit count, the value, and how far the printed value plus offset 10 may differ
// from the exact sum once read back.
void TestResultFile::valuesWithDigits_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("within"); // of value + offset 10, read back
    const double v = 0.0123456789012345678;
    // clang-format off
    QTest::newRow("6, as %g")          << 6  << v        << 1e-4;
    QTest::newRow("6, negative")       << 6  << -0.75431 << 1e-4;
    QTest::newRow("9")                 << 9  << v        << 1e-7;
    QTest::newRow("9, negative")       << 9  << -v       << 1e-7;
    QTest::newRow("9, tiny")           << 9  << -3.5e-9  << 1e-7;
    QTest::newRow("9, large")          << 9  << 123.456789012 << 1e-6;
    QTest::newRow("17, exact")         << 17 << v        << 0.0;
    QTest::newRow("17, a third")       << 17 << 1.0 / 3  << 0.0;
    QTest::newRow("1")                 << 1  << 0.25     << 10.0;
    QTest::newRow("40 is 17")          << 40 << v        << 0.0;
    QTest::newRow("0 is 1")            << 0  << 0.25     << 10.0;
    QTest::newRow("9, NaN")            << 9  << qQNaN()  << 0.0;
    // clang-format on
}

void TestResultFile::valuesWithDigits()
{
    QFETCH(int, digits);
    QFETCH(double, value);
    QFETCH(double, within);
    // The fourth field is the count of significant digits. The expected text clamps it to 1 to 17:
    // 0 acts as 1 and 40 as 17, and 17 digits read back exactly.
    const ResultLimits limits{1e300, -1e300, 10, digits};
    const QList<QByteArray> lines = linesOf(formatResultData(&value, 1, 1, {0, 0, 1, 1}, limits));
    QCOMPARE(lines.size(), 7);
    // The header keeps "%g" whatever the digits.
    QCOMPARE(lines.at(5), QByteArray("# sx,sy, ex,ey   : 0\t0\t0\t0"));
    char expected[64];
    std::snprintf(expected, sizeof expected, "0\t0\t%.*g", std::clamp(digits, 1, 17), value + 10);
    QCOMPARE(lines.at(6), QByteArray(expected));
    // mid(4) skips the "0\t0\t" coordinates and leaves only the number.
    const double back = std::strtod(lines.at(6).mid(4).constData(), nullptr);
    if (std::isnan(value)) {
        QVERIFY(std::isnan(back));
    } else {
        QVERIFY2(std::abs(back - (value + 10)) <= within,
                 qPrintable(QStringLiteral("%1 for %2").arg(lines.at(6)).arg(value, 0, 'g', 17)));
    }
}

void TestResultFile::tiffReadsBackAsTheRegion_data()
{
    QTest::addColumn<CalcRegion>("region");
    // On a grid of 5 rows of 7 columns.
    // clang-format off
    QTest::newRow("whole grid")      << CalcRegion{0, 0, 7, 5};
    QTest::newRow("odd inner region") << CalcRegion{1, 2, 6, 5};
    QTest::newRow("beyond the grid") << CalcRegion{-2, -1, 8, 7};
    QTest::newRow("fractional")      << CalcRegion{0.5, 1.5, 6.25, 3.5};
    QTest::newRow("one point")       << CalcRegion{6, 4, 7, 5};
    QTest::newRow("one column")      << CalcRegion{3, 0, 4, 5};
    // clang-format on
}

// The TIFF must hold each point of the region as a 32-bit float, with 0 for points off the grid.
// The read-back is compared with float(grid value) bit for bit, NaN and the sign of zero included.
void TestResultFile::tiffReadsBackAsTheRegion()
{
    QFETCH(CalcRegion, region);
    const int rows = 5, columns = 7;
    std::vector<double> grid(size_t(rows) * columns);
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = (double(i) - 17) * 0.123456789012345; // negative and positive, not floats
    // Indices are z * 7 + x: 3 is (3,0), 8 is (1,1) and 34 is the last point (6,4).
    grid[3] = qQNaN();
    grid[8] = -0.0;
    // float(1e39) overflows to infinity, and -1e-45 rounds to a float denormal; both must come
    // back as that float.
    grid[9] = 1e39; // beyond the float range
    grid[10] = -1e-45; // a float denormal
    grid[11] = 1e-3;
    grid[34] = -12345.678;

    QTemporaryDir dir;
    const QString path = dir.filePath("slice.tif");
    QCOMPARE(writeResultTiff(path, grid.data(), rows, columns, region), QString());
    // An empty message means success, and only the target file may exist, with no temporary file
    // left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"slice.tif"});

    // The points the data file of the region covers, in the same order.
    const ResultSpan span = resultSpan(region, rows, columns);
    ImgDatas set;
    QVERIFY(set.add(path));
    QCOMPARE(set.width, int(span.width));
    QCOMPARE(set.height, int(span.height));
    const ImgData &img = *set.imgs.first();
    std::vector<double> row(size_t(span.width));
    for (long long z = span.z0; z < span.z0 + span.height; ++z) {
        img.row(int(z - span.z0), row.data());
        for (long long x = span.x0; x < span.x0 + span.width; ++x) {
            const bool inside = z >= 0 && z < rows && x >= 0 && x < columns;
            const float want = inside ? float(grid[size_t(z) * columns + size_t(x)]) : 0.0f;
            const double got = row[size_t(x - span.x0)];
            const QString where = QStringLiteral("(%1, %2): %3 for %4")
                                      .arg(x)
                                      .arg(z)
                                      .arg(got, 0, 'g', 17)
                                      .arg(double(want), 0, 'g', 17);
            if (std::isnan(want)) {
                QVERIFY2(std::isnan(got), qPrintable(where));
            } else {
                // Bit for bit, the sign of a zero included.
                QVERIFY2(got == double(want) && std::signbit(got) == std::signbit(want),
                         qPrintable(where));
            }
        }
    }
}

void TestResultFile::tiffThatCannotBeMadeLeavesNoFile()
{
    const std::vector<double> grid(9, 1.0);
    QTemporaryDir dir;
    // A region without points makes no image.
    const QString empty = dir.filePath("empty.tif");
    // x starts at 2 and must stay below 2, so the region has no point and the call returns a
    // message.
    QVERIFY(!writeResultTiff(empty, grid.data(), 3, 3, {2, 2, 2, 3}).isEmpty());
    // A file stands where the directory should be.
    QFile blocker(dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString blocked = dir.filePath("blocker/slice.tif");
    QCOMPARE(writeResultTiff(blocked, grid.data(), 3, 3, {0, 0, 3, 3}),
             "Can't write result TIFF file : " + blocked);
    // Nothing is left behind, not even a temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"blocker"});

    // Through the saver, into every folder the sub-folder rule names.
    DataSaver saver;
    QSignalSpy written(&saver, &DataSaver::written);
    const QString base = dir.filePath("out");
    SaveRequest tiff = requestOf(SaveRequest::Kind::Tiff, base, "Fe", "7112eV", 5,
                                 SubFolderRule{true, true, true}, 2);
    tiff.floats = std::make_shared<FloatRegion>(floatRegion(grid.data(), 3, 3, {0, 0, 3, 3}));
    saver.save(tiff);
    QCOMPARE(written.size(), 1);
    // written carries run 2, slice 5, success and an empty message.
    QCOMPARE(written.first(), (QList<QVariant>{2, 5, true, QString()}));
    // With every folder option on, the file is written into both the tag folder and the slice
    // folder.
    for (const char *sub : {"7112eV", "00005"})
        QVERIFY(QFileInfo::exists(QStringLiteral("%1/%2/Fe-7112eV-00005.tif").arg(base, sub)));

    // An empty region is a failure of its file, told with the file's name.
    const QString target = QDir(base).absoluteFilePath("a-00001.tif");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Can't make the TIFF of slice 00001: "));
    // Two warnings are expected: one naming the slice and one naming the file. QTest fails the
    // test if either is missing.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Can't write result TIFF file : " + target));
    SaveRequest none =
        requestOf(SaveRequest::Kind::Tiff, base, "", "a", 1, SubFolderRule{false, false, false}, 3);
    none.floats = std::make_shared<FloatRegion>(floatRegion(grid.data(), 3, 3, {1, 1, 1, 1}));
    saver.save(none);
    QCOMPARE(written.size(), 2);
    QCOMPARE(written.last().at(2).toBool(), false);
    QVERIFY(!QFileInfo::exists(target));
}

// Names are name-tag-slice.ext. An empty name drops its dash, but an empty tag still leaves the
// dash before the slice number.
void TestResultFile::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("slice");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("file");
    QTest::newRow("named") << "Fe"
                           << "7112eV" << 12 << "dat"
                           << "Fe-7112eV-00012.dat";
    QTest::newRow("no name") << ""
                             << "a" << 12 << "png"
                             << "a-00012.png";
    QTest::newRow("nothing") << ""
                             << "" << 12 << "dat"
                             << "-00012.dat";
    QTest::newRow("wide") << "x"
                          << "t" << 123456 << "dat"
                          << "x-t-123456.dat";
}

void TestResultFile::fileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, tag);
    QFETCH(int, slice);
    QFETCH(QString, ext);
    QFETCH(QString, file);
    QCOMPARE(resultFileName(name, tag, sliceNoText(slice), ext), file);
}

// Off, files go straight into the base. On, the energy flag uses the tag as a folder and the slice
// flag the slice number; with neither flag set, the file goes to the slice folder.
void TestResultFile::subFolders_data()
{
    QTest::addColumn<bool>("subFolders");
    QTest::addColumn<bool>("ofEnergy");
    QTest::addColumn<bool>("ofSlice");
    QTest::addColumn<QStringList>("files");
    // clang-format off
    QTest::newRow("flat")          << false << true  << true  << QStringList{"Fe-7112eV-00005.dat"};
    QTest::newRow("energy only")   << true  << true  << false << QStringList{"7112eV/Fe-7112eV-00005.dat"};
    QTest::newRow("slice only")    << true  << false << true  << QStringList{"00005/Fe-7112eV-00005.dat"};
    QTest::newRow("neither")       << true  << false << false << QStringList{"00005/Fe-7112eV-00005.dat"};
    QTest::newRow("both")          << true  << true  << true
                                   << QStringList{"7112eV/Fe-7112eV-00005.dat", "00005/Fe-7112eV-00005.dat"};
    // clang-format on
}

void TestResultFile::subFolders()
{
    QFETCH(bool, subFolders);
    QFETCH(bool, ofEnergy);
    QFETCH(bool, ofSlice);
    QFETCH(QStringList, files);

    QTemporaryDir dir;
    const QString base = dir.filePath("out/data"); // the saver makes missing parents
    DataSaver saver;
    saver.subFolders = subFolders;
    saver.ofEnergy = ofEnergy;
    saver.ofSlice = ofSlice;
    SaveRequest request = requestOf(SaveRequest::Kind::Data, base, "Fe", "7112eV", 5);
    request.data = "#ZRVK-CTImg\n";
    // Only the flat case needs the base made here; with sub-folders the saver makes the path
    // itself.
    if (!subFolders)
        QDir().mkpath(base);
    saver.save(request);

    QStringList found;
    QDir root(base);
    // Files are gathered one level deep as "folder/file" and sorted, so the folder order doesn't
    // matter.
    for (const QString &entry : root.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo(root.filePath(entry)).isDir()) {
            for (const QString &f : QDir(root.filePath(entry)).entryList(QDir::Files))
                found << entry + "/" + f;
        } else {
            found << entry;
        }
    }
    found.sort();
    files.sort();
    QCOMPARE(found, files);
    QFile f(base + "/" + files.first());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("#ZRVK-CTImg\n"));

    // Images go the same way.
    SaveRequest image = requestOf(SaveRequest::Kind::Picture, base, "", "7112eV", 5);
    image.picture = QImage(3, 2, QImage::Format_Grayscale8);
    image.picture.fill(7);
    saver.save(image);
    const QString png =
        base + "/" + QString(files.first()).replace("Fe-7112eV-00005.dat", "7112eV-00005.png");
    QImage back(png);
    QCOMPARE(back.size(), QSize(3, 2));
}

// A default saver puts the file under the slice folder 00001; a plain file of that name blocks it.
// The expected warning is the only check here.
void TestResultFile::failedWriteIsLogged()
{
    QTemporaryDir dir;
    // A file stands where the slice sub-folder should be made.
    QFile blocker(dir.filePath("00001"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DataSaver saver;
    const QString target = QDir(dir.filePath("00001")).absoluteFilePath("a-00001.dat");
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Can't write result data file : " + target));
    SaveRequest request = requestOf(SaveRequest::Kind::Data, dir.path(), "", "a", 1);
    request.data = "x";
    saver.save(request);
}

// The 128 x 128 text is over 200 kB and the soft limit is 64 kB, so the write fails partway
// through.
void TestResultFile::fullDiskLeavesNothingPartial()
{
    // The disk fills up in the middle of a result file: with a file size limit of 64 kB the
    // system refuses the rest of a 300 kB slice as a full disk would. The failure is logged
    // with the file's name, reported to the run, and neither the file nor its temporary file
    // remains.
    QTemporaryDir dir;
    const std::vector<double> grid(128 * 128, 0.123456);
    const QByteArray text = formatResultData(grid.data(), 128, 128, {0, 0, 128, 128}, {});
    QVERIFY(text.size() > 200'000);
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which kills the process by default; ignored, the
    // write returns an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN); // a short write instead of a kill
    rlimit small = before;
    small.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);

    DataSaver saver;
    QSignalSpy written(&saver, &DataSaver::written);
    const QString target = QDir(dir.path()).absoluteFilePath("Fe-a-00007.dat");
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Can't write result data file : " + target));
    SaveRequest request = requestOf(SaveRequest::Kind::Data, dir.path(), "Fe", "a", 7,
                                    SubFolderRule{false, false, false}, 4);
    request.data = text;
    saver.save(request);
    // The limit and the signal handler are restored before any check, because a failing QCOMPARE
    // returns at once and would leave the process limited.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(written.size(), 1);
    const QString message = "Can't write result data file : " + target;
    // The run and slice come from the request, with success false and the same message that was
    // logged.
    QCOMPARE(written.first(), (QList<QVariant>{4, 7, false, message}));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A QCoreApplication is enough; the QImage and TIFF work here needs no GUI.
QTEST_GUILESS_MAIN(TestResultFile)
#include "tst_resultfile.moc"
