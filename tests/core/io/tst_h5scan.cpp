/*
 * Builds one small phantom scan in initTestCase and keeps it in three forms. The first is 16-bit
 * ITEX projection files with I0 and background images. The second is the raw counts and angles in
 * frames, and the third is the HDF5 files each test writes from those. Each test loads files into
 * an ImgDatas, takes its flat and dark means as references through pointer slots, and compares
 * sinograms and filtered back-projections with those of the ITEX set. A line window loads only
 * some detector lines, and its slices must equal those of a whole load exactly. A broken file must
 * be refused with exactly one warning naming the file and the reason, and the set must stay empty
 * and still usable.
 */
#include "ctseries.h"
#include "gridcompare.h"
#include "h5writers.h"
#include "imagewriters.h"
#include "io/h5scan.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "logcapture.h"
#include "processing/calcparams.h"
#include "processing/hsgm.h"
#include "processing/sinogramgen.h"
#include "recon/fftworkspace.h"
#include "recon/recongrid.h"
#include "recon/slicepipeline.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <hdf5.h>

#include <cmath>
#include <memory>

// HDF5 scans (NXtomo and Data Exchange) read into the image set, and windows of detector lines
// for every format, checked against the same projections written as ITEX files.
class TestH5Scan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs after every test function, including one that fails before its own reset, so the 1 MB
    // limit set by the memory row never reaches a later test.
    void cleanup() { ImgDatas::setMemoryLimit(0); }
    void scanReconstructsAsItsItexFiles_data();
    void scanReconstructsAsItsItexFiles();
    void lineWindowGivesTheSlicesOfAWholeLoad_data();
    void lineWindowGivesTheSlicesOfAWholeLoad();
    void rangeIsCutToTheWindow();
    void badFilesAreRefusedWithOneLine_data();
    void badFilesAreRefusedWithOneLine();
    void evenSpacingOfAngles_data();
    void evenSpacingOfAngles();
    void scanLoadsInSteps();

private:
    // A set of the ITEX files with their I0 and background images; reference images go to
    // `refs` (owned by the test, like a panel owns them).
    void loadItex(ImgDatas &set, ImgData *refs[2]);
    // The filtered back-projection of one slice, with the angles of the scan.
    ReconGrid reconstruct(const ImgDatas &set, int slice, double originDeg, double rangeDeg,
                          bool vertical = true, double cor = -1);
    // Writes frames with the given options into the temporary directory. An empty string means the
    // writer failed, and callers check for it.
    QString scanFile(const QString &name, const H5ScanOptions &o, int extraFlats = 0);

    // Lives as long as the test object, so the files written in initTestCase remain for every
    // test.
    QTemporaryDir tmp;
    CtScan scan;
    Phantom disc;
    QStringList itexFiles;
    QString i0File, darkFile;
    // Holds the same counts as the ITEX files, as doubles, with each projection's angle in
    // degrees, plus flats and darks for the HDF5 writer.
    H5ScanFrames frames;
};

void TestH5Scan::initTestCase()
{
    QVERIFY(tmp.isValid());
    // Set once, before any test opens an HDF5 file.
    H5Scan::setCheckProgram(QStringLiteral(ZORVIK_H5CHECK));
    scan.width = 48;
    scan.height = 6;
    scan.projections = 60;
    // 23.5 is the middle of 48 pixels: (48 − 1) / 2.
    scan.cor = 23.5;
    scan.originDeg = 10;
    Ellipse e;
    e.rho = 0.02;
    e.a = 12;
    e.b = 7;
    disc.ellipses = {e};
    frames.width = scan.width;
    frames.height = scan.height;
    auto asDoubles = [](const std::vector<std::uint32_t> &c) {
        return std::vector<double>(c.begin(), c.end());
    };
    for (int k = 0; k < scan.projections; ++k) {
        const std::vector<std::uint32_t> counts = projectionCounts(disc, scan, k);
        // Names run from p-000.img to p-059.img, with the index zero-padded to three digits.
        const QString file = tmp.filePath(QStringLiteral("p-%1.img").arg(k, 3, 10, QChar(u'0')));
        QVERIFY(writeItex16(file, scan.width, scan.height, counts));
        itexFiles << file;
        frames.projections.push_back(asDoubles(counts));
        // scan.angle gives radians, while the frames carry degrees.
        frames.anglesDeg.push_back(scan.angle(k) * 180 / 3.141592653589793);
    }
    i0File = tmp.filePath(QStringLiteral("i0.img"));
    darkFile = tmp.filePath(QStringLiteral("dark.img"));
    QVERIFY(writeItex16(i0File, scan.width, scan.height, flatCounts(scan)));
    QVERIFY(writeItex16(darkFile, scan.width, scan.height, darkCounts(scan)));
    // Two flats either side of the I0 image: their mean is the I0 image exactly.
    std::vector<double> flat = asDoubles(flatCounts(scan));
    std::vector<double> low = flat, high = flat;
    for (size_t i = 0; i < flat.size(); ++i) {
        // The offsets are whole numbers, so (f − 3 + f + 3) / 2 gives back f with no rounding.
        low[i] -= 3;
        high[i] += 3;
    }
    frames.flats = {low, high};
    // There is one dark frame, so its mean is the background image itself.
    frames.darks = {asDoubles(darkCounts(scan))};
}

// The reference images are allocated here and the set does not own them; every caller wraps them
// in unique_ptr.
void TestH5Scan::loadItex(ImgDatas &set, ImgData *refs[2])
{
    for (const QString &f : std::as_const(itexFiles))
        QVERIFY(set.add(f));
    const QString files[2] = {i0File, darkFile};
    for (int i = 0; i < 2; ++i) {
        refs[i] = newImgData(ImgFileType::Itex);
        refs[i]->filePath = files[i];
        QVERIFY(refs[i]->load());
    }
    // The set keeps the address of each array slot, not the image, so refs must outlive every use
    // of the set.
    set.i0Img = &refs[0];
    set.bgImg = &refs[1];
}

// Returns an empty grid when the sinogram or the FFT workspace cannot be built, so callers check
// size() > 0 first. A negative cor means the scan's own.
ReconGrid TestH5Scan::reconstruct(const ImgDatas &set, int slice, double originDeg, double rangeDeg,
                                  bool vertical, double cor)
{
    HSgm sgm;
    ReconGrid grid;
    if (!makeSinogram(set, sgm, vertical, cor < 0 ? scan.cor : cor, slice, {}))
        return grid;
    CalcParams p;
    p.rotAxIsV = vertical;
    p.angleOriginDeg = originDeg;
    p.dataSetRangeDeg = rangeDeg;
    p.dataSetImages = set.selectedCount();
    // The grid side and the FFT length both come from evenLength of the sinogram width, and the
    // whole n × n square is reconstructed.
    const int n = evenLength(sgm.width);
    FftWorkspace ws;
    if (!ws.build(n, sgm.height))
        return grid;
    // Normalised by the sinogram's row count, which is the number of projections.
    ws.setNormCount(sgm.height);
    grid.reset(n);
    // The angles come from origin, range and the count of selected images, mapped onto the
    // sinogram's rows.
    reconstructSlice(ws, sgm, projectionAngles(p, set.selectedCount()).ofRows(sgm),
                     {0, 0, double(n), double(n)}, grid);
    return grid;
}

QString TestH5Scan::scanFile(const QString &name, const H5ScanOptions &o, int)
{
    const QString file = tmp.filePath(name);
    return writeH5Scan(file, frames, o) ? file : QString();
}

void TestH5Scan::scanReconstructsAsItsItexFiles_data()
{
    using L = H5ScanOptions::Layout;
    // Enums travel as int columns and are cast back in the test.
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("pixel");
    QTest::addColumn<int>("chunkFrames");
    QTest::addColumn<int>("gzip");
    QTest::addColumn<bool>("radians");
    QTest::newRow("NXtomo 16-bit contiguous")
        << int(L::NXtomo) << int(H5Pixel::UInt16) << 0 << 0 << false;
    QTest::newRow("NXtomo 16-bit gzip, a frame per chunk")
        << int(L::NXtomo) << int(H5Pixel::UInt16) << 1 << 6 << false;
    // 7 frames per chunk does not divide 60, which gives eight full chunks and a last one of 4
    // frames.
    QTest::newRow("NXtomo float gzip, 7 frames per chunk, angles in radians")
        << int(L::NXtomo) << int(H5Pixel::Float32) << 7 << 4 << true;
    QTest::newRow("NXtomo 32-bit signed contiguous")
        << int(L::NXtomo) << int(H5Pixel::Int32) << 0 << 0 << false;
    QTest::newRow("Data Exchange 16-bit gzip")
        << int(L::DataExchange) << int(H5Pixel::UInt16) << 1 << 6 << false;
    QTest::newRow("Data Exchange float contiguous")
        << int(L::DataExchange) << int(H5Pixel::Float32) << 0 << 0 << false;
}

void TestH5Scan::scanReconstructsAsItsItexFiles()
{
    QFETCH(int, layout);
    QFETCH(int, pixel);
    QFETCH(int, chunkFrames);
    QFETCH(int, gzip);
    QFETCH(bool, radians);
    H5ScanOptions o;
    o.layout = H5ScanOptions::Layout(layout);
    o.pixel = H5Pixel(pixel);
    o.chunkFrames = chunkFrames;
    o.gzip = gzip;
    o.anglesInRadians = radians;
    const QString file = scanFile(QStringLiteral("scan.h5"), o);
    QVERIFY(!file.isEmpty());
    QCOMPARE(imgFileTypeOf(file), ImgFileType::Hdf5);

    ImgDatas itex;
    ImgData *refs[2] = {nullptr, nullptr};
    loadItex(itex, refs);
    const std::unique_ptr<ImgData> i0(refs[0]), dark(refs[1]);

    // Collects log messages from here on, because loading the scan must not warn.
    LogCapture log;
    ImgDatas h5;
    QVERIFY(h5.add(file));
    QCOMPARE(log.count(QtWarningMsg), 0);
    QCOMPARE(h5.count(), scan.projections);
    QCOMPARE(h5.selectedCount(), scan.projections);
    QCOMPARE(h5.width, scan.width);
    QCOMPARE(h5.height, scan.height);
    // The mean flat is the I0 image, the mean dark the background, to the last bit.
    ImgData *flat = h5.takeFlatMean().release();
    ImgData *bg = h5.takeDarkMean().release();
    const std::unique_ptr<ImgData> ownFlat(flat), ownBg(bg);
    QVERIFY(flat && bg);
    std::vector<double> a(size_t(scan.width)), b(size_t(scan.width));
    // Rows are compared as whole vectors, so the equality is exact, not fuzzy.
    for (int y = 0; y < scan.height; ++y) {
        QCOMPARE(std::vector<double>(flat->row(y, a.data()), a.data() + a.size()),
                 std::vector<double>(i0->row(y, b.data()), b.data() + b.size()));
    }
    h5.i0Img = &flat;
    h5.bgImg = &bg;
    // Origin and range are recovered from the frames' own angles; in the radians row they must
    // still come back in degrees.
    const std::optional<AngleSpan> span = evenlySpaced(h5.scanAngles());
    QVERIFY(span);
    QVERIFY(std::abs(span->originDeg - scan.originDeg) < 1e-9);
    QVERIFY(std::abs(span->rangeDeg - scan.rangeDeg) < 1e-9);

    // Slice 3 of the 6 detector rows: the ITEX set gets the scan's known angles and the HDF5 set
    // the recovered ones.
    const ReconGrid fromItex = reconstruct(itex, 3, scan.originDeg, scan.rangeDeg);
    const ReconGrid fromH5 = reconstruct(h5, 3, span->originDeg, span->rangeDeg);
    QVERIFY(fromItex.size() > 0);
    // Both loads see the same counts, so the two reconstructions may differ only by rounding.
    QVERIFY2(largestDifference(fromItex, fromH5) < 1e-9,
             qPrintable(QString::number(largestDifference(fromItex, fromH5))));
    // And it is the phantom: about twice its attenuation inside, none well outside.
    const int g = fromH5.size() / 2;
    const double inside = fromH5.at(g, g), outside = fromH5.at(g + 19, g);
    QVERIFY2(std::abs(inside - outside - 0.04) < 0.008,
             qPrintable(QStringLiteral("%1 %2").arg(inside).arg(outside)));
}

void TestH5Scan::lineWindowGivesTheSlicesOfAWholeLoad_data()
{
    // hdf5 picks NXtomo or ITEX. first and last are the window's lines, which are rows for a
    // vertical axis and columns otherwise.
    QTest::addColumn<bool>("hdf5");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("wholeReferences");
    QTest::newRow("ITEX rows, whole I0 and background") << false << true << 2 << 4 << true;
    // Rows 3 to 100 of 6 are cut to rows 3 to 5, three lines.
    QTest::newRow("ITEX rows past the end") << false << true << 3 << 100 << true;
    QTest::newRow("ITEX columns, horizontal axis") << false << false << 10 << 30 << true;
    QTest::newRow("NXtomo rows, mean references") << true << true << 2 << 4 << false;
    QTest::newRow("NXtomo columns, horizontal axis") << true << false << 10 << 30 << false;
}

void TestH5Scan::lineWindowGivesTheSlicesOfAWholeLoad()
{
    QFETCH(bool, hdf5);
    QFETCH(bool, vertical);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(bool, wholeReferences);
    // The options in field order are NXtomo, 16-bit, one frame per chunk, gzip level 1, and angles
    // in degrees.
    const QString file = hdf5
        ? scanFile(QStringLiteral("window.nxs"),
                   {H5ScanOptions::Layout::NXtomo, H5Pixel::UInt16, 1, 1, false})
        : QString();
    ImgData *refs[2] = {nullptr, nullptr};
    ImgData *windowRefs[2] = {nullptr, nullptr};
    ImgDatas whole, cut;
    // Set before any file is added, so every load into cut reads only the window.
    cut.setLineWindow(first, last, vertical);
    if (hdf5) {
        QVERIFY(whole.add(file));
        QVERIFY(cut.add(file));
        // Each set takes its own means, so the window's references cover only the window's lines.
        refs[0] = whole.takeFlatMean().release();
        refs[1] = whole.takeDarkMean().release();
        windowRefs[0] = cut.takeFlatMean().release();
        windowRefs[1] = cut.takeDarkMean().release();
        whole.i0Img = &refs[0];
        whole.bgImg = &refs[1];
        cut.i0Img = &windowRefs[0];
        cut.bgImg = &windowRefs[1];
    } else {
        loadItex(whole, refs);
        for (const QString &f : std::as_const(itexFiles))
            QVERIFY(cut.add(f));
        // Reference images of the whole detector serve a set of a window.
        QVERIFY(wholeReferences);
        cut.i0Img = &refs[0];
        cut.bgImg = &refs[1];
    }
    // Takes ownership of all four. The ITEX branch leaves windowRefs null, which unique_ptr
    // accepts.
    const std::unique_ptr<ImgData> r0(refs[0]), r1(refs[1]), w0(windowRefs[0]), w1(windowRefs[1]);
    const int lines = vertical ? scan.height : scan.width;
    // For 3 to 100 over 6 rows: end = min(100, 5) = 5, and lineCount is 5 − 3 + 1 = 3.
    const int end = std::min(last, lines - 1);
    QCOMPARE(cut.count(), whole.count());
    // Slices keep their whole-detector numbers. The offset is the window's first line, and
    // fullWidth and fullHeight stay those of the detector.
    QCOMPARE(cut.lineOffset(), first);
    QCOMPARE(cut.lineCount(), end - first + 1);
    QCOMPARE(vertical ? cut.height : cut.width, end - first + 1);
    QCOMPARE(cut.fullWidth, scan.width);
    QCOMPARE(cut.fullHeight, scan.height);

    // With a horizontal axis the detector line is a column, 6 pixels long here.
    const double cor = vertical ? scan.cor : 2.5;
    for (int slice = first; slice <= end; ++slice) {
        HSgm a, b;
        QVERIFY(makeSinogram(whole, a, vertical, cor, slice, {}));
        QVERIFY(makeSinogram(cut, b, vertical, cor, slice, {}));
        // The window's sinogram carries the whole-detector slice number and the same values.
        QCOMPARE(b.slice, slice);
        QCOMPARE(b.sgm, a.sgm);
    }
    const ReconGrid a = reconstruct(whole, first, scan.originDeg, scan.rangeDeg, vertical, cor);
    const ReconGrid b = reconstruct(cut, first, scan.originDeg, scan.rangeDeg, vertical, cor);
    QVERIFY(a.size() > 0);
    // Exactly zero, because the window reads the same pixels through the same path.
    QCOMPARE(largestDifference(a, b), 0.0);

    // A slice outside the window: one line, no sinogram, the record untouched.
    for (const int outside : {first - 1, end + 1}) {
        LogCapture log;
        HSgm s;
        s.slice = -7;
        QVERIFY(!makeSinogram(cut, s, vertical, cor, outside, {}));
        // The record keeps its earlier slice, showing that a refused sinogram writes nothing.
        QCOMPARE(s.slice, -7);
        QCOMPARE(log.count(QtWarningMsg), 1);
        if (outside >= 0 && outside < lines)
            QVERIFY(log.texts(QtWarningMsg).first().contains(QStringLiteral("outside the loaded")));
    }
    // The other axis has no whole line in the window: refused with its reason.
    LogCapture log;
    HSgm s;
    // A window across one axis cuts every line of the other axis, so no whole line is left.
    QVERIFY(!makeSinogram(cut, s, !vertical, 2.5, first, {}));
    QCOMPARE(log.count(QtWarningMsg), 1);
    QVERIFY(log.texts(QtWarningMsg).first().contains(QStringLiteral("load it again")));
}

void TestH5Scan::rangeIsCutToTheWindow()
{
    ImgDatas set;
    // Rows 2 to 4 of a vertical axis; one ITEX image is enough to fix the detector size.
    set.setLineWindow(2, 4, true);
    QVERIFY(set.add(itexFiles.first()));
    struct Case
    {
        int from, to, step;
        // held is the expected return value and lines the number of warnings expected.
        bool held;
        int wantFrom, wantTo;
        int lines;
    };
    // 0..5 by 1 is cut to 2..4 with a warning, and 5..0 by −1 becomes 4..2. 1..5 by 3 visits 1 and
    // 4, and only 4 is inside, so it becomes 4..4. The ranges 0..1 and 5..9 lie wholly outside and
    // return false, untouched and with no warning.
    const Case cases[] = {
        {0, 5, 1, true, 2, 4, 1}, {3, 4, 1, true, 3, 4, 0},  {5, 0, -1, true, 4, 2, 1},
        {1, 5, 3, true, 4, 4, 1}, {0, 1, 1, false, 0, 1, 0}, {5, 9, 2, false, 5, 9, 0},
    };
    for (const Case &c : cases) {
        LogCapture log;
        int from = c.from, to = c.to;
        // The last argument is the axis; it must match the window's, as the call below shows.
        QCOMPARE(set.clipSliceRange(from, to, c.step, true), c.held);
        QCOMPARE(from, c.wantFrom);
        QCOMPARE(to, c.wantTo);
        QCOMPARE(log.count(QtWarningMsg), c.lines);
    }
    // A horizontal axis holds no slice of a window of rows.
    int from = 2, to = 4;
    QVERIFY(!set.clipSliceRange(from, to, 1, false));
}

void TestH5Scan::badFilesAreRefusedWithOneLine_data()
{
    // says is a piece of text that the one warning of each bad file must contain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("no recognised layout") << "layout"
                                          << "neither an NXtomo entry";
    QTest::newRow("frames of rank 2") << "rank"
                                      << "rank 2, not 3";
    QTest::newRow("image_key shorter than the frames") << "keys"
                                                       << "4 entries for 5 frames";
    QTest::newRow("flats of another frame size") << "flats"
                                                 << "the projections 8 x 6";
    QTest::newRow("complex pixel type") << "type"
                                        << "not 8-, 16- or 32-bit";
    QTest::newRow("only flats and darks") << "noproj"
                                          << "no projection frames";
    QTest::newRow("a shape no frame can have") << "shape"
                                               << "unusable shape";
    QTest::newRow("more than memory holds") << "memory"
                                            << "more than the 1 MB";
    QTest::newRow("an .h5 file that is none") << "garbage"
                                              << "Unknown file type";
    QTest::newRow("window beyond the rows") << "window"
                                            << "lies outside the 6 rows";
    QTest::newRow("a damaged chunk amid the frames") << "corrupt"
                                                     << "Can not read frame 40";
    // Found by fuzzing: Debian's HDF5 1.10 reads past a buffer in its B-tree code on this file
    // and crashes the process that opens it.
    QTest::newRow("a file that crashes the HDF5 library") << "crashes"
                                                          << "The HDF5 library crashed";
}

// Each row builds one broken file; the writer's scope closes it before the file is changed further
// or read.
void TestH5Scan::badFilesAreRefusedWithOneLine()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    const QString file = tmp.filePath(kind + QStringLiteral(".h5"));
    const std::vector<double> none;
    // Five frames of 6 rows by 8 columns, with every pixel at 100.
    std::vector<double> five(5 * 6 * 8, 100.0);
    ImgDatas set;
    {
        H5Writer w(file);
        if (kind == u"layout") {
            w.write(QStringLiteral("/entry/measurement/frames"), {5, 6, 8}, five, H5Pixel::UInt16);
        } else if (kind == u"rank") {
            w.write(QStringLiteral("/entry/instrument/detector/data"), {6, 8}, none,
                    H5Pixel::UInt16);
            w.write(QStringLiteral("/entry/instrument/detector/image_key"), {6}, none,
                    H5Pixel::Int32);
        } else if (kind == u"keys" || kind == u"noproj") {
            w.write(QStringLiteral("/entry/data/data"), {5, 6, 8}, five, H5Pixel::UInt16);
            // In NXtomo's image_key, 0 marks a projection, 1 a flat and 2 a dark. The keys row
            // gives only 4 keys for 5 frames, and the noproj row gives no 0 at all.
            const std::vector<double> keys = kind == u"keys" ? std::vector<double>{0, 0, 0, 0}
                                                             : std::vector<double>{1, 1, 2, 2, 2};
            w.write(QStringLiteral("/entry/data/image_key"), {(long long)keys.size()}, keys,
                    H5Pixel::Int32);
        } else if (kind == u"flats") {
            w.write(QStringLiteral("/exchange/data"), {5, 6, 8}, five, H5Pixel::UInt16);
            // White frames 9 wide against projections 8 wide.
            w.write(QStringLiteral("/exchange/data_white"), {2, 6, 9}, none, H5Pixel::UInt16);
        } else if (kind == u"type") {
            w.write(QStringLiteral("/exchange/data"), {5, 6, 8}, five, H5Pixel::UInt16);
        } else if (kind == u"shape") {
            // Chunked and never written: the shape alone claims 2^21-pixel rows.
            w.write(QStringLiteral("/exchange/data"), {2, 2, 1 << 21}, none, H5Pixel::UInt8, 1);
        } else if (kind == u"memory") {
            // 200 frames of 64 x 64 16-bit pixels (1.6 MB) fit in no 1 MB.
            w.write(QStringLiteral("/exchange/data"), {200, 64, 64}, none, H5Pixel::UInt16, 1);
            w.write(QStringLiteral("/exchange/data_white"), {1, 64, 64}, none, H5Pixel::UInt16, 1);
            // 200 × 64 × 64 × 2 = 1,638,400 bytes against a limit of 1,048,576.
            ImgDatas::setMemoryLimit(1 << 20);
        } else if (kind == u"window") {
            w.write(QStringLiteral("/exchange/data"), {5, 6, 8}, five, H5Pixel::UInt16);
            // Rows 6 to 9, but the frames have only rows 0 to 5.
            set.setLineWindow(6, 9, true);
        }
        // The garbage and crashes rows replace the file afterwards, so the writer's result is not
        // checked for them.
        QVERIFY(kind == u"garbage" || kind == u"crashes" || w.ok());
    }
    if (kind == u"type") {
        // A compound pixel, written with the library directly.
        std::lock_guard guard(hdf5Lock());
        // The 16-bit file written above is replaced by one made with direct library calls under
        // hdf5Lock(), whose pixel type is compound.
        QFile::remove(file);
        const hid_t f =
            H5Fcreate(QFile::encodeName(file).constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        const hid_t g = H5Gcreate2(f, "/exchange", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        // Two 4-byte floats, re at offset 0 and im at offset 4, fill an 8-byte compound.
        const hid_t t = H5Tcreate(H5T_COMPOUND, 8);
        H5Tinsert(t, "re", 0, H5T_NATIVE_FLOAT);
        H5Tinsert(t, "im", 4, H5T_NATIVE_FLOAT);
        const hsize_t dims[3] = {2, 6, 8};
        const hid_t s = H5Screate_simple(3, dims, nullptr);
        // The dataset is created but never written; only its type matters.
        const hid_t d = H5Dcreate2(g, "data", t, s, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        QVERIFY(f >= 0 && d >= 0);
        H5Dclose(d);
        H5Sclose(s);
        H5Tclose(t);
        H5Gclose(g);
        H5Fclose(f);
    }
    if (kind == u"corrupt") {
        // The compressed bytes of frame 40 overwritten: the frames before it read, it does not.
        QVERIFY(writeH5Scan(file, frames,
                            {H5ScanOptions::Layout::DataExchange, H5Pixel::UInt16, 1, 6, false}));
        // Frames were written one per chunk, so frame 40 has a chunk of its own, whose address in
        // the file and size are read here.
        haddr_t addr = 0;
        hsize_t size = 0;
        {
            std::lock_guard guard(hdf5Lock());
            const hid_t f =
                H5Fopen(QFile::encodeName(file).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
            const hid_t d = H5Dopen2(f, "/exchange/data", H5P_DEFAULT);
            const hsize_t at[3] = {40, 0, 0};
            unsigned mask = 0;
            QVERIFY(H5Dget_chunk_info_by_coord(d, at, &mask, &addr, &size) >= 0);
            H5Dclose(d);
            H5Fclose(f);
        }
        QFile damage(file);
        QVERIFY(size > 8 && damage.open(QIODevice::ReadWrite));
        QVERIFY(damage.seek(qint64(addr)));
        // Every byte of that chunk becomes 'Z' in place, and the file keeps its size.
        damage.write(QByteArray(qsizetype(size), 'Z'));
    }
    if (kind == u"crashes") {
        QFile::remove(file);
        // QFINDTESTDATA finds the file relative to the test's source or build directory.
        QVERIFY(QFile::copy(QFINDTESTDATA("data/hdf5-library-crash.h5"), file));
    }
    if (kind == u"garbage") {
        QFile g(file);
        QVERIFY(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
        g.write("not a scan at all, just text");
    }
    LogCapture log;
    QVERIFY(!set.add(file));
    // A refused file leaves no frames, no size and no flat mean behind.
    QCOMPARE(set.count(), 0);
    QCOMPARE(set.width, 0);
    QVERIFY(!set.takeFlatMean());
    const QStringList lines = log.texts(QtWarningMsg);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(says), qPrintable(lines.first()));
    // The warning names the file as well as the reason.
    QVERIFY2(lines.first().contains(file), qPrintable(lines.first()));
    // The set still takes a good scan afterwards.
    ImgDatas::setMemoryLimit(0);
    // Without this call, the window row's rows 6 to 9 would still apply to the good 6-row scan.
    set.setLineWindow(0, -1, true);
    // Default options.
    const QString good = scanFile(QStringLiteral("good.h5"), {});
    QVERIFY(set.add(good));
    QCOMPARE(set.count(), scan.projections);
}

void TestH5Scan::evenSpacingOfAngles_data()
{
    QTest::addColumn<std::vector<double>>("angles");
    QTest::addColumn<bool>("even");
    QTest::addColumn<double>("origin");
    QTest::addColumn<double>("range");
    // The range is the step times the count: 4 angles 1 apart span 4, not 3.
    QTest::newRow("0 .. 179 by 1") << std::vector<double>{0, 1, 2, 3} << true << 0.0 << 4.0;
    QTest::newRow("jitter under a hundredth of a step")
        << std::vector<double>{10, 10.504, 10.998, 11.5} << true << 10.0 << 2.0;
    // A falling series gives a negative range: a step of −30 times 4 is −120.
    QTest::newRow("descending") << std::vector<double>{90, 60, 30, 0} << true << 90.0 << -120.0;
    // A gap in the series is refused.
    QTest::newRow("a missing angle") << std::vector<double>{0, 1, 3, 4} << false << 0.0 << 0.0;
    // A single angle or equal angles give no step.
    QTest::newRow("one angle") << std::vector<double>{5} << false << 0.0 << 0.0;
    QTest::newRow("all equal") << std::vector<double>{5, 5, 5} << false << 0.0 << 0.0;
    QTest::newRow("not a number") << std::vector<double>{0, NAN, 2} << false << 0.0 << 0.0;
}

void TestH5Scan::evenSpacingOfAngles()
{
    QFETCH(std::vector<double>, angles);
    QFETCH(bool, even);
    QFETCH(double, origin);
    QFETCH(double, range);
    const std::optional<AngleSpan> span = evenlySpaced(angles);
    QCOMPARE(bool(span), even);
    if (span) {
        QVERIFY(std::abs(span->originDeg - origin) < 1e-12);
        QVERIFY(std::abs(span->rangeDeg - range) < 1e-12);
    }
}

void TestH5Scan::scanLoadsInSteps()
{
    // A step reads up to 64 MB of frames: the 60 small frames come in one.
    const QString file = scanFile(QStringLiteral("steps.h5"), {});
    ImgDatas set;
    // beginAdd opens the scan and knows its 60 frames but has read none; at 576 bytes a frame, all
    // 60 fit in one step.
    QCOMPARE(set.beginAdd(file), ImgDatas::AddResult::GoesOn);
    QCOMPARE(set.framesTotal(), scan.projections);
    QCOMPARE(set.framesRead(), 0);
    QCOMPARE(set.fileBeingAdded(), file);
    // One continueAdd reads them all, and once it returns Accepted, addGoesOn is false.
    QCOMPARE(set.continueAdd(), ImgDatas::AddResult::Accepted);
    QCOMPARE(set.framesRead(), scan.projections);
    QVERIFY(!set.addGoesOn());
    // Positions follow the frames, and a file after the scan comes after them.
    QCOMPARE(set.position(scan.projections - 1), scan.projections - 1);
    QVERIFY(set.add(itexFiles.first()));
    QCOMPARE(set.position(scan.projections), scan.projections);
    // What the set holds: the 16-bit frames, and the ITEX image.
    const qint64 frame = qint64(scan.width) * scan.height;
    // 48 × 6 = 288 pixels at 2 bytes each makes 576 bytes a frame, so 61 images hold 35,136 bytes.
    QCOMPARE(set.bytesHeld(), frame * 2 * (scan.projections + 1));
}

QTEST_MAIN(TestH5Scan)
#include "tst_h5scan.moc"
