// The automatic centre finder on one detector line of an analytic phantom.
#include "benchutil.h"
#include "ctseries.h"
#include "phantom.h"
#include "processing/corfinder.h"

#include <cmath>
#include <vector>

namespace {

void benchCor(const BenchOptions &o)
{
    // A head phantom slightly off the middle of the line, counted with photon noise: the
    // counts of one detector row over a 180-degree scan, turned into absorbance.
    CtScan scan;
    scan.width = o.intValue("n", 2048);
    scan.height = 1;
    scan.projections = o.intValue("projections", 1800);
    scan.rangeDeg = 180;
    scan.cor = (scan.width - 1) / 2 + o.realValue("offset", 23.35);
    const double radius = 0.8 * std::min(scan.cor, scan.width - 1 - scan.cor);
    const Phantom phantom = Phantom::sheppLogan(radius, 2.0 / radius);
    const std::vector<std::uint32_t> flat = flatCounts(scan);
    const std::vector<std::uint32_t> dark = darkCounts(scan);
    std::vector<double> sgm(size_t(scan.width) * scan.projections);
    std::vector<double> thetas;
    for (int k = 0; k < scan.projections; ++k) {
        const std::vector<std::uint32_t> counts = projectionCounts(phantom, scan, k);
        for (int u = 0; u < scan.width; ++u) {
            const double i0 = double(flat[size_t(u)]) - dark[size_t(u)];
            const double i = std::max(1.0, double(counts[size_t(u)]) - dark[size_t(u)]);
            sgm[size_t(k) * scan.width + u] = std::log(i0 / i);
        }
        thetas.push_back(scan.angle(k));
    }
    CorEstimate e;
    const double seconds = medianSeconds(o.intValue("repeats", 3), [&] {
        e = estimateCor(sgm.data(), scan.width, scan.projections, thetas, 0);
    });
    report({{"bench", "cor"},
            {"variant", "estimate"},
            {"n", scan.width},
            {"projections", scan.projections},
            {"seconds", seconds},
            {"throughput", 1 / seconds},
            {"unit", "estimates/s"},
            {"error_px", e.centre - scan.cor},
            {"confidence", e.confidence},
            {"found", e.found}});
}

} // namespace

void addCorBenchmarks(QList<Benchmark> &list)
{
    list.append({"cor",
                 "automatic centre of rotation of one 2048-pixel line with 1800 projections "
                 "over 180 degrees (--n --projections --offset 23.35 --repeats 3)",
                 benchCor});
}
