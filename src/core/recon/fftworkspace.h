#pragma once

#include "processing/filteroptions.h"

#include <fftw3.h>

#include <vector>

struct CalcParams;

// Transform length of a sinogram row: its even part. The row has 2h - 1 samples around the
// centre of rotation at h - 1; dropping the last one puts the grid centre n / 2 on the centre.
int evenLength(int sinogramWidth);

// Transform length for a centre of rotation `cor` on a detector line of `lineLength` pixels:
// half-width h = floor(min(cor, W - cor - 1)), sinogram width 2h - 1, its even part (0 when h
// is not positive or cor is not a number).
int transformLength(double cor, int lineLength);

// The centre that sizes the workers' workspaces for a run starting at `slice`: the line through
// both recorded (slice, centre) pairs when there are two distinct ones, else the plain centre.
double sizingCor(const CalcParams &params, int slice);

// The ramp filter of one reconstruction engine: FFTW plans and buffers, and the filtered
// projection of every sinogram row. Rows of n samples are transformed at length n (the classic
// circular convolution), or padded with zeros or their end values to a fast length of at least
// 2n, so that the convolution no longer wraps round; the ramp is then the transform of the
// band-limited ramp kernel, whose zero-frequency bin is not zero, so that a slice has no
// constant offset. A window may taper the ramp. One workspace belongs to one engine and is used
// by one thread at a time; plans are made and destroyed under the process-wide planner lock.
class FftWorkspace
{
public:
    FftWorkspace() = default;
    ~FftWorkspace();
    FftWorkspace(const FftWorkspace &) = delete;
    FftWorkspace &operator=(const FftWorkspace &) = delete;

    // Makes the workspace ready for rows of n samples, `projections` rows and the filter
    // options. Kept as it is when all stay the same; otherwise everything is released and made
    // anew. An n below 2 (or a negative row count) builds nothing and returns false.
    bool build(int n, int projections, const FilterOptions &options = {});
    // Frees buffers and plans; n becomes 0.
    void release();

    // Filters the first n samples of a sinogram row into filtered row r: transforms them,
    // weights bin m with the ramp (b * min(m, N - m), b = 2 pi / N, unpadded), times the window,
    // transforms back and keeps the first n samples of the real part, scaled by
    // 1 / (N * normCount), N being the transform length.
    void filterRow(int r, const double *samples);
    // The same into `out` (n samples), for filtered rows kept elsewhere.
    void filterRowTo(const double *samples, double *out);
    // The same in single precision, with a real-to-complex transform of the row as floats: the
    // filtered row of the float reconstruction. Its plans are made at the first call.
    void filterRowTo(const double *samples, float *out);
    void setNormCount(int k) { m_normCount = k; }

    int n() const { return m_n; }
    // The transform length: n unpadded, else the padded length.
    int transformLength() const { return m_length; }
    const FilterOptions &options() const { return m_options; }
    int projCount() const { return m_projCount; }
    int normCount() const { return m_normCount; }
    const double *filtered(int r) const { return m_filtered[size_t(r)].data(); }
    // How many times buffers and plans have been made since construction.
    int builds() const { return m_builds; }

private:
    bool holdsRow(int r) const { return r >= 0 && r < m_projCount; }
    void makeWeights();

    int m_n = 0;
    int m_length = 0;
    FilterOptions m_options;
    fftw_complex *fwdIn = nullptr;
    fftw_complex *spectrum = nullptr;
    fftw_complex *invOut = nullptr;
    fftw_plan fwdPlan = nullptr;
    fftw_plan invPlan = nullptr;
    // The single-precision transforms: the row, and its length / 2 + 1 bins.
    float *floatRow = nullptr;
    fftwf_complex *floatSpectrum = nullptr;
    fftwf_plan floatFwdPlan = nullptr;
    fftwf_plan floatInvPlan = nullptr;
    // The filtered row of all-ones samples, for the normalisation rampOfOnesNorm.
    std::vector<double> rampOfOnes;
    int rampOfOnesNorm = 0;
    std::vector<double> m_weights; // of every bin
    std::vector<std::vector<double>> m_filtered;
    int m_projCount = 0;
    int m_normCount = 0;
    int m_builds = 0;
};
