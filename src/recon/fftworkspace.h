#pragma once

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

// The ramp filter of one reconstruction engine: FFTW plans and buffers of transform length n,
// the spectrum and the filtered projection of every sinogram row. Rows are not padded, so the
// filtering is a circular convolution of length n. One workspace belongs to one engine and is
// used by one thread at a time; plans are made and destroyed under the process-wide planner lock.
class FftWorkspace
{
public:
    FftWorkspace() = default;
    ~FftWorkspace();
    FftWorkspace(const FftWorkspace &) = delete;
    FftWorkspace &operator=(const FftWorkspace &) = delete;

    // Makes the workspace ready for length n and `projections` rows. Kept as it is when both
    // stay the same; otherwise everything is released and made anew. An n below 2 (or a
    // negative row count) builds nothing and returns false.
    bool build(int n, int projections);
    // Frees buffers and plans; n becomes 0.
    void release();

    // Transforms the first n samples of a sinogram row into spectrum r.
    void forwardRow(int r, const double *samples);
    // Weights spectrum r with the ramp b * min(m, n - m), b = 2 pi / n, transforms it back and
    // stores the real part scaled by 1 / (n * normCount) as filtered row r.
    void filterRow(int r);
    void setNormCount(int k) { m_normCount = k; }

    int n() const { return m_n; }
    int projCount() const { return m_projCount; }
    int normCount() const { return m_normCount; }
    const double *filtered(int r) const { return m_filtered[size_t(r)].data(); }
    const fftw_complex *spectrum(int r) const { return m_spectra[size_t(r)]; }
    // How many times buffers and plans have been made since construction.
    int builds() const { return m_builds; }

private:
    bool holdsRow(int r) const { return r >= 0 && r < m_projCount; }

    int m_n = 0;
    fftw_complex *fwdIn = nullptr;
    fftw_complex *fwdOut = nullptr;
    fftw_complex *invIn = nullptr;
    fftw_complex *invOut = nullptr;
    fftw_plan fwdPlan = nullptr;
    fftw_plan invPlan = nullptr;
    std::vector<fftw_complex *> m_spectra;
    std::vector<std::vector<double>> m_filtered;
    int m_projCount = 0;
    int m_normCount = 0;
    int m_builds = 0;
};
