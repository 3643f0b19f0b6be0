#include "recon/fftworkspace.h"

#include "recon/fftplanner.h"
#include "processing/calcparams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

int evenLength(int sinogramWidth)
{
    return std::max(0, sinogramWidth - sinogramWidth % 2);
}

int transformLength(double cor, int lineLength)
{
    const double half = std::floor(std::min(cor, lineLength - cor - 1));
    if (!(half >= 1)) // also NaN
        return 0;
    return evenLength(2 * int(half) - 1);
}

double sizingCor(const CalcParams &p, int slice)
{
    return recordedCentreAt(p, slice).value_or(p.cor);
}

namespace {

fftw_complex *allocComplex(int n)
{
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

bool FftWorkspace::build(int n, int projections, const FilterOptions &options)
{
    if (n < 2 || projections < 0)
        return false;
    if (n == m_n && projections == m_projCount && options == m_options)
        return true;
    release();
    const int length = options.padding == FilterPadding::None ? n : fastFftLength(2 * n);
    fwdIn = allocComplex(length);
    spectrum = allocComplex(length);
    invOut = allocComplex(length);
    m_filtered.reserve(size_t(projections));
    for (int r = 0; r < projections; ++r)
        m_filtered.emplace_back(size_t(n), 0.0);
    {
        std::lock_guard lock(fftPlannerMutex());
        fwdPlan = fftw_plan_dft_1d(length, fwdIn, spectrum, FFTW_FORWARD, FFTW_ESTIMATE);
        invPlan = fftw_plan_dft_1d(length, spectrum, invOut, FFTW_BACKWARD, FFTW_ESTIMATE);
    }
    if (!fwdPlan || !invPlan)
        throw std::bad_alloc();
    m_n = n;
    m_length = length;
    m_options = options;
    m_projCount = projections;
    makeWeights();
    ++m_builds;
    return true;
}

void FftWorkspace::makeWeights()
{
    const int length = m_length;
    m_weights.assign(size_t(length), 0.0);
    const double b = 6.283185307179586 / length;
    if (m_options.padding == FilterPadding::None) {
        // Bin m gets b * min(m, n - m): 0 at the constant, pi at n / 2.
        for (int m = 0; m < length; ++m)
            m_weights[size_t(m)] = std::min(m, length - m) * b;
    } else {
        // The band-limited ramp kernel sampled at the detector pitch: 1/4 at 0, -1 / (pi k)^2
        // at odd k, 0 at even k (Kak and Slaney, Principles of Computerized Tomographic
        // Imaging, eq. 3.61), laid out circularly; its transform is the ramp |frequency| that
        // a discrete row sees, with a small positive constant bin instead of 0.
        constexpr double pi = 3.141592653589793;
        for (int i = 0; i < length; ++i) {
            const int k = std::min(i, length - i);
            fwdIn[i][0] = k == 0 ? 0.25 : k % 2 ? -1.0 / (pi * pi * double(k) * double(k)) : 0.0;
            fwdIn[i][1] = 0;
        }
        fftw_execute(fwdPlan);
        for (int m = 0; m < length; ++m)
            m_weights[size_t(m)] = 2 * pi * spectrum[m][0];
    }
    if (m_options.window != FilterWindow::RamLak) {
        for (int m = 0; m < length; ++m) {
            const double f = 2.0 * std::min(m, length - m) / length;
            m_weights[size_t(m)] *= windowFactor(m_options.window, f);
        }
    }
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
    for (fftw_complex **buffer : {&fwdIn, &spectrum, &invOut}) {
        fftw_free(*buffer);
        *buffer = nullptr;
    }
    {
        std::lock_guard lock(fftPlannerMutex());
        if (floatFwdPlan)
            fftwf_destroy_plan(floatFwdPlan);
        if (floatInvPlan)
            fftwf_destroy_plan(floatInvPlan);
    }
    floatFwdPlan = floatInvPlan = nullptr;
    fftwf_free(floatRow);
    fftwf_free(floatSpectrum);
    floatRow = nullptr;
    floatSpectrum = nullptr;
    rampOfOnes.clear();
    m_filtered.clear();
    m_weights.clear();
    m_projCount = 0;
    m_n = 0;
    m_length = 0;
}

void FftWorkspace::filterRow(int r, const double *samples)
{
    if (holdsRow(r))
        filterRowTo(samples, m_filtered[size_t(r)].data());
}

void FftWorkspace::filterRowTo(const double *samples, float *out)
{
    if (m_n < 2)
        return;
    const int n = m_n;
    const int length = m_length;
    const int bins = length / 2 + 1;
    if (!floatFwdPlan) {
        floatRow = static_cast<float *>(fftwf_malloc(sizeof(float) * size_t(length)));
        floatSpectrum =
            static_cast<fftwf_complex *>(fftwf_malloc(sizeof(fftwf_complex) * size_t(bins)));
        if (!floatRow || !floatSpectrum)
            throw std::bad_alloc();
        std::lock_guard lock(fftPlannerMutex());
        floatFwdPlan = fftwf_plan_dft_r2c_1d(length, floatRow, floatSpectrum, FFTW_ESTIMATE);
        floatInvPlan = fftwf_plan_dft_c2r_1d(length, floatSpectrum, floatRow, FFTW_ESTIMATE);
        if (!floatFwdPlan || !floatInvPlan)
            throw std::bad_alloc();
    }
    // A row of absorbances may sit far from zero (without an I0 image, ln of the counts), and
    // floats would lose its detail to that level. The row's mean c goes round the float
    // transform: the float part filters the row less c times R, R being ones over the row and
    // over the edge padding (the padded row of all-ones samples), and c times the filtered R,
    // made once in double precision, is added back. The filter is linear, so the sum is the
    // filtered row.
    if (rampOfOnes.size() != size_t(n) || rampOfOnesNorm != m_normCount) {
        const std::vector<double> ones(size_t(n), 1.0);
        rampOfOnes.resize(size_t(n));
        filterRowTo(ones.data(), rampOfOnes.data());
        rampOfOnesNorm = m_normCount;
    }
    double c = 0;
    for (int i = 0; i < n; ++i)
        c += samples[i];
    c /= n;
    for (int i = 0; i < n; ++i)
        floatRow[i] = float(samples[i] - c);
    if (length > n) {
        const bool edge = m_options.padding == FilterPadding::Edge;
        const int rightEnd = n + (length - n) / 2;
        for (int i = n; i < length; ++i)
            floatRow[i] = edge ? float((i < rightEnd ? samples[n - 1] : samples[0]) - c) : 0.0f;
    }
    fftwf_execute(floatFwdPlan);
    // The weights are even in the bin (w(m) = w(length - m)): the half spectrum of a real row
    // takes the first half of them.
    for (int m = 0; m < bins; ++m) {
        const float w = float(m_weights[size_t(m)]);
        floatSpectrum[m][0] *= w;
        floatSpectrum[m][1] *= w;
    }
    fftwf_execute(floatInvPlan);
    const double count = double(length) * m_normCount;
    const float s = float(count > 0 ? 1.0 / count : 1.0);
    for (int i = 0; i < n; ++i)
        out[i] = float(double(floatRow[i] * s) + c * rampOfOnes[size_t(i)]);
}

void FftWorkspace::filterRowTo(const double *samples, double *out)
{
    if (m_n < 2)
        return;
    const int n = m_n;
    const int length = m_length;
    for (int i = 0; i < n; ++i) {
        fwdIn[i][0] = samples[i];
        fwdIn[i][1] = 0;
    }
    if (length > n) {
        // Edge padding continues the row with its last value to the right and, round the
        // circle, with its first value to the left.
        const bool edge = m_options.padding == FilterPadding::Edge;
        const int rightEnd = n + (length - n) / 2;
        for (int i = n; i < length; ++i) {
            fwdIn[i][0] = edge ? (i < rightEnd ? samples[n - 1] : samples[0]) : 0.0;
            fwdIn[i][1] = 0;
        }
    }
    fftw_execute(fwdPlan);
    for (int m = 0; m < length; ++m) {
        spectrum[m][0] *= m_weights[size_t(m)];
        spectrum[m][1] *= m_weights[size_t(m)];
    }
    fftw_execute(invPlan);
    // 1 / length undoes the unnormalised inverse transform; 1 / normCount averages the sum over
    // the projections that the back-projection makes.
    const double count = double(length) * m_normCount;
    const double s = count > 0 ? 1.0 / count : 1.0;
    for (int i = 0; i < n; ++i)
        out[i] = invOut[i][0] * s;
}
