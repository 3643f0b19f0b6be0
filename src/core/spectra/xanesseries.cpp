/*
 * Finds the reconstructed slices of a series on disk and reads them. energyOfPath and
 * sliceNumberOf pull the energy and the slice number out of a path; findSeriesSlices walks the
 * folder tree and keeps one file per slice and energy; readSliceValues turns a chosen file into a
 * row-major float array. The energy and slice lookups share lastEnergyPart, so the part that names
 * the energy is never read as the slice number. Nothing is kept between calls.
 */
#include "spectra/xanesseries.h"

#include "io/engtag.h"
#include "io/imgdatatiff.h"
#include "volume/slicedata.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// The energy the last '-'-separated part of `name` that is an energy tag names, and that part's
// index; NaN and -1 without one.
std::pair<double, qsizetype> lastEnergyPart(const QStringList &parts)
{
    // Scanning from the end means that of two energy tags in one name the later one wins, and its
    // index is the one sliceNumberOf removes.
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        if (isEnergyTag(parts.at(i)))
            return {engOf(parts.at(i)), i};
    }
    return {std::numeric_limits<double>::quiet_NaN(), -1};
}

QStringList partsOfName(const QString &fileName)
{
    // completeBaseName drops only the last suffix, so "s-7112.5eV-00016.tif" keeps "7112.5eV"
    // whole as one part.
    return QFileInfo(fileName).completeBaseName().split(u'-');
}

bool isTiffName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix is case-folded, so "A.TIF" counts as a TIFF.
    return suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
}

bool isDataName(const QString &path)
{
    return QFileInfo(path).suffix().toLower() == QLatin1String("dat");
}

} // namespace

double energyOfPath(const QString &path)
{
    const QFileInfo info(path);
    const double inName = lastEnergyPart(partsOfName(info.fileName())).first;
    // The file name is asked first; only when it names no energy are the folders searched,
    // innermost first, so ".../7112eV/00016/s-00016.tif" gives 7112 from the folder two levels up.
    if (std::isfinite(inName))
        return inName;
    // Results saved in sub-folders of energy: .../7112eV/00016/s-00016.tif.
    QStringList folders = QDir::fromNativeSeparators(info.path()).split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = folders.size() - 1; i >= 0; --i) {
        const double e = lastEnergyPart(folders.at(i).split(u'-')).first;
        if (std::isfinite(e))
            return e;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

int sliceNumberOf(const QString &fileName)
{
    QStringList parts = partsOfName(QFileInfo(fileName).fileName());
    const qsizetype energyPart = lastEnergyPart(parts).second;
    // Without this, "s-00016-7112eV" would yield 7112: the trailing "eV" is skipped and the tag's
    // digits taken; removing the part leaves "s-00016" and so 16.
    if (energyPart >= 0)
        parts.removeAt(energyPart);
    const QString rest = parts.join(u'-');
    qsizetype end = rest.size();
    // Trailing non-digits are skipped first, so "s-00016a" still gives 16; then the digits before
    // them are taken back to the first non-digit.
    while (end > 0 && !rest.at(end - 1).isDigit())
        --end;
    qsizetype begin = end;
    while (begin > 0 && rest.at(begin - 1).isDigit())
        --begin;
    if (begin == end)
        return -1;
    bool ok = false;
    // Leading zeros parse away ("00016" gives 16); a run too long for int fails toInt and gives
    // -1, like a name without digits.
    const int number = rest.mid(begin, end - begin).toInt(&ok);
    return ok ? number : -1;
}

std::vector<SeriesSliceFile> findSeriesSlices(const QString &dir, const QString &pattern,
                                              int *skipped)
{
    QStringList paths;
    // An empty pattern is widened to "*", so every file is visited.
    QDirIterator it(dir, {pattern.isEmpty() ? QStringLiteral("*") : pattern}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    // Sorted, so that of copies in several sub-folders always the same one is taken.
    std::sort(paths.begin(), paths.end());

    // Counts files dropped for their kind, energy or slice; the "xanes-" maps skipped below are
    // not counted.
    int left = 0;
    // By slice, then energy; a TIFF replaces a data file of its slice and energy.
    std::map<std::pair<int, double>, SeriesSliceFile> chosen;
    for (const QString &path : paths) {
        // The maps themselves, saved beside the series, are no slices of it.
        if (QFileInfo(path).fileName().startsWith(QLatin1String("xanes-")))
            continue;
        const bool tiff = isTiffName(path);
        // 7112eV and 7.112keV are one energy, whatever the rounding of the product.
        const double energy = std::round(energyOfPath(path) * 1e6) / 1e6;
        const int slice = sliceNumberOf(path);
        if ((!tiff && !isDataName(path)) || !std::isfinite(energy) || slice < 0) {
            ++left;
            continue;
        }
        const auto key = std::pair(slice, energy);
        const auto found = chosen.find(key);
        // Paths come sorted, so the first file of a kind keeps the key; a later one replaces it
        // only when it is a TIFF and the kept one is a data file.
        if (found == chosen.end() || (tiff && !found->second.tiff))
            chosen[key] = SeriesSliceFile{energy, slice, path, tiff};
    }
    if (skipped)
        *skipped = left;
    std::vector<SeriesSliceFile> files;
    files.reserve(chosen.size());
    // std::map iterates its keys in ascending order, which gives the slice-then-energy order of
    // the result.
    for (const auto &[key, file] : chosen)
        files.push_back(file);
    return files;
}

bool readSliceValues(const SeriesSliceFile &file, double dataOffset, SliceValues *out,
                     QString *error)
{
    // Cleared first, so a failed read leaves an empty 0×0 slice rather than stale values.
    out->width = out->height = 0;
    out->values.clear();
    if (file.tiff) {
        ImgDataTiff tiff;
        tiff.filePath = file.path;
        if (!tiff.load()) {
            *error = QStringLiteral("%1 is no TIFF image").arg(file.path);
            return false;
        }
        out->width = tiff.width;
        out->height = tiff.height;
        // The size_t product keeps width times height from overflowing int.
        out->values.resize(size_t(tiff.width) * size_t(tiff.height));
        std::vector<double> row(size_t(tiff.width));
        for (int y = 0; y < tiff.height; ++y) {
            // Each row is read as doubles and narrowed to float by the copy.
            tiff.row(y, row.data());
            std::copy(row.cbegin(), row.cend(), out->values.begin() + size_t(y) * tiff.width);
        }
        return true;
    }
    SliceData slice;
    if (!readResultDataSlice(file.path, slice)) {
        *error = QStringLiteral("%1 is no result data file").arg(file.path);
        return false;
    }
    out->width = slice.width;
    out->height = slice.height;
    out->values.resize(size_t(slice.width) * size_t(slice.height));
    for (int y = 0; y < slice.height; ++y) {
        for (int x = 0; x < slice.width; ++x)
            out->values[size_t(y) * slice.width + x] = float(slice.value(x, y) - dataOffset);
    }
    return true;
}
