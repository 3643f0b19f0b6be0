#include "io/resultfile.h"

#include <QSaveFile>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

// "000" .. "999", three characters each.
constexpr std::array<char, 3000> threeDigits = [] {
    std::array<char, 3000> t{};
    for (int i = 0; i < 1000; ++i) {
        t[3 * i] = char('0' + i / 100);
        t[3 * i + 1] = char('0' + i / 10 % 10);
        t[3 * i + 2] = char('0' + i % 10);
    }
    return t;
}();

// Decimal integer at p, without the generic length search of to_chars for the common short ones.
char *writeInteger(char *p, long long v)
{
    if (v <= -1'000'000 || v >= 1'000'000)
        return std::to_chars(p, p + 24, v).ptr;
    if (v < 0) {
        *p++ = '-';
        v = -v;
    }
    const auto u = unsigned(v);
    if (u >= 1000) {
        const unsigned high = u / 1000;
        const int n = high >= 100 ? 3 : high >= 10 ? 2 : 1;
        std::memcpy(p, &threeDigits[3 * high + 3 - n], 3);
        p += n;
        std::memcpy(p, &threeDigits[3 * (u % 1000)], 3);
        return p + 3;
    }
    const int n = u >= 100 ? 3 : u >= 10 ? 2 : 1;
    std::memcpy(p, &threeDigits[3 * u + 3 - n], 3);
    return p + n;
}

// printf "%g" of a finite nonzero v with |v| = a, when its 6 significant digits can be had from
// one multiplication by an exact power of ten and it prints without an exponent; nullptr
// otherwise, and for values too near a rounding tie, which need the exact binary value.
char *writeFixedReal(char *p, double v, double a)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4,  1e5,
                                        1e6, 1e7, 1e8, 1e9, 1e10, 1e11};
    // floor(log10(a)) within one, from the binary exponent (1233 / 4096 is just below log10 2).
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int binaryExponent = int(bits >> 52) - 1023;
    int k = 5 - ((binaryExponent * 1233) >> 12); // a * 10^k should lie in [1e5, 1e6)
    if (k < 0 || k > 11)
        return nullptr;
    double s = a * powers[k];
    if (s >= 1e6 && k > 0)
        s = a * powers[--k];
    else if (s < 1e5 && k < 11)
        s = a * powers[++k];
    if (!(s >= 1e5 && s < 1e6))
        return nullptr;
    // s carries one rounding, below 2^-33 here, which keeps the order: a fraction this far from
    // one half is on the same side of it as that of the exact product.
    const auto whole = unsigned(s);
    const double fraction = s - whole;
    if (std::fabs(fraction - 0.5) < 0x1p-30)
        return nullptr;
    unsigned digits = whole + (fraction > 0.5);
    int exponent = 5 - k; // of the first significant digit
    if (digits == 1'000'000) {
        digits = 100'000;
        ++exponent;
    }
    if (exponent < -4 || exponent > 5)
        return nullptr;

    // Fixed-size copies with room behind them, cut to length afterwards, spare the branches and
    // loops of exact-length ones.
    char d[16] = {};
    std::memcpy(d, &threeDigits[3 * (digits / 1000)], 3);
    std::memcpy(d + 3, &threeDigits[3 * (digits % 1000)], 3);
    int last = 5; // the last digit that is not a trailing zero
    while (d[last] == '0')
        --last;
    if (v < 0)
        *p++ = '-';
    if (exponent >= 0) {
        std::memcpy(p, d, 8);
        if (last <= exponent)
            return p + exponent + 1;
        p[exponent + 1] = '.';
        std::memcpy(p + exponent + 2, d + exponent + 1, 8);
        return p + last + 2;
    }
    std::memcpy(p, "0.000000", 8);
    std::memcpy(p + 1 - exponent, d, 8);
    return p + 2 - exponent + last;
}

// Appends printf-"%g"-formatted reals and decimal integers without locale or stream overhead:
// a full region is millions of lines. Characters go straight into the buffer, which grows
// geometrically and is cut to its used length at the end.
class TextOut
{
public:
    explicit TextOut(QByteArray &out, qsizetype expected) : out(out)
    {
        resize(std::max<qsizetype>(expected, 256));
    }
    ~TextOut() { out.truncate(pos - begin); }

    // Room for one more line of the longest kind.
    void reserveLine()
    {
        constexpr qsizetype longestLine = 96;
        if (end - pos < longestLine)
            resize(out.size() * 2);
    }

    void text(const char *s)
    {
        const size_t n = std::strlen(s);
        reserve(qsizetype(n));
        std::memcpy(pos, s, n);
        pos += n;
    }

    void ch(char c) { *pos++ = c; }

    void integer(long long v) { pos = writeInteger(pos, v); }

    // n characters from s, which has at least 16 readable.
    void shortText(const char *s, qsizetype n)
    {
        std::memcpy(pos, s, 16);
        pos += n;
    }

    // printf "%.*g" with `digits` significant digits (1 to 17).
    void real(double v, int digits)
    {
        if (digits == 6) {
            real(v);
            return;
        }
        if (!std::isfinite(v)) {
            special(v);
            return;
        }
        pos = std::to_chars(pos, pos + 32, v, std::chars_format::general, digits).ptr;
    }

    void real(double v)
    {
        const double a = std::fabs(v);
        if (a >= 1e-4 && a < 1e6) {
            if (char *p = writeFixedReal(pos, v, a)) {
                pos = p;
                return;
            }
        } else if (a == 0) {
            if (std::signbit(v))
                *pos++ = '-';
            *pos++ = '0';
            return;
        }
        // to_chars with general format and precision 6 is printf "%.6g"; it has no words for
        // infinities and NaN, which printf spells like this.
        if (!std::isfinite(v)) {
            special(v);
            return;
        }
        pos = std::to_chars(pos, pos + 32, v, std::chars_format::general, 6).ptr;
    }

    // An infinity or NaN as printf spells it.
    void special(double v)
    {
        text(std::isnan(v) ? (std::signbit(v) ? "-nan" : "nan") : (v < 0 ? "-inf" : "inf"));
    }

private:
    void reserve(qsizetype n)
    {
        while (end - pos < n + 64)
            resize(out.size() * 2);
    }

    // The writing works through plain pointers: QByteArray::data() checks for sharing each time.
    void resize(qsizetype size)
    {
        const qsizetype used = pos - begin;
        out.resize(size);
        begin = out.data();
        pos = begin + used;
        end = begin + out.size();
        preferLargePages(begin + used, end);
    }

    // A full region is some 70 MB written once: with 4 kB pages the page faults on first touch
    // cost as much as the formatting.
    static void preferLargePages(char *from, char *to)
    {
#ifdef Q_OS_LINUX
        constexpr std::uintptr_t large = std::uintptr_t(2) << 20;
        const std::uintptr_t first = (std::uintptr_t(from) + large - 1) & ~(large - 1);
        const std::uintptr_t last = std::uintptr_t(to) & ~(large - 1);
        if (first < last)
            madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
        Q_UNUSED(from);
        Q_UNUSED(to);
#endif
    }

    QByteArray &out;
    char *begin = nullptr;
    char *pos = nullptr;
    char *end = nullptr;
};

} // namespace

ResultSpan resultSpan(const CalcRegion &region, int rows, int columns)
{
    const double reach = std::max({rows, columns, 1});
    auto bound = [reach](double v) {
        return std::isnan(v) ? 0.0 : std::clamp(v, -reach, 2 * reach);
    };
    ResultSpan s;
    s.region = {bound(region.x0), bound(region.z0), bound(region.x1), bound(region.z1)};
    s.x0 = static_cast<long long>(s.region.x0);
    s.z0 = static_cast<long long>(s.region.z0);
    // The whole numbers from the first one to below the end.
    s.width = std::max(0LL, static_cast<long long>(std::ceil(s.region.x1)) - s.x0);
    s.height = std::max(0LL, static_cast<long long>(std::ceil(s.region.z1)) - s.z0);
    return s;
}

QByteArray formatResultData(const double *grid, int rows, int columns, const CalcRegion &region,
                            const ResultLimits &limits, const QByteArray &extraHeader)
{
    // The data lines stay within one grid size beyond the grid on every side (where every point
    // is written as the offset); the header shows the region the data lines cover, so that
    // readers never find fewer lines than it announces.
    const ResultSpan span = resultSpan(region, rows, columns);
    const CalcRegion &r = span.region;
    const long long zFirst = span.z0;
    const long long xFirst = span.x0;
    const double lines = double(span.height) * double(span.width);
    const int digits = std::clamp(limits.digits, 1, 17);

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
        t.text(extraHeader.constData());

        for (long long z = zFirst; z < zFirst + span.height; ++z) {
            const bool rowInside = z >= 0 && z < rows;
            // "\tz\t" is the same along the row.
            char middle[48] = {'\t'};
            char *middleEnd = writeInteger(middle + 1, z);
            *middleEnd++ = '\t';
            const qsizetype middleLength = middleEnd - middle;
            for (long long x = xFirst; x < xFirst + span.width; ++x) {
                const double b = rowInside && x >= 0 && x < columns
                    ? grid[size_t(z) * size_t(columns) + size_t(x)]
                    : 0.0;
                const double v = (b < limits.lower || b > limits.upper ? 0.0 : b) + limits.offset;
                t.reserveLine();
                t.integer(x);
                t.shortText(middle, middleLength);
                t.real(v, digits);
                t.ch('\n');
            }
        }
    }
    return out;
}

QByteArray centreHeaderLine(double cor)
{
    return "# Rot_Centre     : " + QByteArray::number(cor, 'g', 6) + '\n';
}

bool writeResultFile(const QString &target, const std::function<bool(QIODevice &)> &write)
{
    // Uncommitted, the temporary file is removed when `file` goes.
    QSaveFile file(target);
    return file.open(QIODevice::WriteOnly) && write(file) && file.commit();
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
