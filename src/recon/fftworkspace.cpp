/*
 * Sizes and runs the ramp filter of the reconstruction. The free functions derive the transform
 * length and the centre that sizes the workspaces, and FftWorkspace owns the FFTW buffers and
 * plans of one length. build must come before forwardRow and filterRow: forwardRow stores row
 * spectra, and filterRow weights a stored spectrum and transforms it back into the filtered row.
 * Plans are made and destroyed under the shared planner mutex, while executing them takes no lock.
 */
#include "fftworkspace.h"

#include "fftplanner.h"
#include "processing/calcparams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

int evenLength(int sinogramWidth)
{
    // Examples: 7 gives 6 and 8 gives 8; for -3, -3 % 2 is -1, so the result is -2, clamped to 0.
    return std::max(0, sinogramWidth - sinogramWidth % 2);
}

int transformLength(double cor, int lineLength)
{
    // Example: cor 100.4 on a line of 1024 gives min(100.4, 922.6), so h = 100, width 199 and
    // length 198.
    const double half = std::floor(std::min(cor, lineLength - cor - 1));
    // Every comparison with NaN is false, so a NaN centre also gives 0.
    if (!(half >= 1)) // also NaN
        return 0;
    return evenLength(2 * int(half) - 1);
}

double sizingCor(const CalcParams &p, int slice)
{
    // A negative slice number means the pair is not recorded, and equal slices would divide by
    // zero.
    if (p.recSlice1 < 0 || p.recSlice2 < 0 || p.recSlice1 == p.recSlice2)
        return p.cor;
    // Example: slices 100 and 300 with centres 500 and 510 give 505 at slice 200.
    return p.recCor1
        + (p.recCor2 - p.recCor1) * (double(slice) - p.recSlice1)
        / (double(p.recSlice2) - p.recSlice1);
}

namespace {

fftw_complex *allocComplex(int n)
{
    // A null result from fftw_malloc is turned into bad_alloc.
    auto *p = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * size_t(n)));
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

FftWorkspace::~FftWorkspace()
{
    release();
}

bool FftWorkspace::build(int n, int projections)
{
    // Zero projections are allowed: plans are made, but no rows.
    if (n < 2 || projections < 0)
        return false;
    // With sizes unchanged the plans and buffers are kept, and builds does not grow.
    if (n == m_n && projections == m_projCount)
        return true;
    release();
    fwdIn = allocComplex(n);
    fwdOut = allocComplex(n);
    invIn = allocComplex(n);
    invOut = allocComplex(n);
    m_spectra.reserve(size_t(projections));
    m_filtered.reserve(size_t(projections));
    for (int r = 0; r < projections; ++r) {
        m_spectra.push_back(allocComplex(n));
        m_filtered.emplace_back(size_t(n), 0.0);
    }
    {
        std::lock_guard lock(fftPlannerMutex());
        fwdPlan = fftw_plan_dft_1d(n, fwdIn, fwdOut, FFTW_FORWARD, FFTW_ESTIMATE);
        invPlan = fftw_plan_dft_1d(n, invIn, invOut, FFTW_BACKWARD, FFTW_ESTIMATE);
    }
    // m_n and m_projCount are set only after both plans exist, so a throw leaves the workspace
    // reporting length 0 from release.
    if (!fwdPlan || !invPlan)
        throw std::bad_alloc();
    m_n = n;
    m_projCount = projections;
    ++m_builds;
    return true;
}

void FftWorkspace::release()
{
    {
        std::lock_guard lock(fftPlannerMutex());
        if (fwdPlan)
            fftw_destroy_plan(fwdPlan);
        if (invPlan)
            fftw_destroy_plan(invPlan);
    }
    fwdPlan = invPlan = nullptr;
    for (fftw_complex **buffer : {&fwdIn, &fwdOut, &invIn, &invOut}) {
        fftw_free(*buffer);
        *buffer = nullptr;
    }
    for (fftw_complex *spectrum : m_spectra)
        fftw_free(spectrum);
    m_spectra.clear();
    m_filtered.clear();
    // m_normCount is left as it is, so a rebuild keeps the run's normalisation.
    m_projCount = 0;
    m_n = 0;
}

void FftWorkspace::forwardRow(int r, const double *samples)
{
    // Rows outside the built count are ignored silently.
    if (!holdsRow(r))
        return;
    // samples must hold at least m_n values, and the imaginary part is set to zero.
    for (int i = 0; i < m_n; ++i) {
        fwdIn[i][0] = samples[i];
        fwdIn[i][1] = 0;
    }
    fftw_execute(fwdPlan);
    std::memcpy(m_spectra[size_t(r)], fwdOut, sizeof(fftw_complex) * size_t(m_n));
}

void FftWorkspace::filterRow(int r)
{
    if (!holdsRow(r))
        return;
    const int n = m_n;
    // b is 2 pi / n.
    const double b = 6.283185307179586 / n;
    const fftw_complex *spectrum = m_spectra[size_t(r)];
    // Bin m gets b * min(m, n - m): 0 at the constant, pi at n / 2. n is even, so the two
    // halves cover every bin.
    for (int k = 0; k < n / 2; ++k) {
        // With n = 8 and k = 3, bin 3 gets 3b and bin 4 gets 4b, which is pi.
        const int upper = n - 1 - k;
        const double wLow = k * b;
        const double wHigh = (k + 1) * b;
        invIn[k][0] = spectrum[k][0] * wLow;
        invIn[k][1] = spectrum[k][1] * wLow;
        invIn[upper][0] = spectrum[upper][0] * wHigh;
        invIn[upper][1] = spectrum[upper][1] * wHigh;
    }
    fftw_execute(invPlan);
    // 1 / n undoes the unnormalised inverse transform; 1 / normCount averages the sum over the
    // projections that the back-projection makes.
    const double count = double(n) * m_normCount;
    // With a normalisation of 0 the count is 0 and no scaling happens at all, not even the 1 / n.
    const double s = count > 0 ? 1.0 / count : 1.0;
    double *out = m_filtered[size_t(r)].data();
    // A real row has a Hermitian spectrum, and the weights are symmetric, so the inverse is real
    // up to rounding and only the real part is kept.
    for (int i = 0; i < n; ++i)
        out[i] = invOut[i][0] * s;
}
