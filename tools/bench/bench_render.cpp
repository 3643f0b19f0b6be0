// The 3D view's renderer on a stack of an analytic phantom.
#include "benchutil.h"
#include "phantom.h"
#include "volume/slicedatas.h"
#include "volume/volumerenderer.h"

#include <QThread>

#include <cmath>
#include <numbers>

namespace {

// A stack of n slices of n x n values: the Shepp-Logan head with its ellipses turned into
// ellipsoids, so that every slice differs.
void fillPhantomStack(SliceDatas &set, int n)
{
    // The phantom is scaled to fill 0.45 of the stack width.
    Phantom phantom = Phantom::sheppLogan(0.45 * n, 1.0);
    for (Ellipse &e : phantom.ellipses) {
        // Each ellipse gets its third axis c at 0.9 of its larger axis (a = 40, b = 30 gives c =
        // 36), and y0 follows x0 at 0.3.
        e.c = 0.9 * std::max(e.a, e.b);
        e.y0 = 0.3 * e.x0;
    }
    set.slices.clear();
    for (int j = 0; j < n; ++j) {
        SliceData s;
        s.width = n;
        s.height = n;
        s.vMin = 0;
        // vMin stays 0 and vMax grows with the largest sample of the slice.
        s.vMax = 0;
        s.values = QList<QList<double>>(n, QList<double>(n, 0.0));
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                // Samples are taken at voxel centres around the stack's middle: for n = 256, x = 0
                // maps to -127.5.
                const double v =
                    phantom.density(x - n / 2.0 + 0.5, y - n / 2.0 + 0.5, j - n / 2.0 + 0.5);
                s.values[y][x] = v;
                s.vMax = std::max(s.vMax, v);
            }
        }
        set.slices.append(s);
    }
    set.sw = n;
    set.sh = n;
    set.dMin = 0;
    // A fixed data range, passed to the look as its display range.
    set.dMax = 1.05;
    set.hasData = true;
}

// Samples that fall inside the stack, summed over the rays of a pw x ph picture: the work a
// picture asks for, counted the way the renderer samples.
double insideSamples(const SliceDatas &set, const ViewState &view, int pw, int ph)
{
    // A view direction with no z component never crosses the slices; returning here also avoids
    // dividing by zero below.
    if (view.nz.z == 0)
        return 0;
    const int ss = set.ss();
    double count = 0;
    for (int r = 0; r < ph; ++r) {
        for (int c = 0; c < pw; ++c) {
            // The ray origin for pixel (c, r): the shift plus the scaled offset from the picture
            // centre along nx and ny.
            const Vec3 p0 =
                view.shift + view.scale * ((c - pw / 2.0) * view.nx + (r - ph / 2.0) * view.ny);
            for (int j = 0; j < ss; ++j) {
                // Moves along the view direction until z reaches slice j's plane, j - ss/2.
                const Vec3 pt = p0 + ((j - ss / 2.0 - p0.z) / view.nz.z) * view.nz;
                const double x = pt.x + set.sw / 2.0, y = pt.y + set.sh / 2.0;
                // The lower bound of -1 rather than 0 also counts samples up to one voxel before
                // the first column and row.
                if (x > -1 && x < set.sw && y > -1 && y < set.sh)
                    ++count;
            }
        }
    }
    return count;
}

void benchRender(const BenchOptions &o)
{
    const int n = o.intValue("n", 256);
    const int repeats = o.intValue("repeats", 3);
    // At least 1, whatever QThread reports.
    const int allThreads = std::max(1, QThread::idealThreadCount());
    const bool withPoints = !o.flag("no-points");
    SliceDatas set;
    fillPhantomStack(set, n);

    SetLook look;
    look.rMin = set.dMin;
    look.rMax = set.dMax;
    look.lowPC = 0;
    look.highPC = 100;

    struct View
    {
        const char *name;
        bool turned;
    };
    for (const View v : {View{"initial", false}, View{"turned", true}}) {
        ViewState view;
        SetLook shown = look;
        // The turned view is rotated 30 degrees about y, then about x, and shows a cross-section
        // along the view direction.
        if (v.turned) {
            const double deg = std::numbers::pi / 180;
            view.rotate({0, 1, 0}, 30 * deg);
            view.rotate({1, 0, 0}, 30 * deg);
            shown.showCSection = true;
            shown.cSlider = 10;
            shown.csDir = view.nz;
        }
        const RenderSets sets{{&set, shown}};
        for (int size : {256, 1024}) {
            // The same view at each picture size: the stack fills the picture alike.
            view.scale = double(n) / size;
            // The sample count is taken once, outside the timing, and serves every variant at this
            // size.
            const double samples = insideSamples(set, view, size, size);
            auto measure = [&](const char *variant, int threads, int times,
                               const std::function<void()> &work) {
                const double seconds = medianSeconds(times, work);
                report({{"bench", "render"},
                        {"variant", variant},
                        {"view", v.name},
                        {"n", n},
                        {"slices", n},
                        {"width", size},
                        {"height", size},
                        {"threads", threads},
                        {"seconds", seconds},
                        {"ms_per_picture", seconds * 1000},
                        {"throughput", samples / seconds},
                        {"unit", "samples/s"}});
            };
            for (int threads : {1, allThreads}) {
                measure("fast", threads, repeats,
                        [&] { renderPicture(sets, view, size, size, threads); });
                // With one thread available, the all-threads run would repeat the single-thread
                // one, so it is skipped.
                if (allThreads == 1)
                    break;
            }
            // Point painting runs once, on one thread, unless --no-points is given.
            if (withPoints)
                measure("points", 1, 1, [&] { paintPicture(sets, view, size, size); });
        }
    }
}

} // namespace

// Registers the render benchmark with its help text.
void addRenderBenchmarks(QList<Benchmark> &list)
{
    list.append({"render",
                 "3D view pictures of 256^2 and 1024^2 of an n^3 phantom stack, initial and turned "
                 "view, fast renderer on 1 and all threads and point painting (--n 256 "
                 "--repeats 3 --no-points)",
                 benchRender});
}
