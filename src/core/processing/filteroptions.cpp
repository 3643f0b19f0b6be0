/*
 * Turns the padding, window and precision enums into their words and back through one table each,
 * so that printing and parsing always agree and a new entry serves both. The rest gives the
 * window's taper at a frequency, the smallest fast transform length, and the header lines for
 * options that differ from the classic ones.
 */
#include "processing/filteroptions.h"

#include <array>
#include <climits>
#include <cmath>
#include <utility>

namespace {

constexpr double pi = 3.141592653589793;

constexpr std::array<std::pair<FilterPadding, const char *>, 3> paddingWords{{
    {FilterPadding::None, "none"},
    {FilterPadding::Zero, "zero"},
    {FilterPadding::Edge, "edge"},
}};

constexpr std::array<std::pair<FilterWindow, const char *>, 5> windowWords{{
    {FilterWindow::RamLak, "ramlak"},
    {FilterWindow::SheppLogan, "shepp-logan"},
    {FilterWindow::Cosine, "cosine"},
    {FilterWindow::Hamming, "hamming"},
    {FilterWindow::Hann, "hann"},
}};

constexpr std::array<std::pair<Precision, const char *>, 2> precisionWords{{
    {Precision::Double, "double"},
    {Precision::Single, "single"},
}};

// A linear search of the table; a value missing from it gives an empty string.
template<typename Enum, size_t N>
QString wordOf(const std::array<std::pair<Enum, const char *>, N> &words, Enum value)
{
    for (const auto &[v, w] : words)
        if (v == value)
            return QString::fromLatin1(w);
    return {};
}

// The word is compared whole, ignoring case but not blanks, so " zero" finds nothing.
template<typename Enum, size_t N>
std::optional<Enum> valueOf(const std::array<std::pair<Enum, const char *>, N> &words,
                            const QString &word)
{
    for (const auto &[v, w] : words)
        if (word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

} // namespace

QString paddingWord(FilterPadding padding)
{
    return wordOf(paddingWords, padding);
}

QString windowWord(FilterWindow window)
{
    return wordOf(windowWords, window);
}

std::optional<FilterPadding> paddingFromWord(const QString &word)
{
    return valueOf(paddingWords, word);
}

std::optional<FilterWindow> windowFromWord(const QString &word)
{
    return valueOf(windowWords, word);
}

QString precisionWord(Precision precision)
{
    return wordOf(precisionWords, precision);
}

std::optional<Precision> precisionFromWord(const QString &word)
{
    return valueOf(precisionWords, word);
}

double windowFactor(FilterWindow window, double f)
{
    switch (window) {
    case FilterWindow::RamLak:
        return 1;
    // The sinc of pi f / 2: 1 at f = 0, taken directly to avoid 0 / 0, and about 0.637 at f = 1.
    case FilterWindow::SheppLogan: {
        const double x = 0.5 * pi * f;
        return x == 0 ? 1 : std::sin(x) / x;
    }
    case FilterWindow::Cosine:
        return std::cos(0.5 * pi * f);
    case FilterWindow::Hamming:
        return 0.54 + 0.46 * std::cos(pi * f);
    case FilterWindow::Hann:
        return 0.5 + 0.5 * std::cos(pi * f);
    }
    // Reached only for a value outside the named ones, which then acts as RamLak.
    return 1;
}

int fastFftLength(int minimum)
{
    if (minimum < 2)
        return 1;
    // Products 2^a 3^b 5^c: the smallest one not below the minimum.
    long long best = LLONG_MAX;
    // Each 3^b 5^c below the best found so far is doubled up to the minimum. For a minimum of 11:
    // 1 gives 16, 3 gives 12, 9 gives 18 and 5 gives 20, so the result is 12.
    for (long long p5 = 1; p5 < best; p5 *= 5) {
        for (long long p35 = p5; p35 < best; p35 *= 3) {
            long long v = p35;
            while (v < minimum)
                v *= 2;
            best = std::min(best, v);
        }
    }
    // Clamped, since the product search runs in 64 bits.
    return best > INT_MAX ? INT_MAX : int(best);
}

QByteArray qualityHeaderLines(const FilterOptions &filter, int ringRemovalSize, Precision precision)
{
    QByteArray lines;
    if (filter.padding != FilterPadding::None)
        lines += "# Filter_Padding : " + paddingWord(filter.padding).toLatin1() + '\n';
    if (filter.window != FilterWindow::RamLak)
        lines += "# Filter_Window  : " + windowWord(filter.window).toLatin1() + '\n';
    // Sizes below 3 leave removeRings with nothing to do, so they get no line.
    if (ringRemovalSize >= 3)
        lines += "# Ring_Removal   : " + QByteArray::number(ringRemovalSize) + '\n';
    if (precision != Precision::Double)
        lines += "# Precision      : " + precisionWord(precision).toLatin1() + '\n';
    return lines;
}
