#pragma once

// Per-pixel XANES analysis of a CT-XAFS series: the reconstructed slices of one slice position,
// one per X-ray energy, give every pixel an absorption spectrum mu(E). Each spectrum is
// normalised (pre-edge line, post-edge polynomial, edge jump), its edge energy E0 and white line
// are located, and it is fitted as a non-negative linear combination of reference spectra. The
// maps hold one number per pixel; analyseSpectrum gives the whole analysis of one spectrum (a
// pixel or the mean of a region) for display, computed by the same code as the maps.
//
// Per spectrum: a line a + bE fitted to the pre-edge window and a polynomial to the post-edge
// window; edge jump J = post(edge) - pre(edge); normalised n = (mu - pre) / J. E0 is the energy
// of the largest derivative of n (second-order central differences on the uneven grid) between
// the end of the pre-edge window and the start of the post-edge window (the whole spectrum when
// fewer than 3 energies lie there), refined by the vertex of the parabola through the maximum and
// its two neighbours and kept between them. The first and last energies have no central
// difference: a maximum next to them is not refined. The white line is the largest n on the
// grid within [edge, edge + whiteLineRange]. The fit of n over the energies that all references
// cover is solved exactly for non-negative fractions: every subset of the references is solved
// as a least-squares problem (with sum 1 if asked), and the feasible one of least residual wins.
// A spectrum is masked when a value is not finite, all values are zero, J is not positive, or J
// is below maskJump times the noise, the rms residual of the pre-edge line.

#include <QString>

#include <limits>
#include <vector>

// Energies in eV; the windows are relative to the nominal edge and cut to the data.
struct XanesParams
{
    double edge = 0; // nominal edge energy, required
    double preFrom = -50, preTo = -10; // pre-edge line fitted here
    double postFrom = 20;
    double postTo = std::numeric_limits<double>::infinity(); // infinity: to the last energy
    int normOrder = 1; // of the post-edge polynomial, 0..2
    double maskJump = 5; // a pixel needs an edge jump of at least this many pre-edge noise sigmas
    bool sumToOne = true; // the fractions of the references add up to 1
    double whiteLineRange = 30; // the white line is looked for in [edge, edge + this]
};

// A reference spectrum in normalised absorbance, energies strictly increasing.
struct XanesReference
{
    QString name;
    std::vector<double> energies;
    std::vector<double> values;
};

// The most references a fit takes: every subset of them is solved (2^m - 1 of them).
constexpr int maxXanesReferences = 8;

// Reads a text file of "energy value" lines, separated by blanks, tabs, a comma or a semicolon;
// '#' starts a comment, blank lines are skipped. A line that is not two finite numbers, energies
// that do not increase or fewer than two points fail with the line number in the error. An empty
// name takes the file's base name.
bool readXanesReference(const QString &path, const QString &name, XanesReference *out,
                        QString *error);

// The slices of one slice position, images[i] at energies[i]: width x height floats each,
// row-major, x fastest. The images are not owned.
struct XanesStack
{
    int width = 0, height = 0;
    std::vector<double> energies;
    std::vector<const float *> images;
};

// Maps of width x height, NaN where a pixel is masked. rfactor and fractions (one map per
// reference, in the order of the references, named by names) are empty without references.
struct XanesMaps
{
    int width = 0, height = 0;
    std::vector<float> edgeJump; // absorbance units of the slices
    std::vector<float> noise; // rms residual of the pre-edge line, absorbance
    std::vector<float> e0, whiteLineEnergy; // eV
    std::vector<float> whiteLineHeight; // normalised
    std::vector<float> rfactor; // sum residual^2 / sum data^2 of the fit
    std::vector<std::vector<float>> fractions;
    std::vector<QString> names;
    std::vector<unsigned char> mask; // 1 where masked
    int maskedCount = 0;
};

// Analyses every pixel, spread over `threads` threads (0: one per core); the maps do not depend
// on the thread count. False with an error text when the parameters, the stack or the
// references do not allow an analysis; then the maps are left alone.
bool computeXanesMaps(const XanesStack &stack, const XanesParams &params,
                      const std::vector<XanesReference> &refs, int threads, XanesMaps *maps,
                      QString *error);

// The analysis of one spectrum, all curves on the data energies. The numbers equal those of the
// maps for a pixel with the same values. A masked spectrum keeps its energies, mu, the fitted
// pre-edge line and post-edge curve, edge jump and noise (they tell why it is masked); the
// rest is NaN.
struct XanesSpectrum
{
    std::vector<double> energies, mu;
    std::vector<double> preLine, postCurve; // the fits, extended over all energies
    std::vector<double> normalised; // (mu - preLine) / edgeJump
    std::vector<double> fit; // sum of the components on the fitted energies, NaN elsewhere
    // f_k * ref_k on the fitted energies, NaN elsewhere
    std::vector<std::vector<double>> components;
    std::vector<double> fractions;
    double edgeJump = 0, e0 = 0, whiteLineEnergy = 0, whiteLineHeight = 0, rfactor = 0, noise = 0;
    bool masked = true;
};

// False with an error text when the parameters, the energies or the references do not allow an
// analysis; a spectrum that is masked still gives true.
bool analyseSpectrum(const std::vector<double> &energies, const std::vector<double> &mu,
                     const XanesParams &params, const std::vector<XanesReference> &refs,
                     XanesSpectrum *out, QString *error);

// The mean spectrum of the pixels in the rectangle x0..x0+w-1, y0..y0+h-1 (cut to the image),
// leaving out pixels with a value that is not finite. A 1 x 1 rectangle gives that pixel.
// False with an error text when no pixel is left.
bool xanesRegionSpectrum(const XanesStack &stack, int x0, int y0, int w, int h,
                         std::vector<double> *mu, QString *error);
