// XANES maps of one slice of a CT-XAFS series: the per-point analysis, and the registration of
// every energy onto the highest.
#include "benchutil.h"
#include "spectra/alignment.h"
#include "spectra/xanesanalysis.h"
#include "support/parallelfor.h"
#include "xanesphantom.h"

#include <QThread>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// A slice of n x n points over the energies: a disc of the two states mixed in a fraction that
// runs from 0 at the left to 1 at the right, in a matrix, with a little noise; 0 outside.
std::vector<std::vector<float>> mixedStack(int n, const std::vector<double> &energies)
{
    // One row-major float image per energy, indexed y * n + x. With the defaults, 60 images of
    // 2048 x 2048 take about 960 MiB.
    std::vector<std::vector<float>> images(energies.size(),
                                           std::vector<float>(size_t(n) * size_t(n), 0.0f));
    // Points outside this radius around the centre stay 0; n 2048 gives a disc of radius 921.6 px.
    const double r = 0.45 * n;
    for (size_t e = 0; e < energies.size(); ++e) {
        const std::vector<double> f = xanesFactors(energies[e]);
        // Seeded per energy, so every run builds the same images while each energy gets different
        // noise.
        std::uint32_t noise = 12345u + std::uint32_t(e);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const double dx = x - n / 2.0, dy = y - n / 2.0;
                if (dx * dx + dy * dy > r * r)
                    continue;
                // The fraction is the column over n: x 0 gives 0, and x 1024 of 2048 gives 0.5.
                const double reduced = double(x) / n;
                // Steps a linear congruential generator. Its top 24 bits over 2^24 give a value in
                // [0, 1), which is shifted to ±0.5 and then scaled to ±5e-6.
                noise = noise * 1664525u + 1013904223u;
                const double v = 0.01 * f[0] + 0.02 * (reduced * f[1] + (1 - reduced) * f[2])
                    + 1e-5 * (double(noise >> 8) / double(1 << 24) - 0.5);
                images[e][size_t(y) * size_t(n) + size_t(x)] = float(v);
            }
        }
    }
    return images;
}

void benchXanes(const BenchOptions &o)
{
    const int n = o.intValue("n", 2048);
    const int count = o.intValue("energies", 60);
    // At least one thread, even when the option or the ideal count is 0 or negative.
    const int threads = std::max(1, o.intValue("threads", QThread::idealThreadCount()));
    const std::vector<double> energies = xanesEnergies(count);
    const std::vector<std::vector<float>> images = mixedStack(n, energies);
    XanesStack stack;
    stack.width = stack.height = n;
    stack.energies = energies;
    // The stack holds raw pointers into images, so images must stay alive and unresized for every
    // call that reads stack.
    for (const std::vector<float> &img : images)
        stack.images.push_back(img.data());
    XanesParams params;
    params.edge = 7112;
    std::vector<XanesReference> refs(2);
    refs[0].name = QStringLiteral("reduced");
    refs[1].name = QStringLiteral("oxidised");
    // Both references share one grid from 7000 to 7300 eV in 0.25 eV steps, 1201 points each.
    for (int k = 0; k <= 1200; ++k) {
        const double e = 7000 + 0.25 * k;
        for (XanesReference &ref : refs)
            ref.energies.push_back(e);
        refs[0].values.push_back(reducedSpecies().at(e));
        refs[1].values.push_back(oxidisedSpecies().at(e));
    }
    const QString only = o.text("variant");
    // An empty variant runs both parts. Any name other than maps or align runs neither part and
    // reports nothing.
    if (only.isEmpty() || only == QLatin1String("maps")) {
        XanesMaps maps;
        QString error;
        const double seconds = medianSeconds(o.intValue("repeats", 3), [&] {
            // A failed run still counts in the timing; only its error is printed.
            if (!computeXanesMaps(stack, params, refs, threads, &maps, &error))
                std::fprintf(stderr, "zorvik-bench: %s\n", qPrintable(error));
        });
        report({{"bench", "xanes"},
                {"variant", "maps"},
                {"width", n},
                {"height", n},
                {"images", count},
                {"references", int(refs.size())},
                {"threads", threads},
                {"seconds", seconds},
                {"throughput", double(n) * n / seconds},
                {"unit", "points/s"},
                {"masked", maps.maskedCount}});
    }
    if (only.isEmpty() || only == QLatin1String("align")) {
        // Every energy registered onto the highest and shifted there, one energy per thread at
        // a time, as the maps' run does.
        const float *reference = images.back().data();
        const double seconds = medianSeconds(o.intValue("repeats", 3), [&] {
            // e runs from 0 to count - 2. The last image is the reference and is not registered
            // onto itself.
            parallelFor(count - 1, threads, [&](int e) {
                const ImageShift s = estimateShift(reference, images[size_t(e)].data(), n, n);
                const std::vector<float> moved =
                    applyShift(images[size_t(e)].data(), n, n, s.dx + 0.25, s.dy);
                if (moved.empty())
                    std::fputs("zorvik-bench: no shifted image\n", stderr);
            });
        });
        report({{"bench", "xanes"},
                {"variant", "align"},
                {"width", n},
                {"height", n},
                {"images", count},
                {"threads", threads},
                {"seconds", seconds},
                {"throughput", (count - 1) / seconds},
                {"unit", "images/s"}});
    }
}

} // namespace

void addXanesBenchmarks(QList<Benchmark> &list)
{
    list.append({"xanes",
                 "XANES maps of one n x n slice over its energies with two references (the "
                 "per-point analysis), and the registration of every energy onto the highest "
                 "(--n 2048 --energies 60 --threads N --repeats 3 --variant maps|align)",
                 benchXanes});
}
