#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a sinogram row is extended with before filtering: nothing (the classic circular
// filter over the row's own length), zeros, or its end values, to a fast transform length of
// at least twice the row.
enum class FilterPadding { None, Zero, Edge };

// The window that tapers the ramp towards the highest frequency, trading sharpness for noise.
enum class FilterWindow { RamLak, SheppLogan, Cosine, Hamming, Hann };

// The floating-point type of the reconstruction: double (the classic, every slice equal to the
// reference to the last bit) or single (filtered rows, tables and slab sums in floats: about
// twice as fast, within 1e-5 of a slice's value range).
enum class Precision { Double, Single };

struct FilterOptions
{
    FilterPadding padding = FilterPadding::None;
    FilterWindow window = FilterWindow::RamLak;

    bool isClassic() const { return padding == FilterPadding::None && window == FilterWindow::RamLak; }
    friend bool operator==(const FilterOptions &, const FilterOptions &) = default;
};

// The words of the batch commands and result-file headers: "none", "zero", "edge"; "ramlak",
// "shepp-logan", "cosine", "hamming", "hann". Parsing takes them in any case, without blanks
// around them; anything else gives nothing.
QString paddingWord(FilterPadding padding);
QString windowWord(FilterWindow window);
std::optional<FilterPadding> paddingFromWord(const QString &word);
std::optional<FilterWindow> windowFromWord(const QString &word);
// "double", "single", likewise.
QString precisionWord(Precision precision);
std::optional<Precision> precisionFromWord(const QString &word);

// The factor of the window at frequency f, in units of the highest frequency (0 .. 1).
double windowFactor(FilterWindow window, double f);

// The smallest length of at least `minimum` whose only prime factors are 2, 3 and 5, the
// lengths FFTW transforms fastest (1 for a minimum below 2).
int fastFftLength(int minimum);

// The header lines a result file gets for the quality options that are not the classic ones,
// each "# KEY : value\n" like the file's other header lines; empty for the classic settings,
// so such files stay as they always were.
QByteArray qualityHeaderLines(const FilterOptions &filter, int ringRemovalSize,
                              Precision precision = Precision::Double);
