/*
 * Checks the text form of result data and how DataSaver names and places its files.
 * formatResultData takes a grid, its two sizes, a region {x0, y0, x1, y1}, and value limits with
 * an offset. It returns a six-line header followed by one line per point of the region, holding x,
 * y and the value separated by tabs. resultFileName and sliceNoText build file names. DataSaver
 * writes SavingData and SavingImg requests into a base folder or its sub-folders, and logs a
 * warning when a write fails.
 */
#include "recon/datasaver.h"
#include "recon/resultfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <vector>

class TestResultFile : public QObject
{
    Q_OBJECT

private slots:
    void headerAndOrder();
    void valuesAsPrintfWould_data();
    void valuesAsPrintfWould();
    void limitsAndOutsidePoints();
    void fileNames_data();
    void fileNames();
    void subFolders_data();
    void subFolders();
    void failedWriteIsLogged();
};

// split leaves an empty last piece after the final newline; dropping it gives exactly one entry
// per line.
static QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TestResultFile::headerAndOrder()
{
    // A 4 x 4 grid whose value is 10 z + x.
    std::vector<double> grid(16);
    for (int i = 0; i < 16; ++i)
        grid[i] = (i / 4) * 10 + i % 4;
    // Region ends are exclusive: 0..4 writes points 0 to 3, and the header's X1 and Y1 show the
    // end minus one.
    const QByteArray text = formatResultData(grid.data(), 4, 4, {0, 0, 4, 4}, {100, -100, 0});
    const QList<QByteArray> lines = linesOf(text);
    QCOMPARE(lines.size(), 6 + 16);
    QCOMPARE(lines.at(0), QByteArray("#ZRVK-CTImg"));
    QCOMPARE(lines.at(1), QByteArray("# Range_X0       : 0"));
    QCOMPARE(lines.at(3), QByteArray("# Range_X1       : 3"));
    QCOMPARE(lines.at(4), QByteArray("# Range_Y1       : 3"));
    QCOMPARE(lines.at(5), QByteArray("# sx,sy, ex,ey   : 0\t0\t3\t3"));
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
    // The region x 1.5..3 and y 2.5..3.5 starts at 1 and 2 and runs while below 3 and 3.5, giving
    // x 1, 2 and y 2, 3. The header keeps the typed values, with Y1 as 3.5 - 1 = 2.5.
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
    // The header prints the typed start with %g as it stands, so negative zero appears as -0 here
    // while the data line above shows 0; 9.9999996 appears as 10 in both.
    std::snprintf(expected, sizeof expected, "# Range_X0       : %g", value);
    // With default limits and offset, only the header line is compared.
    QCOMPARE(linesOf(formatResultData(row.data(), 1, int(row.size()), {value, 0, value + 1, 1}, {}))
                 .at(1),
             QByteArray(expected));
}

void TestResultFile::limitsAndOutsidePoints()
{
    const std::vector<double> grid = {0.25, 12, -11, -3};
    // Default limits and offset: 0.25 is written as 10.25, 12 and -11 as the offset alone.
    QList<QByteArray> lines = linesOf(formatResultData(grid.data(), 2, 2, {0, 0, 2, 2}, {}));
    // -3 lies within the default limits and gets the offset added: 10 - 3 = 7.
    QCOMPARE(lines.mid(6), QList<QByteArray>({"0\t0\t10.25", "1\t0\t10", "0\t1\t10", "1\t1\t7"}));

    // Limits 0..0 with no offset write every nonzero value as 0.
    lines = linesOf(formatResultData(grid.data(), 2, 2, {0, 0, 2, 2}, {0, 0, 0}));
    for (int i = 6; i < 10; ++i)
        QVERIFY(lines.at(i).endsWith("\t0"));

    // The data lines of a typed region of any size stay within one grid size beyond the grid,
    // and the header describes the lines that follow it.
    lines = linesOf(formatResultData(grid.data(), 2, 2, {qQNaN(), 0, qInf(), 1}, {}));
    // A NaN start becomes 0 and an infinite end is cut to 2 + 2 = 4, so X1 is 3; y 0..1 gives a
    // single row.
    QCOMPARE(lines.at(1), QByteArray("# Range_X0       : 0"));
    QCOMPARE(lines.at(3), QByteArray("# Range_X1       : 3"));
    QCOMPARE(lines.at(5), QByteArray("# sx,sy, ex,ey   : 0\t0\t3\t0"));
    QCOMPARE(lines.size(), 6 + 4);
    QCOMPARE(lines.at(6), QByteArray("0\t0\t10.25"));
    // x 2 and 3 lie beyond the grid and get the offset alone.
    QCOMPARE(lines.last(), QByteArray("3\t0\t10"));

    // A region starting at (-2, -2) writes the points outside the grid with the offset.
    lines = linesOf(formatResultData(grid.data(), 2, 2, {-2, -2, 1, 1}, {}));
    QCOMPARE(lines.at(5), QByteArray("# sx,sy, ex,ey   : -2\t-2\t0\t0"));
    // x and y each run -2, -1, 0, giving 3 x 3 = 9 points, of which only (0, 0) lies in the grid.
    QCOMPARE(lines.size(), 6 + 9);
    QCOMPARE(lines.at(6), QByteArray("-2\t-2\t10"));
    QCOMPARE(lines.last(), QByteArray("0\t0\t10.25"));
}

// File names join name, tag and slice with dashes; an empty name drops its dash but an empty tag
// keeps one. The slice appears padded to five digits, and 123456 keeps all six.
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
    auto *request = new SavingData{base, "Fe", "7112eV", sliceNoText(5), "#ZRVK-CTImg\n", {}};
    // The flat case writes into base itself, so the test creates it first.
    if (!subFolders)
        QDir().mkpath(base);
    saver.saveDataWDiscard(request);

    QStringList found;
    QDir root(base);
    // Walks base one level deep, listing plain files by name and files in sub-folders as
    // folder/name.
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
    // The data text is written exactly as given, with nothing added.
    QCOMPARE(f.readAll(), QByteArray("#ZRVK-CTImg\n"));

    // Images go the same way.
    auto *image = new SavingImg{
        base, "", "7112eV", sliceNoText(5), QImage(3, 2, QImage::Format_Grayscale8), {}};
    image->img.fill(7);
    saver.saveImgWDiscard(image);
    // The image has no name, so it lands in the same folder as the first data file, named by tag
    // and slice alone.
    const QString png =
        base + "/" + QString(files.first()).replace("Fe-7112eV-00005.dat", "7112eV-00005.png");
    QImage back(png);
    QCOMPARE(back.size(), QSize(3, 2));
}

void TestResultFile::failedWriteIsLogged()
{
    QTemporaryDir dir;
    // A file stands where the slice sub-folder should be made.
    QFile blocker(dir.filePath("00001"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DataSaver saver;
    // A default DataSaver writes into the slice folder, which cannot be created where the file
    // stands, so this path cannot be written.
    const QString target = QDir(dir.filePath("00001")).absoluteFilePath("a-00001.dat");
    // The test expects exactly this warning text, including the full path of the file.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Can't write result data file : " + target));
    saver.saveDataWDiscard(new SavingData{dir.path(), "", "a", sliceNoText(1), "x", {}});
}

QTEST_GUILESS_MAIN(TestResultFile)
#include "tst_resultfile.moc"
