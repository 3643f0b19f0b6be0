/*
 * Builds the XANES analysis's text tables as byte arrays: spectrumTable writes one spectrum with
 * its fit, fractionsTable writes every unmasked map point. Both format numbers through one helper
 * with 8 significant digits, so values that are not finite, infinities as well as NaN, read as
 * "nan".
 */
#include "spectra/xanestables.h"

#include <cmath>

namespace {

QByteArray number(double v)
{
    // With 'g' and 8 digits, 7112.5 stays "7112.5" while 0.000012345678 becomes "1.2345678e-05".
    return std::isfinite(v) ? QByteArray::number(v, 'g', 8) : QByteArrayLiteral("nan");
}

} // namespace

QByteArray spectrumTable(const XanesSpectrum &s, const std::vector<QString> &names)
{
    QByteArray t;
    t += "# edge_jump " + number(s.edgeJump) + "\n# e0 " + number(s.e0) + "\n# whiteline_energy "
        + number(s.whiteLineEnergy) + "\n# whiteline_height " + number(s.whiteLineHeight) + '\n';
    // Only as many fraction lines as both names and fractions have; an excess of either is
    // dropped.
    for (size_t k = 0; k < names.size() && k < s.fractions.size(); ++k)
        t += "# fraction-" + names[k].toUtf8() + ' ' + number(s.fractions[k]) + '\n';
    // The R-factor line appears only when reference names are given, as in the maps table.
    if (!names.empty())
        t += "# rfactor " + number(s.rfactor) + '\n';
    t += "# energy\tmu\tnormalised\tfit";
    for (const QString &name : names)
        t += '\t' + name.toUtf8();
    t += '\n';
    // Short vectors are padded with nan at their end, so every row has the same number of columns
    // as the header.
    auto at = [](const std::vector<double> &v, size_t i) {
        return i < v.size() ? v[i] : std::nan("");
    };
    for (size_t i = 0; i < s.energies.size(); ++i) {
        t += number(s.energies[i]) + '\t' + number(at(s.mu, i)) + '\t' + number(at(s.normalised, i))
            + '\t' + number(at(s.fit, i));
        for (size_t k = 0; k < names.size(); ++k)
            t += '\t' + number(k < s.components.size() ? at(s.components[k], i) : std::nan(""));
        t += '\n';
    }
    return t;
}

QByteArray fractionsTable(const XanesMaps &m)
{
    QByteArray t = "# x\ty\tedge_jump\te0\twhiteline_energy\twhiteline_height";
    for (const QString &name : m.names)
        t += "\tfraction-" + name.toUtf8();
    if (!m.names.empty())
        t += "\trfactor";
    t += '\n';
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            const size_t i = size_t(y) * size_t(m.width) + size_t(x);
            // Masked points get no line at all; a mask shorter than the grid leaves the points
            // past its end in the table.
            if (i < m.mask.size() && m.mask[i])
                continue;
            t += QByteArray::number(x) + '\t' + QByteArray::number(y) + '\t' + number(m.edgeJump[i])
                + '\t' + number(m.e0[i]) + '\t' + number(m.whiteLineEnergy[i]) + '\t'
                + number(m.whiteLineHeight[i]);
            // Fraction columns follow m.fractions in order and are matched to the header names
            // only by position.
            for (const std::vector<float> &f : m.fractions)
                t += '\t' + number(f[i]);
            if (!m.names.empty())
                t += '\t' + number(m.rfactor[i]);
            t += '\n';
        }
    }
    return t;
}
