/*
 * Turns a stack of slices, one per energy, into per-pixel XANES maps, and does the same analysis
 * for a single spectrum. makePlan checks the energies and parameters once and turns every fit into
 * fixed weights: the pre-edge line, the post-edge polynomial, derivative stencils, and an inverted
 * Gram matrix for each subset of the references. analysePixel applies that Plan to one spectrum in
 * a fixed order: the line fits and the jump, masking, normalisation, E0, the white line, then the
 * non-negative reference fit. computeXanesMaps runs analysePixel over rows shared among threads.
 * analyseSpectrum runs it once and also returns the curves; readXanesReference and
 * xanesRegionSpectrum produce its inputs.
 */
#include "spectra/xanesanalysis.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <system_error>
#include <thread>

namespace {

// Placeholder for every result that could not be computed, so maps and spectra show gaps rather
// than zeros.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Pixels gathered from the images at a time: 256 spectra of a hundred energies stay in the L2.
constexpr int chunkPixels = 256;

// The least-squares solution of a subset of the references, a fixed linear map of A^T b.
struct Subset
{
    // Only the first size entries of index are used; they are reference indices in increasing
    // order, taken from the bits of the subset mask.
    int size = 0;
    int index[maxXanesReferences] = {};
    std::vector<double> inverse; // of the subset's Gram matrix, size x size
    std::vector<double> ones; // inverse * 1, for the sum-to-one constraint
    // Positive for every kept subset, because the Lagrange multiplier of the sum constraint is
    // divided by it.
    double onesSum = 0; // 1^T inverse 1
};

// Everything about an analysis that does not depend on the pixel: the energies are the same for
// every pixel, so each fit is a fixed set of weights on the pixel's values.
struct Plan
{
    // Number of energies, at least 3 once makePlan succeeds.
    int n = 0;
    std::vector<double> energies;
    // Fits are made in t = (E - edge) / scale, within [-1, 1], so the edge is t = 0.
    std::vector<double> t;
    // The pre-edge window is energies[pre0 .. pre0 + preCount), the energies within [edge +
    // preFrom, edge + preTo].
    int pre0 = 0, preCount = 0;
    std::vector<double> preWeights; // 2 rows (offset, slope) of preCount
    // The post-edge window is built the same way from postFrom and postTo. postOrder is 0 to 2,
    // matching the three slots of PixelResult::post.
    int post0 = 0, postCount = 0, postOrder = 1;
    std::vector<double> postWeights; // postOrder + 1 rows of postCount
    // A pixel is masked unless its jump is at least maskJump times its pre-edge noise.
    double maskJump = 5;
    // The steepest rise is looked for among search0..search1, all inside 1..n-2.
    int search0 = 1, search1 = 1;
    std::vector<double> derivBefore, derivAt, derivAfter; // central difference weights
    int whiteLine0 = 0, whiteLine1 = 0; // [whiteLine0, whiteLine1)
    int refCount = 0;
    // The fitted energies, energies[fit0 .. fit0 + fitCount), are those covered by every
    // reference. fitCount stays 0 without references.
    int fit0 = 0, fitCount = 0;
    std::vector<double> design; // refCount rows of fitCount: each reference on the fitted energies
    // When set, the fractions must sum to 1 as well as being non-negative.
    bool sumToOne = true;
    std::vector<Subset> subsets;
};

// Output of analysePixel. Anything it does not reach stays NaN, and only the first refCount
// fractions are set.
struct PixelResult
{
    // Offset and slope of the pre-edge line in t.
    double pre[2];
    // Post-edge coefficients in t. The orders above postOrder are 0 so that one quadratic formula
    // serves every order.
    double post[3];
    double jump, noise, e0, whiteLineEnergy, whiteLineHeight, rfactor;
    double fractions[maxXanesReferences];
    bool masked;
};

// An infinite upper bound reads as an open window, e.g. "from 50 eV to the last energy relative to
// the edge".
QString windowText(double from, double to)
{
    const QString end =
        std::isinf(to) ? QStringLiteral("the last energy") : QStringLiteral("%1 eV").arg(to);
    return QStringLiteral("from %1 eV to %2 relative to the edge").arg(from).arg(end);
}

QString energiesText(int count)
{
    return count == 1 ? QStringLiteral("1 energy") : QStringLiteral("%1 energies").arg(count);
}

// Weights of the least-squares polynomial c_0 + c_1 t + ... + c_order t^order on the samples
// t[0..count): row j gives c_j as a dot product with the values. Modified Gram-Schmidt, run twice
// over each column to stay orthogonal, then R^-1 Q^T. False when the columns are dependent.
bool polynomialWeights(const double *t, int count, int order, std::vector<double> &weights)
{
    // q holds the p columns one after another, each of count samples. rr is the upper triangular R
    // with Q R = [1 t t^2 ...]; norm0 is each column's norm before orthogonalisation, so the test
    // is relative.
    const int p = order + 1;
    const size_t r = size_t(count);
    std::vector<double> q(size_t(p) * r);
    std::vector<double> rr(size_t(p) * p, 0.0);
    for (int j = 0; j < p; ++j) {
        double *v = &q[size_t(j) * r];
        double norm0 = 0;
        for (size_t i = 0; i < r; ++i) {
            double power = 1;
            for (int k = 0; k < j; ++k)
                power *= t[i];
            v[i] = power;
            norm0 += power * power;
        }
        for (int pass = 0; pass < 2; ++pass) {
            for (int l = 0; l < j; ++l) {
                const double *ql = &q[size_t(l) * r];
                double h = 0;
                for (size_t i = 0; i < r; ++i)
                    h += ql[i] * v[i];
                // Both passes add their projection into R, so R still matches the original column
                // after reorthogonalisation.
                rr[size_t(l) * p + j] += h;
                for (size_t i = 0; i < r; ++i)
                    v[i] -= h * ql[i];
            }
        }
        double norm = 0;
        for (size_t i = 0; i < r; ++i)
            norm += v[i] * v[i];
        norm = std::sqrt(norm);
        // Written negated so that a NaN norm, or a zero column such as t^1 when every t is 0, also
        // fails.
        if (!(norm > 1e-10 * std::sqrt(norm0)))
            return false;
        rr[size_t(j) * p + j] = norm;
        for (size_t i = 0; i < r; ++i)
            v[i] /= norm;
    }
    // Row j of the weights is row j of R^-1 Q^T. Example: t = {-1, 1}, order 1 gives rows {0.5,
    // 0.5} (the mean) and {-0.5, 0.5} (half the difference).
    weights.assign(size_t(p) * r, 0.0);
    for (size_t i = 0; i < r; ++i) {
        // Back-substitution, from the last coefficient down, because R is upper triangular.
        for (int j = p - 1; j >= 0; --j) {
            double s = q[size_t(j) * r + i];
            for (int l = j + 1; l < p; ++l)
                s -= rr[size_t(j) * p + l] * weights[size_t(l) * r + i];
            weights[size_t(j) * r + i] = s / rr[size_t(j) * p + j];
        }
    }
    return true;
}

// Inverse of a small symmetric positive definite matrix by Cholesky. False when a column is
// (nearly) a combination of the others: sin^2 of its angle to them below 1e-10.
bool invertGram(std::vector<double> g, int s, std::vector<double> &inverse)
{
    // g is taken by value; l receives the lower Cholesky factor, g = L L^T.
    std::vector<double> l(size_t(s) * s, 0.0);
    for (int j = 0; j < s; ++j) {
        double d = g[size_t(j) * s + j];
        for (int k = 0; k < j; ++k)
            d -= l[size_t(j) * s + k] * l[size_t(j) * s + k];
        // d is the squared part of column j left after projecting out the earlier columns. The
        // negated test also rejects NaN and a zero diagonal.
        if (!(d > 1e-10 * g[size_t(j) * s + j]))
            return false;
        const double ljj = std::sqrt(d);
        l[size_t(j) * s + j] = ljj;
        for (int i = j + 1; i < s; ++i) {
            double v = g[size_t(i) * s + j];
            for (int k = 0; k < j; ++k)
                v -= l[size_t(i) * s + k] * l[size_t(j) * s + k];
            l[size_t(i) * s + j] = v / ljj;
        }
    }
    // L^-1, lower triangular, then inverse = L^-T L^-1.
    std::vector<double> li(size_t(s) * s, 0.0);
    // Forward substitution for each column c of L^-1. It starts at row c since L^-1 is lower
    // triangular.
    for (int c = 0; c < s; ++c) {
        for (int i = c; i < s; ++i) {
            double v = i == c ? 1.0 : 0.0;
            for (int k = c; k < i; ++k)
                v -= l[size_t(i) * s + k] * li[size_t(k) * s + c];
            li[size_t(i) * s + c] = v / l[size_t(i) * s + i];
        }
    }
    inverse.assign(size_t(s) * s, 0.0);
    for (int i = 0; i < s; ++i)
        for (int j = 0; j < s; ++j) {
            double v = 0;
            // li is zero above its diagonal, so only k >= max(i, j) contributes to sum_k li[k][i]
            // li[k][j].
            for (int k = std::max(i, j); k < s; ++k)
                v += li[size_t(k) * s + i] * li[size_t(k) * s + j];
            inverse[size_t(i) * s + j] = v;
        }
    return true;
}

// Stores the message only when a destination was given, and returns false so callers can write
// return fail(...).
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString referenceLabel(const XanesReference &ref, int k)
{
    // Unnamed references are numbered from 1 in messages.
    return ref.name.isEmpty() ? QStringLiteral("reference %1").arg(k + 1)
                              : QStringLiteral("reference \"%1\"").arg(ref.name);
}

// Linear interpolation of a reference at e, which lies within its energies.
double interpolate(const XanesReference &ref, double e)
{
    const auto &x = ref.energies;
    // hi is the first energy above e. e at or past the last energy takes the last value, e before
    // the first takes the first value. Example: energies {10, 20}, e = 15 gives w = 0.5.
    size_t hi = size_t(std::upper_bound(x.begin(), x.end(), e) - x.begin());
    if (hi >= x.size())
        return ref.values.back();
    if (hi == 0)
        return ref.values.front();
    const size_t lo = hi - 1;
    const double w = (e - x[lo]) / (x[hi] - x[lo]);
    return ref.values[lo] + w * (ref.values[hi] - ref.values[lo]);
}

bool checkReference(const XanesReference &ref, int k, QString *error)
{
    const QString label = referenceLabel(ref, k);
    // Checked first, since the loop below reads values at each energy's index.
    if (ref.energies.size() != ref.values.size())
        return fail(error,
                    QStringLiteral("The %1 has %2 energies but %3 values.")
                        .arg(label)
                        .arg(ref.energies.size())
                        .arg(ref.values.size()));
    // Interpolation needs at least one interval.
    if (ref.energies.size() < 2)
        return fail(error,
                    QStringLiteral("The %1 holds %2 points; at least 2 are needed.")
                        .arg(label)
                        .arg(ref.energies.size()));
    for (size_t i = 0; i < ref.energies.size(); ++i) {
        if (!std::isfinite(ref.energies[i]) || !std::isfinite(ref.values[i]))
            return fail(error,
                        QStringLiteral("The %1 has a value that is not a number at point %2.")
                            .arg(label)
                            .arg(i + 1));
        if (i > 0 && !(ref.energies[i] > ref.energies[i - 1]))
            return fail(error,
                        QStringLiteral("The energies of the %1 do not increase at point %2 (%3 eV "
                                       "after %4 eV).")
                            .arg(label)
                            .arg(i + 1)
                            .arg(ref.energies[i], 0, 'g', 10)
                            .arg(ref.energies[i - 1], 0, 'g', 10));
    }
    return true;
}

bool planReferences(const std::vector<XanesReference> &refs, Plan &p, QString *error)
{
    const int m = int(refs.size());
    // The Subset arrays and the bit mask of subsets hold at most maxXanesReferences entries.
    if (m > maxXanesReferences)
        return fail(error,
                    QStringLiteral("%1 references given; at most %2 can be fitted together.")
                        .arg(m)
                        .arg(maxXanesReferences));
    p.refCount = m;
    // Without references no fit is planned; fitCount stays 0.
    if (m == 0)
        return true;
    // lo and hi bound the energies where every reference is defined: the latest start and the
    // earliest end. Example: 7100–7200 and 7110–7250 eV give 7110–7200 eV.
    double lo = -std::numeric_limits<double>::infinity();
    double hi = std::numeric_limits<double>::infinity();
    for (int k = 0; k < m; ++k) {
        if (!checkReference(refs[size_t(k)], k, error))
            return false;
        lo = std::max(lo, refs[size_t(k)].energies.front());
        hi = std::min(hi, refs[size_t(k)].energies.back());
    }
    // Only measured energies inside [lo, hi] are fitted, so interpolate never has to extrapolate.
    const auto first = std::lower_bound(p.energies.begin(), p.energies.end(), lo);
    const auto last = std::upper_bound(p.energies.begin(), p.energies.end(), hi);
    p.fit0 = int(first - p.energies.begin());
    // Disjoint references give last before first; the count is clamped to 0 and then rejected
    // below.
    p.fitCount = std::max(0, int(last - first));
    // At least one energy more than there are fractions.
    if (p.fitCount < m + 1)
        return fail(error,
                    QStringLiteral("The references cover %1 of the data (%2 to %3 eV); fitting %4 "
                                   "reference(s) needs at least %5.")
                        .arg(energiesText(p.fitCount))
                        .arg(lo, 0, 'g', 10)
                        .arg(hi, 0, 'g', 10)
                        .arg(m)
                        .arg(m + 1));
    const size_t nf = size_t(p.fitCount);
    // Row k holds reference k at each fitted energy: the matrix A of the fit, stored by reference.
    p.design.assign(size_t(m) * nf, 0.0);
    for (int k = 0; k < m; ++k)
        for (size_t j = 0; j < nf; ++j)
            p.design[size_t(k) * nf + j] =
                interpolate(refs[size_t(k)], p.energies[size_t(p.fit0) + j]);

    // The Gram matrix A^T A, shared by all subsets.
    std::vector<double> gram(size_t(m) * m);
    for (int a = 0; a < m; ++a)
        for (int b = 0; b < m; ++b) {
            double v = 0;
            for (size_t j = 0; j < nf; ++j)
                v += p.design[size_t(a) * nf + j] * p.design[size_t(b) * nf + j];
            gram[size_t(a) * m + b] = v;
        }
    // A reference that vanishes on the fitted energies could never be solved for, so it is
    // rejected outright.
    for (int k = 0; k < m; ++k)
        if (!(gram[size_t(k) * m + k] > 0))
            return fail(error,
                        QStringLiteral("The %1 is zero over the fitted energies.")
                            .arg(referenceLabel(refs[size_t(k)], k)));

    // Every nonempty subset of the references may be the set of nonzero fractions of the best
    // non-negative fit; its solution without the bounds is a fixed linear map of A^T b.
    for (unsigned bits = 1; bits < (1u << m); ++bits) {
        Subset s;
        for (int k = 0; k < m; ++k)
            if (bits & (1u << k))
                s.index[s.size++] = k;
        std::vector<double> g(size_t(s.size) * s.size);
        for (int a = 0; a < s.size; ++a)
            for (int b = 0; b < s.size; ++b)
                g[size_t(a) * s.size + b] = gram[size_t(s.index[a]) * m + s.index[b]];
        // Equal or dependent references leave the subset without a unique solution; a smaller
        // subset reaches the same fit.
        if (!invertGram(std::move(g), s.size, s.inverse))
            continue;
        // ones = G^-1 1 and onesSum = 1^T G^-1 1 let analysePixel put the sum constraint on each
        // subset's solution.
        if (p.sumToOne) {
            s.ones.assign(size_t(s.size), 0.0);
            for (int a = 0; a < s.size; ++a) {
                for (int b = 0; b < s.size; ++b)
                    s.ones[size_t(a)] += s.inverse[size_t(a) * s.size + b];
                s.onesSum += s.ones[size_t(a)];
            }
            // Positive definite G gives a positive sum; rounding that breaks this drops the subset
            // instead of dividing by it.
            if (!(s.onesSum > 0))
                continue;
        }
        p.subsets.push_back(std::move(s));
    }
    return true;
}

bool makePlan(const std::vector<double> &energies, const XanesParams &params,
              const std::vector<XanesReference> &refs, Plan &p, QString *error)
{
    const int n = int(energies.size());
    // Three energies are the least that allow a pre-edge line and a derivative with neighbours on
    // both sides.
    if (n < 3)
        return fail(
            error, QStringLiteral("%1 given; the analysis needs at least 3.").arg(energiesText(n)));
    // The binary searches below need strictly increasing energies.
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(energies[size_t(i)]))
            return fail(error, QStringLiteral("Energy %1 is not a number.").arg(i + 1));
        if (i > 0 && !(energies[size_t(i)] > energies[size_t(i) - 1]))
            return fail(error,
                        QStringLiteral("The energies must increase strictly: energy %1 is "
                                       "%2 eV after %3 eV.")
                            .arg(i + 1)
                            .arg(energies[size_t(i)], 0, 'g', 10)
                            .arg(energies[size_t(i) - 1], 0, 'g', 10));
    }
    const double edge = params.edge;
    if (!(std::isfinite(edge) && edge > 0))
        return fail(error, QStringLiteral("The edge energy must be positive, not %1.").arg(edge));
    if (!(std::isfinite(params.preFrom) && std::isfinite(params.preTo)
          && params.preFrom < params.preTo))
        return fail(error,
                    QStringLiteral("The pre-edge window %1 is empty.")
                        .arg(windowText(params.preFrom, params.preTo)));
    // Only postFrom must be finite; postTo may be +infinity to reach the last energy. A NaN postTo
    // fails the comparison.
    if (!(std::isfinite(params.postFrom) && params.postTo > params.postFrom))
        return fail(error,
                    QStringLiteral("The post-edge window %1 is empty.")
                        .arg(windowText(params.postFrom, params.postTo)));
    // The windows may touch (preTo == postFrom) but not overlap.
    if (params.preTo > params.postFrom)
        return fail(error,
                    QStringLiteral("The pre-edge window (to %1 eV) must end before the "
                                   "post-edge window (from %2 eV) starts.")
                        .arg(params.preTo)
                        .arg(params.postFrom));
    if (params.normOrder < 0 || params.normOrder > 2)
        return fail(error,
                    QStringLiteral("The post-edge polynomial order must be 0, 1 or 2, not "
                                   "%1.")
                        .arg(params.normOrder));
    if (!(std::isfinite(params.maskJump) && params.maskJump >= 0))
        return fail(error,
                    QStringLiteral("The masking threshold must be 0 or more, not %1.")
                        .arg(params.maskJump));
    if (!(std::isfinite(params.whiteLineRange) && params.whiteLineRange >= 0))
        return fail(error,
                    QStringLiteral("The white line range must be 0 eV or more, not %1.")
                        .arg(params.whiteLineRange));

    p.n = n;
    p.energies = energies;
    p.maskJump = params.maskJump;
    p.postOrder = params.normOrder;
    p.sumToOne = params.sumToOne;
    // The larger distance of the first or last energy from the edge, so every t lies in [-1, 1].
    // Example: 7050–7300 eV with the edge at 7112 gives scale 188 and t from -0.33 to 1. Strictly
    // increasing energies keep scale above 0.
    const double scale =
        std::max(std::abs(energies.front() - edge), std::abs(energies.back() - edge));
    p.t.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        p.t[size_t(i)] = (energies[size_t(i)] - edge) / scale;

    const auto begin = energies.begin();
    const auto end = energies.end();
    // pre0 is the first energy at or above edge + preFrom. The count runs through the last energy
    // at or below edge + preTo.
    p.pre0 = int(std::lower_bound(begin, end, edge + params.preFrom) - begin);
    p.preCount = int(std::upper_bound(begin, end, edge + params.preTo) - begin) - p.pre0;
    if (p.preCount < 2)
        return fail(error,
                    QStringLiteral("The pre-edge window (%1) holds %2; the line needs at "
                                   "least 2.")
                        .arg(windowText(params.preFrom, params.preTo),
                             energiesText(std::max(0, p.preCount))));
    p.post0 = int(std::lower_bound(begin, end, edge + params.postFrom) - begin);
    p.postCount = int(std::upper_bound(begin, end, edge + params.postTo) - begin) - p.post0;
    // A polynomial of order k needs k + 1 energies.
    if (p.postCount < p.postOrder + 1)
        return fail(error,
                    QStringLiteral("The post-edge window (%1) holds %2; a polynomial of "
                                   "order %3 needs at least %4.")
                        .arg(windowText(params.postFrom, params.postTo),
                             energiesText(std::max(0, p.postCount)))
                        .arg(p.postOrder)
                        .arg(p.postOrder + 1));
    // Distinct energies give independent columns; the relative 1e-10 test can still reject
    // energies that lie very close together in t.
    if (!polynomialWeights(&p.t[size_t(p.pre0)], p.preCount, 1, p.preWeights)
        || !polynomialWeights(&p.t[size_t(p.post0)], p.postCount, p.postOrder, p.postWeights))
        return fail(error,
                    QStringLiteral("The energies of a normalisation window are too close "
                                   "together to fit."));

    // The edge rises between the windows; with fewer than three energies there the whole
    // spectrum is searched. Central differences need a neighbour on each side, so the first and
    // last energies never hold the maximum.
    int s0 = int(std::upper_bound(begin, end, edge + params.preTo) - begin);
    int s1 = int(std::lower_bound(begin, end, edge + params.postFrom) - begin) - 1;
    if (s1 - s0 + 1 < 3) {
        s0 = 0;
        s1 = n - 1;
    }
    // Clamped so that the derivative at i can read i - 1 and i + 1.
    p.search0 = std::max(s0, 1);
    p.search1 = std::min(s1, n - 2);
    p.derivBefore.assign(size_t(n), 0.0);
    p.derivAt.assign(size_t(n), 0.0);
    p.derivAfter.assign(size_t(n), 0.0);
    // The first and last entries stay 0 and are never used. On an even grid of step h the weights
    // are -1/(2h), 0 and 1/(2h).
    for (int i = 1; i < n - 1; ++i) {
        // The second-order central difference on an uneven grid, exact for parabolas.
        const double hb = energies[size_t(i)] - energies[size_t(i) - 1];
        const double ha = energies[size_t(i) + 1] - energies[size_t(i)];
        p.derivBefore[size_t(i)] = -ha / (hb * (hb + ha));
        p.derivAt[size_t(i)] = (ha - hb) / (ha * hb);
        p.derivAfter[size_t(i)] = hb / (ha * (hb + ha));
    }
    // The white line is searched from the first energy at or above the edge through edge +
    // whiteLineRange. A range with no energy leaves it NaN.
    p.whiteLine0 = int(std::lower_bound(begin, end, edge) - begin);
    p.whiteLine1 = int(std::upper_bound(begin, end, edge + params.whiteLineRange) - begin);
    // Last, because the fit range is found among p.energies, set above.
    return planReferences(refs, p, error);
}

// The analysis of one spectrum y (n values). normalised receives n values when the pixel is not
// masked. The maps and analyseSpectrum both come through here.
void analysePixel(const Plan &p, const double *y, double *normalised, PixelResult &r)
{
    // Every result starts as NaN and masked, so each early return leaves a consistent masked
    // pixel.
    r.pre[0] = r.pre[1] = notANumber;
    r.post[0] = r.post[1] = r.post[2] = notANumber;
    r.jump = r.noise = r.e0 = r.whiteLineEnergy = r.whiteLineHeight = r.rfactor = notANumber;
    for (int k = 0; k < p.refCount; ++k)
        r.fractions[k] = notANumber;
    r.masked = true;

    const int n = p.n;
    bool nonzero = false;
    // A single non-finite value masks the pixel with no fits at all; an all-zero spectrum is
    // fitted but masked below.
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(y[i]))
            return;
        nonzero |= y[i] != 0;
    }

    const double *t = p.t.data();
    const double *ypre = y + p.pre0;
    const size_t np = size_t(p.preCount);
    // a and b are the pre-edge offset and slope in t, each a dot product of the fixed weights with
    // the window's values.
    double a = 0, b = 0;
    for (size_t i = 0; i < np; ++i) {
        a += p.preWeights[i] * ypre[i];
        b += p.preWeights[np + i] * ypre[i];
    }
    // The RMS residual of that line is the noise. With exactly two pre-edge energies the line fits
    // exactly, the noise is 0, and only the sign of the jump decides.
    double ssr = 0;
    for (size_t i = 0; i < np; ++i) {
        const double d = ypre[i] - (a + b * t[size_t(p.pre0) + i]);
        ssr += d * d;
    }
    const double *ypost = y + p.post0;
    const size_t nq = size_t(p.postCount);
    for (int j = 0; j <= p.postOrder; ++j) {
        double c = 0;
        for (size_t i = 0; i < nq; ++i)
            c += p.postWeights[size_t(j) * nq + i] * ypost[i];
        r.post[j] = c;
    }
    // Zeroes the unused higher orders.
    for (int j = p.postOrder + 1; j < 3; ++j)
        r.post[j] = 0;
    r.pre[0] = a;
    r.pre[1] = b;
    // The edge is t = 0, where both fits are their constant terms.
    const double jump = r.post[0] - a;
    const double noise = std::sqrt(ssr / double(np));
    r.jump = jump;
    r.noise = noise;
    // Negated comparisons also mask a NaN jump. Example: noise 0.01 with maskJump 5 needs a jump
    // of at least 0.05.
    if (!nonzero || !(jump > 0) || jump < p.maskJump * noise || !std::isfinite(jump))
        return;
    r.masked = false;

    const double scale = 1 / jump;
    // Subtracts the pre-edge line and divides by the jump: the pre-edge goes to about 0 and the
    // post-edge curve at the edge to 1. The post-edge curve itself is not divided out.
    for (int i = 0; i < n; ++i)
        normalised[i] = (y[i] - (a + b * t[i])) * scale;

    // E0: the first largest derivative, refined by the vertex of the parabola through it and
    // its neighbours (their derivatives may lie just outside the search range), kept between
    // the neighbours. At the first or last interior energy the grid energy itself is taken.
    const double *e = p.energies.data();
    // Derivative of the normalised spectrum at an interior index, from the stencils planned in
    // makePlan.
    auto derivative = [&](int i) {
        return p.derivBefore[size_t(i)] * normalised[i - 1] + p.derivAt[size_t(i)] * normalised[i]
            + p.derivAfter[size_t(i)] * normalised[i + 1];
    };
    int best = -1;
    double dBest = -std::numeric_limits<double>::infinity();
    // The strict > keeps the first of equal maxima.
    for (int i = p.search0; i <= p.search1; ++i) {
        const double d = derivative(i);
        if (d > dBest) {
            dBest = d;
            best = i;
        }
    }
    if (best >= 0) {
        r.e0 = e[best];
        // The neighbours' derivatives need their own neighbours, so refinement needs best to be at
        // least 2 and at most n - 3.
        if (best - 1 >= 1 && best + 1 <= n - 2) {
            const double xb = e[best - 1], x0 = e[best], xa = e[best + 1];
            // A parabola through the three derivatives peaks at mid(xb, x0) - slopeBefore / (2
            // curvature). Example: derivatives 1, 3, 2 at -1, 0, 1 eV give slopes 2 and -1,
            // curvature -1.5 and a vertex at +1/6 eV.
            const double slopeBefore = (dBest - derivative(best - 1)) / (x0 - xb);
            const double slopeAfter = (derivative(best + 1) - dBest) / (xa - x0);
            const double curvature = (slopeAfter - slopeBefore) / (xa - xb);
            // Only a downward parabola has a maximum; otherwise the grid energy stays.
            if (curvature < 0) {
                const double vertex = 0.5 * (xb + x0) - slopeBefore / (2 * curvature);
                r.e0 = std::clamp(vertex, xb, xa);
            }
        }
    }

    // The white line is the first highest normalised value in its range.
    int top = -1;
    double height = -std::numeric_limits<double>::infinity();
    for (int i = p.whiteLine0; i < p.whiteLine1; ++i) {
        if (normalised[i] > height) {
            height = normalised[i];
            top = i;
        }
    }
    if (top >= 0) {
        r.whiteLineEnergy = e[top];
        r.whiteLineHeight = height;
    }

    const int m = p.refCount;
    // Without references the fractions and rfactor stay NaN.
    if (m == 0)
        return;
    const size_t nf = size_t(p.fitCount);
    const double *data = normalised + p.fit0;
    // bb = b.b and c = A^T b over the fitted energies: everything the subset solutions need from
    // this pixel.
    double bb = 0;
    double c[maxXanesReferences];
    for (size_t j = 0; j < nf; ++j)
        bb += data[j] * data[j];
    for (int k = 0; k < m; ++k) {
        const double *ref = &p.design[size_t(k) * nf];
        double v = 0;
        for (size_t j = 0; j < nf; ++j)
            v += ref[j] * data[j];
        c[k] = v;
    }
    // The least residual among the subsets whose solution has no negative fraction is the
    // non-negative optimum. Residual = b.b - f.c (- lambda with the sum constraint).
    double fractions[maxXanesReferences] = {};
    // Without the sum constraint, all-zero fractions are feasible with residual b.b, so they are
    // the starting point. With it they are not, and if no subset is feasible the fractions stay 0.
    double bestResidual = p.sumToOne ? std::numeric_limits<double>::infinity() : bb;
    for (const Subset &s : p.subsets) {
        double f[maxXanesReferences];
        double cs[maxXanesReferences];
        for (int a2 = 0; a2 < s.size; ++a2)
            cs[a2] = c[s.index[a2]];
        // The subset's unbounded least-squares fractions, G_s^-1 c_s.
        for (int a2 = 0; a2 < s.size; ++a2) {
            double v = 0;
            for (int b2 = 0; b2 < s.size; ++b2)
                v += s.inverse[size_t(a2) * s.size + b2] * cs[b2];
            f[a2] = v;
        }
        double lambda = 0;
        if (p.sumToOne) {
            double uc = 0;
            for (int a2 = 0; a2 < s.size; ++a2)
                uc += s.ones[size_t(a2)] * cs[a2];
            // lambda = (1^T G^-1 c - 1) / (1^T G^-1 1); subtracting lambda * ones makes the
            // fractions sum to exactly 1.
            lambda = (uc - 1) / s.onesSum;
            for (int a2 = 0; a2 < s.size; ++a2)
                f[a2] -= lambda * s.ones[size_t(a2)];
        }
        bool feasible = true;
        double fc = 0;
        for (int a2 = 0; a2 < s.size; ++a2) {
            // Zero fractions count as feasible.
            feasible &= f[a2] >= 0;
            fc += f[a2] * cs[a2];
        }
        if (!feasible)
            continue;
        // From |b - A f|^2 = b.b - 2 f.c + f^T G f and G f = c - lambda 1.
        const double residual = bb - fc - lambda;
        // Subsets are visited in increasing mask order; the strict < keeps the first of equal
        // residuals.
        if (residual < bestResidual) {
            bestResidual = residual;
            std::fill(fractions, fractions + m, 0.0);
            for (int a2 = 0; a2 < s.size; ++a2)
                fractions[s.index[a2]] = f[a2];
        }
    }
    // The R-factor from the residuals themselves, free of the cancellation in b.b - f.c.
    double rss = 0;
    for (size_t j = 0; j < nf; ++j) {
        double model = 0;
        for (int k = 0; k < m; ++k)
            model += fractions[k] * p.design[size_t(k) * nf + j];
        const double d = data[j] - model;
        rss += d * d;
    }
    for (int k = 0; k < m; ++k)
        r.fractions[k] = fractions[k];
    // The residual sum of squares relative to b.b over the fitted energies; NaN when the
    // normalised data there are all 0.
    r.rfactor = bb > 0 ? rss / bb : notANumber;
}

bool checkStack(const XanesStack &stack, QString *error)
{
    // Checks only the sizes, the count and the presence of the slices; each slice is read as width
    // x height floats.
    if (stack.width <= 0 || stack.height <= 0)
        return fail(error,
                    QStringLiteral("The slices have no pixels (%1 x %2).")
                        .arg(stack.width)
                        .arg(stack.height));
    if (stack.images.size() != stack.energies.size())
        return fail(error,
                    QStringLiteral("%1 slices for %2.")
                        .arg(stack.images.size())
                        .arg(energiesText(int(stack.energies.size()))));
    for (size_t i = 0; i < stack.images.size(); ++i)
        if (!stack.images[i])
            return fail(error, QStringLiteral("The slice at energy %1 is missing.").arg(i + 1));
    return true;
}

} // namespace

bool readXanesReference(const QString &path, const QString &name, XanesReference *out,
                        QString *error)
{
    // The destination is required; it is written only after the whole file has been read.
    if (!out)
        return fail(error, QStringLiteral("No reference to read into."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(
            error,
            QStringLiteral("Cannot open the reference %1: %2").arg(path, file.errorString()));
    XanesReference ref;
    // Without a name, the file name with its last suffix removed serves, e.g. "foil" for
    // "foil.xy".
    ref.name = name.isEmpty() ? QFileInfo(path).completeBaseName() : name;
    // Messages show the file name without its directory.
    const QString where = QFileInfo(path).fileName();
    // readLine returns at most maxLine - 1 bytes.
    constexpr qint64 maxLine = 4096;
    int lineNumber = 0;
    while (!file.atEnd()) {
        QByteArray line = file.readLine(maxLine);
        ++lineNumber;
        // An empty read before the end of the file is a read error, not a blank line.
        if (line.isEmpty() && !file.atEnd())
            return fail(error,
                        QStringLiteral("%1: cannot read line %2: %3")
                            .arg(where)
                            .arg(lineNumber)
                            .arg(file.errorString()));
        // A full buffer with no newline and more data after it means an overlong line. Such a line
        // at the very end of the file is accepted.
        if (line.size() >= maxLine - 1 && !line.endsWith('\n') && !file.atEnd())
            return fail(error,
                        QStringLiteral("%1, line %2: longer than %3 characters, not an "
                                       "energy and a value.")
                            .arg(where)
                            .arg(lineNumber)
                            .arg(maxLine));
        if (lineNumber == 1 && line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        const qsizetype hash = line.indexOf('#');
        if (hash >= 0)
            line.truncate(hash);
        // Commas, semicolons and any whitespace all separate fields. A blank or comment-only line
        // leaves a single empty field.
        line.replace(',', ' ').replace(';', ' ');
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 1 && fields.front().isEmpty())
            continue;
        bool okEnergy = false, okValue = false;
        double energy = 0, value = 0;
        // Exactly two fields; any other count leaves both flags false.
        if (fields.size() == 2) {
            energy = fields[0].toDouble(&okEnergy);
            value = fields[1].toDouble(&okValue);
        }
        // Number parsing may accept infinities or NaN, so the values are checked for finiteness
        // too.
        if (!okEnergy || !okValue || !std::isfinite(energy) || !std::isfinite(value)) {
            // At most 40 characters of the line are quoted, and bytes outside printable ASCII
            // become '?'.
            QByteArray shown = line.simplified().left(40);
            for (char &ch : shown)
                if (uchar(ch) < 32 || uchar(ch) > 126)
                    ch = '?';
            return fail(error,
                        QStringLiteral("%1, line %2: expected an energy and a value, found "
                                       "\"%3\".")
                            .arg(where)
                            .arg(lineNumber)
                            .arg(QString::fromLatin1(shown)));
        }
        // Strictly increasing, as checkReference requires later.
        if (!ref.energies.empty() && !(energy > ref.energies.back()))
            return fail(error,
                        QStringLiteral("%1, line %2: the energy %3 eV does not increase on "
                                       "%4 eV before it.")
                            .arg(where)
                            .arg(lineNumber)
                            .arg(energy, 0, 'g', 10)
                            .arg(ref.energies.back(), 0, 'g', 10));
        ref.energies.push_back(energy);
        ref.values.push_back(value);
    }
    if (ref.energies.size() < 2)
        return fail(error,
                    QStringLiteral("%1 holds %2 data point(s); a reference needs at least 2.")
                        .arg(where)
                        .arg(ref.energies.size()));
    *out = std::move(ref);
    return true;
}

bool computeXanesMaps(const XanesStack &stack, const XanesParams &params,
                      const std::vector<XanesReference> &refs, int threads, XanesMaps *maps,
                      QString *error)
{
    if (!checkStack(stack, error))
        return false;
    Plan plan;
    if (!makePlan(stack.energies, params, refs, plan, error))
        return false;

    const int width = stack.width, height = stack.height;
    const int n = plan.n, m = plan.refCount;
    const size_t pixels = size_t(width) * size_t(height);
    XanesMaps result;
    // A thread count of 0 or less asks for one per hardware thread. The clamp keeps at least 1,
    // even when that count is reported as 0, and at most one per row, since rows are the unit of
    // work.
    int workers = threads > 0 ? threads : int(std::thread::hardware_concurrency());
    workers = std::clamp(workers, 1, height);
    // Each worker's buffer holds chunkPixels spectra plus one normalised spectrum, e.g. 257 x 100
    // doubles (about 206 KB) for 100 energies.
    std::vector<std::vector<double>> buffers(static_cast<size_t>(workers));
    // Allocation failures for large images become an error message instead of an exception.
    try {
        result.edgeJump.resize(pixels);
        result.noise.resize(pixels);
        result.e0.resize(pixels);
        result.whiteLineEnergy.resize(pixels);
        result.whiteLineHeight.resize(pixels);
        result.mask.resize(pixels);
        if (m > 0) {
            result.rfactor.resize(pixels);
            result.fractions.assign(size_t(m), std::vector<float>(pixels));
        }
        for (auto &buffer : buffers)
            buffer.resize(size_t(chunkPixels + 1) * size_t(n));
    } catch (const std::bad_alloc &) {
        return fail(error,
                    QStringLiteral("Not enough memory for the maps of %1 x %2 pixels.")
                        .arg(width)
                        .arg(height));
    }
    result.width = width;
    result.height = height;
    for (const XanesReference &ref : refs)
        result.names.push_back(ref.name);

    // Rows are handed out one at a time; each pixel is computed the same way whichever thread
    // takes it, so the maps do not depend on the thread count.
    std::atomic<int> nextRow{0};
    // Each call pulls rows from nextRow until none are left; the main thread and the pool all run
    // it.
    auto work = [&](std::vector<double> &buffer) {
        double *spectra = buffer.data();
        double *normalised = spectra + size_t(chunkPixels) * size_t(n);
        PixelResult r;
        // The atomic increment hands each row to exactly one thread.
        for (int row = nextRow++; row < height; row = nextRow++) {
            const size_t rowStart = size_t(row) * size_t(width);
            for (int x0 = 0; x0 < width; x0 += chunkPixels) {
                const int count = std::min(chunkPixels, width - x0);
                // Each slice's row segment is read contiguously and stored pixel by pixel, so each
                // spectrum's n values lie together for analysePixel.
                for (int i = 0; i < n; ++i) {
                    const float *src = stack.images[size_t(i)] + rowStart + size_t(x0);
                    for (int k = 0; k < count; ++k)
                        spectra[size_t(k) * size_t(n) + size_t(i)] = src[k];
                }
                for (int k = 0; k < count; ++k) {
                    analysePixel(plan, spectra + size_t(k) * size_t(n), normalised, r);
                    const size_t at = rowStart + size_t(x0) + size_t(k);
                    result.mask[at] = r.masked ? 1 : 0;
                    // In the maps a masked pixel shows NaN for jump and noise as well, although
                    // analysePixel computed them.
                    if (r.masked) {
                        r.jump = r.noise = notANumber;
                    }
                    result.edgeJump[at] = float(r.jump);
                    result.noise[at] = float(r.noise);
                    result.e0[at] = float(r.e0);
                    result.whiteLineEnergy[at] = float(r.whiteLineEnergy);
                    result.whiteLineHeight[at] = float(r.whiteLineHeight);
                    if (m > 0) {
                        result.rfactor[at] = float(r.rfactor);
                        for (int f = 0; f < m; ++f)
                            result.fractions[size_t(f)][at] = float(r.fractions[f]);
                    }
                }
            }
        }
    };
    std::vector<std::thread> pool;
    // Workers 1 and up get their own threads; the calling thread works with buffers[0].
    for (int w = 1; w < workers; ++w) {
        try {
            pool.emplace_back(work, std::ref(buffers[size_t(w)]));
        } catch (const std::system_error &) {
            break; // fewer threads do the same work
        }
    }
    work(buffers[0]);
    // Joined before the maps are counted and moved out.
    for (std::thread &thread : pool)
        thread.join();

    result.maskedCount = int(std::count(result.mask.begin(), result.mask.end(), 1));
    *maps = std::move(result);
    return true;
}

bool analyseSpectrum(const std::vector<double> &energies, const std::vector<double> &mu,
                     const XanesParams &params, const std::vector<XanesReference> &refs,
                     XanesSpectrum *out, QString *error)
{
    if (mu.size() != energies.size())
        return fail(error,
                    QStringLiteral("The spectrum has %1 values for %2.")
                        .arg(mu.size())
                        .arg(energiesText(int(energies.size()))));
    Plan plan;
    if (!makePlan(energies, params, refs, plan, error))
        return false;
    const int n = plan.n, m = plan.refCount;
    // Filled with NaN, because analysePixel writes it only for an unmasked spectrum.
    std::vector<double> normalised(size_t(n), notANumber);
    PixelResult r;
    analysePixel(plan, mu.data(), normalised.data(), r);

    XanesSpectrum s;
    s.energies = energies;
    s.mu = mu;
    s.preLine.resize(size_t(n));
    s.postCurve.resize(size_t(n));
    // The curves are drawn over all energies. A spectrum masked for a small jump keeps them; one
    // masked for a non-finite value gets NaN curves.
    for (int i = 0; i < n; ++i) {
        const double t = plan.t[size_t(i)];
        s.preLine[size_t(i)] = r.pre[0] + r.pre[1] * t;
        // Horner form of post[0] + post[1] t + post[2] t^2; the unused orders are 0.
        s.postCurve[size_t(i)] = r.post[0] + (r.post[1] + r.post[2] * t) * t;
    }
    s.masked = r.masked;
    // Unlike the maps, the jump and noise stay set for a masked spectrum.
    s.edgeJump = r.jump;
    s.noise = r.noise;
    s.e0 = r.e0;
    s.whiteLineEnergy = r.whiteLineEnergy;
    s.whiteLineHeight = r.whiteLineHeight;
    s.rfactor = m > 0 ? r.rfactor : notANumber;
    s.normalised = r.masked ? std::vector<double>(size_t(n), notANumber) : normalised;
    s.fit.assign(size_t(n), notANumber);
    // Copies NaN fractions when masked, since analysePixel starts them as NaN.
    s.fractions.assign(r.fractions, r.fractions + m);
    s.components.assign(size_t(m), std::vector<double>(size_t(n), notANumber));
    // The components and the fit are set only on the fitted energies and stay NaN elsewhere.
    if (!r.masked && m > 0) {
        const size_t nf = size_t(plan.fitCount);
        for (size_t j = 0; j < nf; ++j) {
            const size_t i = size_t(plan.fit0) + j;
            double sum = 0;
            for (int k = 0; k < m; ++k) {
                const double v = r.fractions[k] * plan.design[size_t(k) * nf + j];
                s.components[size_t(k)][i] = v;
                sum += v;
            }
            s.fit[i] = sum;
        }
    }
    *out = std::move(s);
    return true;
}

bool xanesRegionSpectrum(const XanesStack &stack, int x0, int y0, int w, int h,
                         std::vector<double> *mu, QString *error)
{
    if (!checkStack(stack, error))
        return false;
    // The region is clipped to the slice in 64-bit arithmetic so x0 + w cannot overflow; a
    // negative size counts as 0. Example: x0 = -5, w = 10 on a 100-wide slice keeps columns 0 to
    // 4.
    const qint64 xa = std::max<qint64>(0, x0), ya = std::max<qint64>(0, y0);
    const qint64 xb = std::min<qint64>(stack.width, qint64(x0) + std::max(0, w));
    const qint64 yb = std::min<qint64>(stack.height, qint64(y0) + std::max(0, h));
    if (xa >= xb || ya >= yb)
        return fail(error,
                    QStringLiteral("The region %1 x %2 at (%3, %4) lies outside the "
                                   "%5 x %6 slice.")
                        .arg(w)
                        .arg(h)
                        .arg(x0)
                        .arg(y0)
                        .arg(stack.width)
                        .arg(stack.height));
    // sum collects one total per energy; good marks which columns of the current row are usable.
    const size_t n = stack.energies.size();
    const size_t cols = size_t(xb - xa);
    std::vector<double> sum(n, 0.0);
    std::vector<unsigned char> good(cols);
    qint64 count = 0;
    for (qint64 y = ya; y < yb; ++y) {
        const size_t start = size_t(y) * size_t(stack.width) + size_t(xa);
        std::fill(good.begin(), good.end(), 1);
        // A pixel enters only if it is finite at every energy, so every energy averages the same
        // set of pixels.
        for (size_t i = 0; i < n; ++i)
            for (size_t k = 0; k < cols; ++k)
                if (!std::isfinite(stack.images[i][start + k]))
                    good[k] = 0;
        for (size_t i = 0; i < n; ++i)
            for (size_t k = 0; k < cols; ++k)
                if (good[k])
                    sum[i] += stack.images[i][start + k];
        // Counts the pixels used in this row; it is the divisor for every energy.
        count += std::count(good.begin(), good.end(), 1);
    }
    // With no usable pixel there is nothing to average, so the region is rejected.
    if (count == 0)
        return fail(error,
                    QStringLiteral("No pixel of the region has a finite value at every "
                                   "energy."));
    for (double &v : sum)
        v /= double(count);
    *mu = std::move(sum);
    return true;
}
