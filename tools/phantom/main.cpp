// zorvik-phantom: writes a CT-XAFS demo series of an analytic phantom in the KWZ layout, with its
// I0 images, a dark image and a configuration that presets the workbench for it; or, with
// --format hdf5, one NXtomo file per energy holding projections, flats and darks.
#include "ctseries.h"
#include "h5writers.h"
#include "imagewriters.h"
#include "support/parallelfor.h"
#include "xanesphantom.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// hardware_concurrency may report 0 when it cannot tell; the floor keeps parallelFor at one thread
// or more.
const int hardwareThreads = std::max(1, int(std::thread::hardware_concurrency()));

// "7112eV", or "7112_5eV" for a fractional energy.
QString energyTag(double ev)
{
    // Ten significant digits in %g style, so 7112 prints with no decimal point and 7112.5 prints
    // as 7112.5 before its dot is replaced.
    QString value = QString::number(ev, 'g', 10);
    value.replace(u'.', u'_');
    return value + QStringLiteral("eV");
}

QList<double> parseEnergies(const QString &text)
{
    QList<double> energies;
    // Empty parts, unparsable parts and values not above 0 are dropped, so "7112,,abc,-1, 7120"
    // gives 7112 and 7120. A list with no usable part ends empty, which main rejects.
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double e = part.trimmed().toDouble(&ok);
        if (ok && e > 0)
            energies << e;
    }
    return energies;
}

// Writes the workbench configuration for the ITEX layout. The I0 and sample images it loads first
// belong to the first energy in the list, so energies must not be empty.
bool writeConfig(const QString &path, const QString &out, const CtScan &scan,
                 const QList<double> &energies, bool xanes)
{
    // QSaveFile writes to a temporary file and replaces path only at commit, so a failed write
    // leaves any older file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QString first = energyTag(energies.first());
    QTextStream s(&file);
    s << "# Zorvik demo: a CT-XAFS series of an analytic phantom, " << energies.size()
      << " energies around 7112 eV\n"
      << "DataRoot \"" << out << "\"\n"
      << "ct_rot_ax_is_v 1\n"
      << "ct_cor " << scan.cor << "\n"
      << "ct_proc_slice " << scan.height / 2 << "\n"
      << "ct_angle_origin " << scan.originDeg << "\n"
      << "ct_dataset_range " << scan.rangeDeg << "\n"
      << "ct_slice_from 0\n"
      << "ct_slice_to " << scan.height - 1 << "\n"
      << "ct_slice_step 1\n"
      << "i0_load \"" << out << "/i0/i0-" << first << "-0000.img\"\n"
      << "bg_load \"" << out << "/dark/dark-0000.img\"\n"
      << "auto_save_data_path \"" << out << "/results/data\"\n"
      << "auto_save_image_path \"" << out << "/results/images\"\n"
      << "seq_exec_file_pattern \"*.img\"\n"
      << "seq_exec_select_i0 \"" << out << "/i0\" \"*.img\"\n"
      << "seq_exec_dir \"" << out << "/data\"\n"
      << "images_load \"" << out << "/data\" \"sample-" << first << "-*.img\"\n";
    // Only the XANES series adds TIFF saving and the map settings, with the slice in the middle of
    // the rows and the reference files that main writes into references/.
    if (xanes) {
        // The maps of the slices that "Seq. Calc." saves as float TIFFs, sorted by energy.
        s << "auto_save_tiff 1\n"
          << "auto_save_tiff_path \"" << out << "/results/tiff\"\n"
          << "auto_save_in_sub_folders_of_energy 1\n"
          << "auto_save_in_sub_folders_of_slice 0\n"
          << "xanes_files \"" << out << "/results/tiff\" \"*.tif\"\n"
          << "xanes_slice " << scan.height / 2 << "\n"
          << "xanes_edge 7112\n"
          << "xanes_reference reduced \"" << out << "/references/reduced.txt\"\n"
          << "xanes_reference oxidised \"" << out << "/references/oxidised.txt\"\n"
          << "xanes_save_path \"" << out << "/results/xanes\"\n";
    }
    return file.commit();
}

// The NXtomo form of the series: one file per energy, its flat and dark frames inside, and a
// configuration that loads the first (the I0 and background images are the means of its
// flats and darks).
bool writeHdf5Series(const QString &out, const CtScan &scan, const Phantom &phantom,
                     const QList<double> &energies)
{
    H5ScanFrames frames;
    frames.width = scan.width;
    frames.height = scan.height;
    // Widens counts to double, the sample type the HDF5 writer takes.
    auto asDoubles = [](const std::vector<std::uint32_t> &c) {
        return std::vector<double>(c.begin(), c.end());
    };
    // Every file gets two identical flat frames and one dark frame.
    frames.flats = {asDoubles(flatCounts(scan)), asDoubles(flatCounts(scan))};
    frames.darks = {asDoubles(darkCounts(scan))};
    // Angles start at the origin and step by range / projections, leaving out the end: 180
    // projections over 180 degrees give 0, 1, ..., 179.
    for (int k = 0; k < scan.projections; ++k)
        frames.anglesDeg.push_back(scan.originDeg + k * scan.rangeDeg / scan.projections);
    H5ScanOptions options;
    options.gzip = 1;
    for (double energy : energies) {
        const std::vector<double> factors = xafsFactors(energy);
        // frames is reused: flats, darks and angles stay, and only the projections are replaced
        // for each energy.
        frames.projections.assign(size_t(scan.projections), {});
        // Each k writes only its own element, which was sized before the loop, so the threads need
        // no lock.
        parallelFor(scan.projections, hardwareThreads, [&](int k) {
            frames.projections[size_t(k)] = asDoubles(projectionCounts(phantom, scan, k, factors));
        });
        const QString file = out + QStringLiteral("/data/sample-%1.nxs").arg(energyTag(energy));
        // Stops at the first file that fails; files already written stay on disk.
        if (!writeH5Scan(file, frames, options))
            return false;
    }
    // Written only after every energy's file; it loads the first energy's file.
    QSaveFile cfg(out + QStringLiteral("/zorvik.cfg"));
    if (!cfg.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream s(&cfg);
    s << "# Zorvik demo: a CT-XAFS series of an analytic phantom as NXtomo files, "
      << energies.size() << " energies around 7112 eV\n"
      << "DataRoot \"" << out << "\"\n"
      << "ct_rot_ax_is_v 1\n"
      << "ct_cor " << scan.cor << "\n"
      << "ct_proc_slice " << scan.height / 2 << "\n"
      << "ct_slice_from 0\n"
      << "ct_slice_to " << scan.height - 1 << "\n"
      << "ct_slice_step 1\n"
      << "auto_save_data_path \"" << out << "/results/data\"\n"
      << "auto_save_image_path \"" << out << "/results/images\"\n"
      << "images_load \"" << out << "/data\" \"sample-" << energyTag(energies.first())
      << ".nxs\"\n";
    return cfg.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a CT-XAFS demo series of an analytic phantom for Zorvik."));
    parser.addHelpOption();
    const QCommandLineOption outOpt({"o", "out"}, "Output directory.", "dir", "demo");
    const QCommandLineOption widthOpt("width", "Detector pixels per line.", "n", "256");
    const QCommandLineOption heightOpt("height", "Detector lines (slices).", "n", "32");
    const QCommandLineOption projOpt("projections", "Projections per energy.", "n", "180");
    const QCommandLineOption rangeOpt("range", "Angular range in degrees.", "deg", "180");
    const QCommandLineOption corOpt("cor",
                                    "Centre of rotation (default: 0.5 px right of the "
                                    "middle plus 1.75).",
                                    "px");
    const QCommandLineOption energiesOpt("energies", "Comma-separated energies in eV.", "list",
                                         "7090,7105,7110,7112,7114,7120,7150");
    const QCommandLineOption xanesOpt(
        "xanes",
        "A series for XANES maps: two chemical states with known spectra in a matrix, a sample "
        "that drifts from energy to energy, 24 energies from 7062 to 7192 eV (unless --energies "
        "is given) and the two reference spectra in references/.");
    const QCommandLineOption formatOpt("format",
                                       "itex: ITEX files in the KWZ layout; hdf5: one NXtomo "
                                       "file per energy.",
                                       "name", "itex");
    parser.addOptions(
        {outOpt, widthOpt, heightOpt, projOpt, rangeOpt, corOpt, energiesOpt, xanesOpt, formatOpt});
    parser.process(app);

    CtScan scan;
    // toInt gives 0 for unparsable text, and the size checks below then reject it.
    scan.width = parser.value(widthOpt).toInt();
    scan.height = parser.value(heightOpt).toInt();
    scan.projections = parser.value(projOpt).toInt();
    scan.rangeDeg = parser.value(rangeOpt).toDouble();
    // The default centre for width 256 is 255 / 2 + 1.75 = 129.25.
    scan.cor =
        parser.isSet(corOpt) ? parser.value(corOpt).toDouble() : (scan.width - 1) / 2.0 + 1.75;
    const bool xanes = parser.isSet(xanesOpt);
    QList<double> energies = parseEnergies(parser.value(energiesOpt));
    // Energies given on the command line win over the 24 XANES energies. Without --xanes, the
    // option's default list applies.
    if (xanes && !parser.isSet(energiesOpt)) {
        energies.clear();
        for (double e : xanesEnergies(24))
            energies << e;
    }
    // The centre must lie strictly between 2 and width - 3 (between 2 and 253 for width 256),
    // which keeps the phantom radius below above 1.8. !(x > 0) rejects NaN as well as zero and
    // negatives.
    if (scan.width < 8 || scan.height < 1 || scan.projections < 1 || !(scan.rangeDeg > 0)
        || energies.isEmpty() || !(scan.cor > 2 && scan.cor < scan.width - 3)) {
        std::fputs("zorvik-phantom: unusable sizes, range, centre or energies\n", stderr);
        return 2;
    }

    // Lower-cased, so HDF5 and Itex are accepted too.
    const QString format = parser.value(formatOpt).toLower();
    if (format != u"itex" && format != u"hdf5") {
        std::fputs("zorvik-phantom: --format is itex or hdf5\n", stderr);
        return 2;
    }
    // Made absolute, so the paths written into the configuration do not depend on where the
    // workbench starts.
    const QString out = QDir(parser.value(outOpt)).absolutePath();
    // The HDF5 form keeps flats and darks inside its files, so it needs only data/.
    QStringList subs = format == u"hdf5"
        ? QStringList{QStringLiteral("data")}
        : QStringList{QStringLiteral("data"), QStringLiteral("i0"), QStringLiteral("dark")};
    if (xanes)
        subs << QStringLiteral("references");
    for (const QString &sub : subs) {
        if (!QDir().mkpath(out + u'/' + sub)) {
            std::fprintf(stderr, "zorvik-phantom: cannot create %s\n", qPrintable(out));
            return 1;
        }
    }

    // The same rule xafsPhantom uses for its own radius: width 256 and cor 129.25 give 0.9 x
    // min(129.25, 125.75) = 113.175.
    const double radius = 0.9 * std::min(scan.cor, scan.width - 1 - scan.cor);
    const Phantom phantom = xanes ? xanesPhantom(radius) : xafsPhantom(scan);
    if (xanes && format == u"hdf5") {
        std::fputs("zorvik-phantom: --xanes writes ITEX files only\n", stderr);
        return 2;
    }
    if (format == u"hdf5") {
        if (!writeHdf5Series(out, scan, phantom, energies)) {
            std::fprintf(stderr, "zorvik-phantom: writing into %s failed\n", qPrintable(out));
            return 1;
        }
        std::printf("zorvik-phantom: %d NXtomo files of %d projections of %d x %d pixels in %s\n",
                    int(energies.size()), scan.projections, scan.width, scan.height,
                    qPrintable(out));
        return 0;
    }
    // The ITEX path writes one dark image, then an I0 image and all projections for each energy,
    // then the reference spectra and the configuration.
    bool ok = writeItex16(out + QStringLiteral("/dark/dark-0000.img"), scan.width, scan.height,
                          darkCounts(scan));
    for (double energy : energies) {
        const QString tag = energyTag(energy);
        ok = ok
            && writeItex16(out + QStringLiteral("/i0/i0-%1-0000.img").arg(tag), scan.width,
                           scan.height, flatCounts(scan));
        // XANES factors follow the two mixed states; all other series use xafsFactors.
        const std::vector<double> factors = xanes ? xanesFactors(energy) : xafsFactors(energy);
        // The XANES sample drifts from energy to energy, as samples do while the
        // monochromator moves.
        const Phantom sample =
            xanes ? drifted(phantom, xanesDrift(int(energies.indexOf(energy)))) : phantom;
        // char rather than bool: vector<bool> packs its elements into bits, so threads setting
        // neighbouring flags would write the same byte.
        std::vector<char> written(size_t(scan.projections), 0);
        parallelFor(scan.projections, hardwareThreads, [&](int k) {
            written[size_t(k)] =
                writeItex16(out
                                + QStringLiteral("/data/sample-%1-%2.img")
                                      .arg(tag)
                                      .arg(k, 4, 10, QLatin1Char('0')),
                            scan.width, scan.height, projectionCounts(sample, scan, k, factors));
        });
        // Any projection that failed leaves its flag at 0, which turns ok false.
        ok = ok && std::find(written.begin(), written.end(), 0) == written.end();
    }
    if (xanes) {
        ok = ok
            && writeSpeciesFile(out + QStringLiteral("/references/reduced.txt"), reducedSpecies())
            && writeSpeciesFile(out + QStringLiteral("/references/oxidised.txt"),
                                oxidisedSpecies());
    }
    // The configuration is written last, and only when all the data were written.
    ok = ok && writeConfig(out + QStringLiteral("/zorvik.cfg"), out, scan, energies, xanes);
    if (!ok) {
        std::fprintf(stderr, "zorvik-phantom: writing into %s failed\n", qPrintable(out));
        return 1;
    }
    std::printf("zorvik-phantom: %d energies x %d projections of %d x %d pixels in %s\n",
                int(energies.size()), scan.projections, scan.width, scan.height, qPrintable(out));
    return 0;
}
