// The reconstruction: back-projection kernels, the ramp filter, and one slice end to end.
#include "benchutil.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "phantom.h"
#include "processing/colormapping.h"
#include "processing/hsgm.h"
#include "processing/ringremoval.h"
#include "processing/sinogramgen.h"
#include "recon/backproject.h"
#include "recon/fftworkspace.h"
#include "recon/recongrid.h"
#include "recon/slabproject.h"
#include "recon/slicepipeline.h"

#include <QImage>

#include <cmath>
#include <thread>
#include <vector>

namespace {

// Used to spread projection angles over half a turn, 0 to just under π.
constexpr double pi = 3.141592653589793;

// One run size: a grid of n by n points and the number of projection rows back-projected into it.
struct Size
{
    int n;
    int projections;
};

// The sizes of a run: the two standard ones, or the one given by --n and --projections.
QList<Size> sizesFrom(const BenchOptions &o)
{
    // Either flag alone selects a single size, with the other taken from its default; for example
    // --n 512 alone gives {512, 1800}.
    if (o.flag("n") || o.flag("projections"))
        return {{o.intValue("n", 2044), o.intValue("projections", 1800)}};
    return {{2044, 1800}, {1020, 900}};
}

// Grid points inside the inscribed circle: the points each projection updates.
qint64 pointsInCircle(int n)
{
    // g is both the centre and the radius. The strict less-than leaves out points on the circle;
    // for n = 2, g = 1, only (1, 1) counts, so the result is 1.
    const double g = n * 0.5;
    qint64 count = 0;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            count += (x - g) * (x - g) + (z - g) * (z - g) < g * g;
    return count;
}

// Smooth filtered rows with a little structure; the content does not matter to the timing.
std::vector<std::vector<double>> syntheticRows(const Size &s)
{
    // One row per projection, each n samples long.
    std::vector<std::vector<double>> rows(size_t(s.projections), std::vector<double>(size_t(s.n)));
    for (int r = 0; r < s.projections; ++r)
        for (int i = 0; i < s.n; ++i)
            rows[size_t(r)][size_t(i)] = std::sin(0.013 * i + 0.1 * r) * std::exp(-1e-6 * i * i);
    return rows;
}

// For each size, this times the reference loop, the three kernels, the double slab and the float
// slab in turn. Each gets its own --variant name. Throughput counts grid-point updates: points
// inside the circle times projections.
void benchBackProject(const BenchOptions &o)
{
    // An empty --variant runs every variant; otherwise only the one whose name matches.
    const QString only = o.text("variant");
    for (const Size &s : sizesFrom(o)) {
        const auto data = syntheticRows(s);
        std::vector<const double *> rows;
        std::vector<double> thetas;
        for (int r = 0; r < s.projections; ++r) {
            rows.push_back(data[size_t(r)].data());
            // Angle r is r·π/projections, so 1800 projections step by 0.1 degree.
            thetas.push_back(r * pi / s.projections);
        }
        // Every kernel gets the same region, starting at the origin and spanning the full n by n
        // grid.
        const CalcRegion whole{0, 0, double(s.n), double(s.n)};
        // Kept in double. For n = 2044 the circle holds about 3.28 million points, and times 1800
        // that is about 5.9e9.
        const double updates = double(pointsInCircle(s.n)) * s.projections;
        ReconGrid grid;
        // Passed as the untimed preparation step, so each timed run starts from a grid reset to
        // side n.
        const auto prepare = [&] { grid.reset(s.n); };

        // Stays 0 when the reference is skipped, and that is what leaves out the speedup field
        // below.
        double referenceSeconds = 0;
        // The plain loop is slow at beamline sizes: one run unless asked for more.
        if (only.isEmpty() || only == QLatin1String("reference")) {
            referenceSeconds = medianSeconds(
                o.intValue("reference-repeats", 1),
                [&] {
                    // The reference takes one projection per call, in row order.
                    for (int r = 0; r < s.projections; ++r)
                        backProjectReference(grid, rows[size_t(r)], thetas[size_t(r)], whole);
                },
                prepare);
            report({{"bench", "backproject"},
                    {"variant", "reference"},
                    {"n", s.n},
                    {"projections", s.projections},
                    {"seconds", referenceSeconds},
                    {"throughput", updates / referenceSeconds},
                    {"unit", "updates/s"}});
        }
        // All three kernels share the rows, angles, grid and preparation step; only the kernel
        // choice differs.
        for (const auto &[variant, kernel] : {std::pair{"portable", BackProjectKernel::Portable},
                                              std::pair{"avx2", BackProjectKernel::Avx2},
                                              std::pair{"fast", BackProjectKernel::Fastest}}) {
            if (!only.isEmpty() && only != QLatin1String(variant))
                continue;
            const double seconds = medianSeconds(
                o.intValue("repeats", 3),
                [&] { backProjectRows(grid, rows, thetas, whole, kernel); }, prepare);
            QJsonObject fields{{"bench", "backproject"},
                               {"variant", variant},
                               {"n", s.n},
                               {"projections", s.projections},
                               {"seconds", seconds},
                               {"throughput", updates / seconds},
                               {"unit", "updates/s"}};
            // A speedup is reported only when the reference ran in the same invocation.
            if (referenceSeconds > 0)
                fields.insert("speedup", referenceSeconds / seconds);
            report(fields);
        }
        // A slab: as many slices as the code adds side by side, each with rows of its own.
        for (const auto &[variant, kernel] :
             {std::pair{"slab-portable", BackProjectKernel::Portable},
              std::pair{"slab-avx2", BackProjectKernel::Avx2},
              std::pair{"slab", BackProjectKernel::Fastest}}) {
            if (!only.isEmpty() && only != QLatin1String(variant))
                continue;
            // The kernel decides how many slices it updates together, and that number sets the
            // slab size.
            const int slices = slabWidth(kernel);
            std::vector<std::vector<const double *>> sliceRows(static_cast<size_t>(slices));
            for (int j = 0; j < slices; ++j)
                for (int r = 0; r < s.projections; ++r)
                    sliceRows[size_t(j)].push_back(
                        data[size_t((r + 37 * j) % s.projections)].data());
            // These spans point into sliceRows, which must outlive them.
            std::vector<std::span<const double *const>> slabRows(sliceRows.begin(),
                                                                 sliceRows.end());
            // With --threads T, T copies run at once, each on grids of its own: the machine's
            // own ceiling for the workers sharing a block (no data shared, nothing waited for).
            const int copies = std::max(1, o.intValue("threads", 1));
            // One set of slab grids per copy. No copy writes to another's grids.
            std::vector<std::vector<ReconGrid>> grids(static_cast<size_t>(copies));
            std::vector<std::vector<ReconGrid *>> gridPointers(static_cast<size_t>(copies));
            // Resizing happens before any pointer is taken; resizing afterwards could move the
            // grids and leave gridPointers dangling.
            for (auto &set : grids)
                set.resize(static_cast<size_t>(slices));
            for (int c = 0; c < copies; ++c)
                for (ReconGrid &g : grids[size_t(c)])
                    gridPointers[size_t(c)].push_back(&g);
            const double seconds = medianSeconds(
                o.intValue("repeats", 3),
                [&] {
                    // Copies 1 and up run on their own threads and copy 0 on the calling thread.
                    // The joins happen inside the timed lambda, so the time covers the slowest
                    // copy.
                    std::vector<std::thread> others;
                    for (int c = 1; c < copies; ++c)
                        others.emplace_back([&, c] {
                            backProjectSlab(gridPointers[size_t(c)], slabRows, thetas, whole,
                                            kernel);
                        });
                    backProjectSlab(gridPointers[0], slabRows, thetas, whole, kernel);
                    for (std::thread &t : others)
                        t.join();
                },
                [&] {
                    for (auto &set : grids)
                        for (ReconGrid &g : set)
                            g.reset(s.n);
                });
            // Throughput counts all slices of all copies, and per_thread counts one copy's; with 4
            // slices and 2 copies these are updates·8 and updates·4 per second.
            report({{"bench", "backproject"},
                    {"variant", variant},
                    {"n", s.n},
                    {"projections", s.projections},
                    {"slices", slices},
                    {"threads", copies},
                    {"seconds", seconds},
                    {"throughput", updates * slices * copies / seconds},
                    {"per_thread", updates * slices / seconds},
                    {"unit", "updates/s"}});
        }
        // The single-precision slab: float rows and sums, as many slices as its code adds side
        // by side; its largest distance from the double slab of the same rows, over the value
        // range of each slice.
        const auto floatData = [&] {
            std::vector<std::vector<float>> f(data.size());
            for (size_t r = 0; r < data.size(); ++r)
                f[r].assign(data[r].cbegin(), data[r].cend());
            return f;
        };
        std::vector<std::vector<float>> floats;
        for (const auto &[variant, kernel] :
             {std::pair{"slab-single-portable", BackProjectKernel::Portable},
              std::pair{"slab-single-avx2", BackProjectKernel::Avx2},
              std::pair{"slab-single", BackProjectKernel::Fastest}}) {
            if (!only.isEmpty() && only != QLatin1String(variant))
                continue;
            if (floats.empty())
                floats = floatData();
            // The float code sets its own slab width, which need not equal the double one.
            const int slices = slabWidthFloat(kernel);
            std::vector<std::vector<const float *>> sliceRows(static_cast<size_t>(slices));
            std::vector<std::vector<const double *>> doubleRows(static_cast<size_t>(slices));
            for (int j = 0; j < slices; ++j) {
                for (int r = 0; r < s.projections; ++r) {
                    // The same row index for both, so the double reference sees the exact rows
                    // that were rounded to float.
                    const size_t k = size_t((r + 37 * j) % s.projections);
                    sliceRows[size_t(j)].push_back(floats[k].data());
                    doubleRows[size_t(j)].push_back(data[k].data());
                }
            }
            std::vector<std::span<const float *const>> slabRows(sliceRows.begin(), sliceRows.end());
            std::vector<ReconGrid> grids(static_cast<size_t>(slices));
            std::vector<ReconGrid *> gridPointers;
            for (ReconGrid &g : grids)
                gridPointers.push_back(&g);
            // Only the float slab is timed; the double reference below runs once, untimed.
            const double seconds = medianSeconds(
                o.intValue("repeats", 3),
                [&] { backProjectSlab(gridPointers, slabRows, thetas, whole, kernel); },
                [&] {
                    for (ReconGrid &g : grids)
                        g.reset(s.n);
                });
            // The double slab of the same rows, for the error.
            std::vector<ReconGrid> reference(static_cast<size_t>(slices));
            std::vector<ReconGrid *> referencePointers;
            for (ReconGrid &g : reference) {
                g.reset(s.n);
                referencePointers.push_back(&g);
            }
            std::vector<std::span<const double *const>> referenceRows(doubleRows.begin(),
                                                                      doubleRows.end());
            // Called without a kernel argument, on the double rows, into grids reset just above.
            backProjectSlab(referencePointers, referenceRows, thetas, whole);
            // Largest absolute difference over all points of all slices, each divided by that
            // slice's reference value range. A difference of 1e-5 on a range of 2.0 gives 5e-6.
            double worst = 0;
            for (int j = 0; j < slices; ++j) {
                double minV, maxV;
                reference[size_t(j)].valueRange(minV, maxV);
                for (int z = 0; z < s.n; ++z)
                    for (int x = 0; x < s.n; ++x)
                        worst = std::max(
                            worst,
                            std::abs(grids[size_t(j)].at(x, z) - reference[size_t(j)].at(x, z))
                                / (maxV - minV));
            }
            // One copy only, so there is no threads field and throughput is updates times slices
            // per second.
            report({{"bench", "backproject"},
                    {"variant", variant},
                    {"n", s.n},
                    {"projections", s.projections},
                    {"slices", slices},
                    {"seconds", seconds},
                    {"throughput", updates * slices / seconds},
                    {"unit", "updates/s"},
                    {"max_error_of_range", worst}});
        }
    }
}

// Times the ramp filter of each row under three padding and window settings, then the ring removal
// of a sinogram built from the same rows.
void benchFilter(const BenchOptions &o)
{
    // 2044 is a transform length with the prime factor 73, 2048 a power of two; padded rows of
    // either are transformed at 4096.
    const QList<Size> sizes = o.flag("n") || o.flag("projections")
        ? sizesFrom(o)
        : QList<Size>{{2044, 1800}, {2048, 1800}};
    const QString only = o.text("variant");
    // Unpadded uses default options; the other two pair zero padding with a Ram-Lak window and
    // edge padding with a Hann window.
    const struct
    {
        const char *name;
        FilterOptions options;
    } variants[] = {
        {"unpadded", {}},
        {"zero-padded", {FilterPadding::Zero, FilterWindow::RamLak}},
        {"edge-padded-hann", {FilterPadding::Edge, FilterWindow::Hann}},
    };
    for (const Size &s : sizes) {
        // A sinogram row has n + 1 samples; the workspace uses the first n.
        const auto data = syntheticRows({s.n + 1, s.projections});
        for (const auto &v : variants) {
            if (!only.isEmpty() && only != QLatin1String(v.name))
                continue;
            // Built outside the timed lambda, so only filtering is measured.
            FftWorkspace ws;
            ws.build(s.n, s.projections, v.options);
            ws.setNormCount(s.projections);
            // There is no preparation step; the input rows are const, so every repeat filters the
            // same data.
            const double seconds = medianSeconds(o.intValue("repeats", 5), [&] {
                for (int r = 0; r < s.projections; ++r)
                    ws.filterRow(r, data[size_t(r)].data());
            });
            report({{"bench", "filter"},
                    {"variant", v.name},
                    {"n", s.n},
                    {"length", ws.transformLength()},
                    {"projections", s.projections},
                    {"seconds", seconds},
                    {"throughput", s.projections / seconds},
                    {"unit", "rows/s"}});
        }
        // The stripe filter on the sinogram of one slice, 2n - 1 samples wide.
        if (only.isEmpty() || only == QLatin1String("ring-removal")) {
            // 2n + 1 samples per row.
            const int width = 2 * s.n + 1;
            std::vector<double> sgm(size_t(width) * size_t(s.projections));
            for (int r = 0; r < s.projections; ++r)
                for (int j = 0; j < width; ++j)
                    sgm[size_t(r) * width + j] = data[size_t(r)][size_t(j % (s.n + 1))];
            // The filter size passed to removeRings, 21 unless --size is given.
            const int size = o.intValue("size", 21);
            std::vector<double> work;
            const double seconds = medianSeconds(
                o.intValue("repeats", 5),
                [&] { removeRings(work.data(), width, s.projections, size); }, [&] { work = sgm; });
            report({{"bench", "filter"},
                    {"variant", "ring-removal"},
                    {"n", s.n},
                    {"size", size},
                    {"projections", s.projections},
                    {"seconds", seconds},
                    {"throughput", s.projections / seconds},
                    {"unit", "rows/s"}});
        }
    }
}

// A projection image held in memory: the transmitted intensities exp(-line integral) of a
// phantom, the same on every line.
class MemoryImage : public ImgData
{
public:
    // Width comes from the line's length and height from the line count; the image is marked ready
    // at once.
    MemoryImage(std::vector<double> line, int lines) : values(std::move(line))
    {
        width = int(values.size());
        height = lines;
        ready = true;
    }
    // Ignores the name and reports the held size; it never fails.
    bool readProps(const QString &, int &w, int &h) override
    {
        w = width;
        h = height;
        return true;
    }
    // Nothing to open, as the data is already in memory.
    bool openData() override { return true; }
    // The row index is ignored because every line is identical; buf must hold width values.
    double *row(int, double *buf) const override
    {
        std::copy(values.begin(), values.end(), buf);
        return buf;
    }
    // A column holds one value repeated, so buf gets height copies of sample x.
    double *column(int x, double *buf) const override
    {
        std::fill_n(buf, height, values[size_t(x)]);
        return buf;
    }

private:
    // The single line every row returns.
    std::vector<double> values;
};

// Builds an in-memory image set, then times one slice from sinogram to picture. Every repeat runs
// the whole chain inside the timed lambda.
void benchSlice(const BenchOptions &o)
{
    const int width = o.intValue("width", 2048);
    const int images = o.intValue("projections", 1800);
    const int lines = 4;
    // The centre of rotation sits at the detector's middle; width 2048 gives 1023.5.
    const double cor = width / 2.0 - 0.5;
    // Without I0 and background images the absorbance is the line integral itself.
    const Phantom head = Phantom::sheppLogan(0.45 * width, 2.0 / width);
    ImgDatas set;
    set.width = width;
    set.height = lines;
    std::vector<double> line(static_cast<size_t>(width));
    for (int k = 0; k < images; ++k) {
        // Line integrals at angle k·π/images, turned into transmitted intensity by exp(-v) below.
        head.projectLine(k * pi / images, 0, -cor, width, line.data());
        for (double &v : line)
            v = std::exp(-v);
        set.imgs.append(new MemoryImage(line, lines));
    }

    HSgm sgm;
    FftWorkspace ws;
    ReconGrid grid;
    QImage picture;
    int n = 0;
    const double seconds = medianSeconds(o.intValue("repeats", 3), [&] {
        makeSinogram(set, sgm, true, cor, lines / 2, {});
        // The reconstruction size n follows from the sinogram width, not from --width.
        n = evenLength(sgm.width);
        ws.build(n, sgm.height); // made once, then reused as in a run of slices
        ws.setNormCount(sgm.height);
        grid.reset(n);
        // Row angles are spaced π/images apart, matching the projections generated above.
        reconstructSlice(ws, sgm, ProjectionAngles{pi / images, 0}.ofRows(sgm),
                         {0, 0, double(n), double(n)}, grid);
        ColorMapping mapping;
        // The picture's colour range spans the grid's own minimum and maximum.
        grid.valueRange(mapping.minV, mapping.maxV);
        grid.toImage(picture, mapping);
    });
    // The n reported is the grid size from the last timed run.
    report({{"bench", "slice"},
            {"variant", "fast"},
            {"n", n},
            {"width", width},
            {"height", lines},
            {"images", images},
            {"projections", images},
            {"slices", 1},
            {"seconds", seconds},
            {"throughput", 1.0 / seconds},
            {"unit", "slices/s"}});
}

} // namespace

// Registers three benchmarks, each with a name, help text and the function that runs it.
void addReconBenchmarks(QList<Benchmark> &list)
{
    list.append({"backproject",
                 "back-projection updates per second, fast, portable and reference kernels, one "
                 "thread, "
                 "2044 x 1800 and 1020 x 900 (--n --projections: one size; --variant fast|avx2|"
                 "portable|slab|slab-avx2|slab-portable|slab-single|slab-single-avx2|"
                 "slab-single-portable|reference; --repeats 3; "
                 "--reference-repeats 1; --threads T: T copies of the double slab at once, "
                 "the machine's ceiling for T threads)",
                 benchBackProject});
    list.append({"filter",
                 "ramp filter rows per second, unpadded and padded, 2044 x 1800 and 2048 x 1800, "
                 "and the ring removal of a sinogram (--size, 21) (--variant, --n --projections "
                 "--repeats 5)",
                 benchFilter});
    list.append({"slice",
                 "one slice end to end from an in-memory image set: sinogram, filter, "
                 "back-projection, picture (--width 2048 --projections 1800 --repeats 3)",
                 benchSlice});
}
