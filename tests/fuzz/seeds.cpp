// Writes the seed corpora of the fuzzers: one valid input of each kind, in DIR/<harness>/.
#include "ctseries.h"
#include "h5writers.h"
#include "imagewriters.h"
#include "io/resultfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <vector>

namespace {

// Succeeds only if the file opens and every byte is written. A short write counts as a failure
// just like a file that will not open.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // With the wrong number of arguments it prints the usage line and exits with 2, before any
    // directory is made.
    if (argc != 2) {
        std::fputs("Usage: zorvik-fuzz-seeds DIR\n", stderr);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // Makes one subdirectory per harness. A directory that cannot be made shows up later as a
    // failed write of the seed that goes into it.
    for (const char *name : {"fuzz_itex", "fuzz_tiff", "fuzz_config", "fuzz_text", "fuzz_batch",
                             "fuzz_resultdata", "fuzz_slicetext", "fuzz_xafsscan", "fuzz_peer",
                             "fuzz_hdf5"})
        root.mkpath(QLatin1String(name));
    // Builds the path DIR/harness/file for one seed.
    auto at = [&](const char *harness, const char *file) {
        return root.filePath(QLatin1String(harness) + u'/' + QLatin1String(file));
    };

    // The scan is 12 by 3 pixels with 4 projections and a cor of 6. Its size also sets the size of
    // both TIFF seeds below.
    CtScan scan;
    scan.width = 12;
    scan.height = 3;
    scan.projections = 4;
    scan.cor = 6;
    // From here on, each write runs only if every earlier one succeeded, because of the && chain.
    // The first failure skips the rest and ends the program with 1.
    bool ok = writeItex16(at("fuzz_itex", "flat.img"), scan.width, scan.height, flatCounts(scan));
    // Holds 12 × 3 = 36 pixels of 1234.5. They are written twice: once with the default TIFF
    // options and once as 32-bit float samples.
    const std::vector<double> pixels(size_t(scan.width * scan.height), 1234.5);
    ok = ok && writeTiff(at("fuzz_tiff", "flat16.tif"), scan.width, scan.height, pixels);
    TiffOptions asFloat;
    asFloat.bitsPerSample = 32;
    asFloat.floatSamples = true;
    ok = ok && writeTiff(at("fuzz_tiff", "float.tif"), scan.width, scan.height, pixels, asFloat);

    // Two files in one input, a NUL between them: a.cfg includes b.cfg, which includes a.cfg.
    static const char configs[] = "DataRoot \"/data/beam time\"  # comment\nINCLUDE b.cfg\n"
                                  "ct_threads 2\n2dOrbisa localhost 6078\n\0"
                                  "show_all_ct2_images 1\nINCLUDE a.cfg\n'quoted # key' v\n";
    // The size sizeof configs - 1 drops only the literal's terminating NUL. It keeps the NUL
    // inside, which is what splits the two files apart for fuzz_config. Building the QByteArray
    // from the pointer alone would stop at that inner NUL.
    ok = ok
        && writeBytes(at("fuzz_config", "include.cfg"),
                      QByteArray(configs, qsizetype(sizeof configs) - 1));
    // One line that has a quoted number, a quoted item with a space, a comment and a trailing
    // backslash continuation.
    ok = ok
        && writeBytes(at("fuzz_text", "line.txt"),
                      "ct_cor \"12.5\" 'a b' rest # comment \\\n");
    ok = ok
        && writeBytes(at("fuzz_batch", "series.bat"),
                      "calc_ct2 1\nct_cor 129.25 # centre\nct_set_calc_region 0 0 255 255\n"
                      "seq_exec_set\nloop\ncalc_exec \\\n  now\nseq_exec_next\n"
                      ":ifng :goto done\n:ifok seq_exec_set\n:goto loop\n:echo x\ndone\n:end\n");
    // A 4 × 4 grid, every value 0.25, written with the region {0, 0, 4, 4}.
    const std::vector<double> grid(16, 0.25);
    ok = ok
        && writeBytes(at("fuzz_resultdata", "slice.dat"),
                      formatResultData(grid.data(), 4, 4, {0, 0, 4, 4}, {}));
    ok = ok
        && writeBytes(at("fuzz_slicetext", "slice.txt"),
                      "## 240301 slice\n# X-NUM 3\n# Y-NUM 2\n0, 0, 0.5\n1, 0, 0.25\n2, 0, 1\n"
                      "0, 1, 2\n1, 1, 3\n2, 1, 4\n");
    ok = ok
        && writeBytes(at("fuzz_xafsscan", "scan.dat"),
                      "  9809 XAFS scan\nMode 0 1 0 1 2\nOffset 0 0 0 0 0\n"
                      "  1  16.20  2.0   5   1000  9\n  2  16.10  2.0   5   1200  9\n");
    // In fuzz_peer the first byte sets the piece length as data[0] + 1. So \x04 cuts the rest into
    // pieces of 5 bytes, and the lines get split across pieces.
    ok = ok
        && writeBytes(at("fuzz_peer", "busy.txt"),
                      "\x04ISBUSY 1\nISBUSY 0 LOAD_I1_FILES\nisbusy 0 analyzer_exec_2da\n");
    // Small scans in both layouts, one contiguous, one chunked and compressed.
    H5ScanFrames frames;
    // Three projections of 6 × 2 = 12 values each. They hold 100, 101 and 102, at the angles 0, 60
    // and 120 degrees.
    frames.width = 6;
    frames.height = 2;
    for (int k = 0; k < 3; ++k) {
        frames.projections.push_back(std::vector<double>(12, 100.0 + k));
        frames.anglesDeg.push_back(60.0 * k);
    }
    frames.flats = {std::vector<double>(12, 1000.0)};
    frames.darks = {std::vector<double>(12, 10.0)};
    // The first scan is written with default options. The second uses the DataExchange layout with
    // Float32 pixels and gzip level 1.
    H5ScanOptions nxtomo;
    ok = ok && writeH5Scan(at("fuzz_hdf5", "nxtomo.h5"), frames, nxtomo);
    H5ScanOptions exchange;
    exchange.layout = H5ScanOptions::Layout::DataExchange;
    exchange.pixel = H5Pixel::Float32;
    exchange.gzip = 1;
    ok = ok && writeH5Scan(at("fuzz_hdf5", "exchange.h5"), frames, exchange);
    // Any failed write in the chain lands here: a message naming DIR, then exit code 1.
    if (!ok) {
        std::fprintf(stderr, "zorvik-fuzz-seeds: writing into %s failed\n", argv[1]);
        return 1;
    }
    return 0;
}
