// Loading a data set and building sinograms from it.
#include "benchutil.h"
#include "h5writers.h"
#include "imagewriters.h"
#include "io/imgdatas.h"
#include "processing/hsgm.h"
#include "processing/sinogramgen.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

struct SetSize
{
    int width;
    int height;
    int images;
};

// Writes a set of 16-bit ITEX projections with a cheap synthetic pattern (the content does not
// matter to the timing) into `dir`.
QStringList writeSet(const QString &dir, const SetSize &size)
{
    QStringList files;
    std::vector<std::uint32_t> pixels(size_t(size.width) * size.height);
    for (int k = 0; k < size.images; ++k) {
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = std::uint32_t(1000 + (i * 7 + size_t(k) * 13) % 4096);
        const QString file = QStringLiteral("%1/p-%2.img").arg(dir).arg(k, 5, 10, QChar(u'0'));
        if (!writeItex16(file, size.width, size.height, pixels)) {
            std::fprintf(stderr, "zorvik-bench: cannot write %s\n", qPrintable(file));
            return {};
        }
        files << file;
    }
    return files;
}

// The same pixels as writeSet as one NXtomo file (every frame a projection), contiguous or
// gzip-compressed in chunks of one frame.
QString writeScan(const QString &dir, const SetSize &size, int gzip)
{
    const QString file = QStringLiteral("%1/scan-%2.nxs").arg(dir).arg(gzip);
    H5Writer w(file);
    w.writeFrames(QStringLiteral("/entry/instrument/detector/data"), size.images, size.height,
                  size.width, H5Pixel::UInt16, 0, gzip, [&](int k, std::vector<double> &v) {
                      for (size_t i = 0; i < v.size(); ++i)
                          v[i] = double(1000 + (i * 7 + size_t(k) * 13) % 4096);
                  });
    w.write(QStringLiteral("/entry/instrument/detector/image_key"), {size.images},
            std::vector<double>(size_t(size.images), 0.0), H5Pixel::Int32);
    if (!w.ok()) {
        std::fprintf(stderr, "zorvik-bench: cannot write %s\n", qPrintable(file));
        return {};
    }
    return file;
}

std::unique_ptr<ImgDatas> loadSet(const QStringList &files)
{
    auto set = std::make_unique<ImgDatas>();
    for (const QString &f : files)
        set->add(f);
    return set;
}

void addSizes(QJsonObject &fields, const SetSize &s)
{
    fields.insert("width", s.width);
    fields.insert("height", s.height);
    fields.insert("images", s.images);
    fields.insert("projections", s.images);
}

SetSize sizeFrom(const BenchOptions &o, bool transposed)
{
    // Lines of 2048 pixels; 256 lines are enough for the timing, --lines 2048 for full images.
    const int line = o.intValue("n", 2048);
    const int lines = o.intValue("lines", 256);
    const int images = o.intValue("projections", 1800);
    return transposed ? SetSize{lines, line, images} : SetSize{line, lines, images};
}

void benchLoad(const BenchOptions &o)
{
    const SetSize size = sizeFrom(o, false);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zorvik-bench-XXXXXX"));
    const QStringList files = writeSet(dir.path(), size);
    if (files.isEmpty())
        return;
    // With --format hdf5 the same pixels load from one NXtomo file too, uncompressed and
    // gzip-compressed, beside the ITEX files; the figures are MB of 16-bit pixels per second.
    struct Variant
    {
        const char *name;
        QStringList files;
    };
    QList<Variant> variants{{"itex16", files}};
    if (o.text("format", "itex").toLower() == u"hdf5") {
        for (const auto &[name, gzip] : {std::pair{"hdf5-16", 0}, std::pair{"hdf5-16-gzip", 1}}) {
            const QString scan = writeScan(dir.path(), size, gzip);
            if (scan.isEmpty())
                return;
            variants.append({name, {scan}});
        }
    }
    const double mb = double(size.width) * size.height * 2 * size.images / 1e6;
    for (const Variant &v : variants) {
        std::unique_ptr<ImgDatas> set;
        const double seconds = medianSeconds(
            o.intValue("repeats", 3), [&] { set = loadSet(v.files); }, [&] { set.reset(); });
        if (!set || set->count() != size.images) {
            std::fprintf(stderr, "zorvik-bench: %s loaded %d of %d images\n", v.name,
                         set ? set->count() : 0, size.images);
            return;
        }
        QJsonObject fields{{"bench", "load"},
                           {"variant", v.name},
                           {"seconds", seconds},
                           {"throughput", mb / seconds},
                           {"unit", "MB/s"}};
        if (v.files.size() == 1)
            fields.insert("file_mb", double(QFileInfo(v.files.first()).size()) / 1e6);
        addSizes(fields, size);
        report(fields);
    }
}

void benchSinogram(const BenchOptions &o)
{
    for (const bool vertical : {true, false}) {
        // The line is a row with the axis vertical and a column with it horizontal; the images
        // are laid out so that the line is n pixels long either way.
        const SetSize size = sizeFrom(o, !vertical);
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zorvik-bench-XXXXXX"));
        const QStringList files = writeSet(dir.path(), size);
        if (files.isEmpty())
            return;
        const std::unique_ptr<ImgDatas> set = loadSet(files);
        const int n = vertical ? size.width : size.height;
        const double cor = n / 2.0 - 0.5;
        const int slice = (vertical ? size.height : size.width) / 2;
        // One slice, then a block of adjacent slices (the slab width of a range) made one by
        // one and together, as a range's workers make them.
        const int block = std::max(1, o.intValue("block", 16));
        std::vector<HSgm> records{size_t(block)};
        std::vector<HSgm *> pointers;
        std::vector<int> slices;
        for (int k = 0; k < block; ++k) {
            pointers.push_back(&records[size_t(k)]);
            slices.push_back(slice - block / 2 + k);
        }
        const std::vector<double> cors(size_t(block), cor);
        const QString axis =
            vertical ? QStringLiteral("axis-vertical") : QStringLiteral("axis-horizontal");
        for (const QString &variant :
             QStringList{axis, axis + "-block-one-by-one", axis + "-block"}) {
            const int count = variant == axis ? 1 : block;
            const double seconds = medianSeconds(o.intValue("repeats", 5), [&] {
                if (variant.endsWith(QLatin1String("-block"))) {
                    makeSinograms(*set, pointers, vertical, cors, slices, {});
                    return;
                }
                for (int k = 0; k < count; ++k)
                    makeSinogram(*set, records[size_t(k)], vertical, cor, slices[size_t(k)], {});
            });
            QJsonObject fields{
                {"bench", "sinogram"},  {"variant", variant}, {"n", n},
                {"slices", count},      {"seconds", seconds}, {"throughput", count / seconds},
                {"unit", "sinograms/s"}};
            addSizes(fields, size);
            report(fields);
        }
    }
}

} // namespace

void addInputBenchmarks(QList<Benchmark> &list)
{
    list.append({"load",
                 "load a data set of 16-bit ITEX projections and, with --format hdf5, the "
                 "same as NXtomo files, contiguous and gzip (--n 2048 --lines 256 "
                 "--projections 1800 --repeats 3 --format itex)",
                 benchLoad});
    list.append({"sinogram",
                 "sinograms from 1800 projections, both axes: one slice, and a block of "
                 "adjacent slices one by one and together (--n 2048 --lines 256 "
                 "--projections 1800 --block 16 --repeats 5)",
                 benchSinogram});
}
