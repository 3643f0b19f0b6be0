#include "resultfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Appends printf-"%g"-formatted reals and decimal integers without locale or stream overhead:
// a full region is millions of lines. Characters go straight into the buffer, which grows
// geometrically and is cut to its used length at the end.
class TextOut
{
public:
    explicit TextOut(QByteArray &out, qsizetype expected) : out(out)
    {
        out.resize(std::max<qsizetype>(expected, 256));
    }
    ~TextOut() { out.truncate(used); }

    // Room for one more line of the longest kind.
    void reserveLine()
    {
        constexpr qsizetype longestLine = 96;
        if (out.size() - used < longestLine)
            out.resize(out.size() * 2);
    }

    void text(const char *s)
    {
        const size_t n = std::strlen(s);
        reserve(qsizetype(n));
        std::memcpy(out.data() + used, s, n);
        used += qsizetype(n);
    }

    void ch(char c) { out.data()[used++] = c; }

    void integer(long long v)
    {
        char *p = out.data() + used;
        used = std::to_chars(p, p + 24, v).ptr - out.data();
    }

    void real(double v)
    {
        // to_chars with general format and precision 6 is printf "%.6g"; it has no words for
        // infinities and NaN, which printf spells like this.
        if (!std::isfinite(v)) {
            text(std::isnan(v) ? (std::signbit(v) ? "-nan" : "nan") : (v < 0 ? "-inf" : "inf"));
            return;
        }
        char *p = out.data() + used;
        used = std::to_chars(p, p + 32, v, std::chars_format::general, 6).ptr - out.data();
    }

private:
    void reserve(qsizetype n)
    {
        while (out.size() - used < n + 64)
            out.resize(out.size() * 2);
    }

    QByteArray &out;
    qsizetype used = 0;
};

} // namespace

QByteArray formatResultData(const double *grid, int rows, int columns, const CalcRegion &region,
                            const ResultLimits &limits)
{
    // A typed region may hold any number. The data lines stay within one grid size beyond the
    // grid on every side (where every point is written as the offset), so that the integer
    // conversion is defined and an endless region cannot fill the memory; the header shows the
    // region the data lines cover, so that readers never find fewer lines than it announces.
    const double reach = std::max({rows, columns, 1});
    auto bound = [reach](double v) {
        return std::isnan(v) ? 0.0 : std::clamp(v, -reach, 2 * reach);
    };
    const CalcRegion span{bound(region.x0), bound(region.z0), bound(region.x1), bound(region.z1)};
    const CalcRegion &r = span;
    const long long zFirst = static_cast<long long>(span.z0);
    const long long xFirst = static_cast<long long>(span.x0);
    const double lines = std::max(0.0, std::ceil(span.z1) - double(zFirst))
        * std::max(0.0, std::ceil(span.x1) - double(xFirst));

    QByteArray out;
    {
        // About 20 characters a line; sizing for that avoids repeated copies of a hundred
        // megabytes.
        TextOut t(out, qsizetype(std::min(lines * 20 + 256, 2e9)));
        t.text("#ZRVK-CTImg\n");
        const struct
        {
            const char *label;
            double value;
        } header[] = {{"# Range_X0       : ", r.x0},
                      {"# Range_Y0       : ", r.z0},
                      {"# Range_X1       : ", r.x1 - 1},
                      {"# Range_Y1       : ", r.z1 - 1}};
        for (const auto &h : header) {
            t.text(h.label);
            t.reserveLine();
            t.real(h.value);
            t.ch('\n');
        }
        t.text("# sx,sy, ex,ey   : ");
        t.reserveLine();
        t.real(r.x0);
        t.ch('\t');
        t.real(r.z0);
        t.ch('\t');
        t.real(r.x1 - 1);
        t.ch('\t');
        t.real(r.z1 - 1);
        t.ch('\n');

        for (long long z = zFirst; double(z) < span.z1; ++z) {
            const bool rowInside = z >= 0 && z < rows;
            for (long long x = xFirst; double(x) < span.x1; ++x) {
                const double b = rowInside && x >= 0 && x < columns
                    ? grid[size_t(z) * size_t(columns) + size_t(x)]
                    : 0.0;
                const double v = (b < limits.lower || b > limits.upper ? 0.0 : b) + limits.offset;
                t.reserveLine();
                t.integer(x);
                t.ch('\t');
                t.integer(z);
                t.ch('\t');
                t.real(v);
                t.ch('\n');
            }
        }
    }
    return out;
}

QString resultFileName(const QString &name, const QString &tag, const QString &no,
                       const QString &extension)
{
    if (name.isEmpty())
        return QStringLiteral("%1-%2.%3").arg(tag, no, extension);
    return QStringLiteral("%1-%2-%3.%4").arg(name, tag, no, extension);
}

QString sliceNoText(int slice)
{
    return QString::asprintf("%05d", slice);
}
