// zorvik-phantom: writes a CT-XAFS demo series of an analytic phantom in the KWZ layout, with its
// I0 images, a dark image and a configuration that presets the workbench for it.
#include "ctseries.h"
#include "imagewriters.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <QtConcurrent/QtConcurrent>

#include <cstdio>
#include <numeric>

namespace {

// "7112eV", or "7112_5eV" for a fractional energy.
QString energyTag(double ev)
{
    QString value = QString::number(ev, 'g', 10);
    value.replace(u'.', u'_');
    return value + QStringLiteral("eV");
}

QList<double> parseEnergies(const QString &text)
{
    QList<double> energies;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double e = part.trimmed().toDouble(&ok);
        if (ok && e > 0)
            energies << e;
    }
    return energies;
}

bool writeConfig(const QString &path, const QString &out, const CtScan &scan,
                 const QList<double> &energies)
{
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
    return file.commit();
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
    parser.addOptions({outOpt, widthOpt, heightOpt, projOpt, rangeOpt, corOpt, energiesOpt});
    parser.process(app);

    CtScan scan;
    scan.width = parser.value(widthOpt).toInt();
    scan.height = parser.value(heightOpt).toInt();
    scan.projections = parser.value(projOpt).toInt();
    scan.rangeDeg = parser.value(rangeOpt).toDouble();
    scan.cor =
        parser.isSet(corOpt) ? parser.value(corOpt).toDouble() : (scan.width - 1) / 2.0 + 1.75;
    const QList<double> energies = parseEnergies(parser.value(energiesOpt));
    if (scan.width < 8 || scan.height < 1 || scan.projections < 1 || !(scan.rangeDeg > 0)
        || energies.isEmpty() || !(scan.cor > 2 && scan.cor < scan.width - 3)) {
        std::fputs("zorvik-phantom: unusable sizes, range, centre or energies\n", stderr);
        return 2;
    }

    const QString out = QDir(parser.value(outOpt)).absolutePath();
    for (const char *sub : {"data", "i0", "dark"}) {
        if (!QDir().mkpath(out + u'/' + QLatin1String(sub))) {
            std::fprintf(stderr, "zorvik-phantom: cannot create %s\n", qPrintable(out));
            return 1;
        }
    }

    const Phantom phantom = xafsPhantom(scan);
    bool ok = writeItex16(out + QStringLiteral("/dark/dark-0000.img"), scan.width, scan.height,
                          darkCounts(scan));
    for (double energy : energies) {
        const QString tag = energyTag(energy);
        ok = ok
            && writeItex16(out + QStringLiteral("/i0/i0-%1-0000.img").arg(tag), scan.width,
                           scan.height, flatCounts(scan));
        const std::vector<double> factors = xafsFactors(energy);
        QList<int> indices(scan.projections);
        std::iota(indices.begin(), indices.end(), 0);
        const QList<bool> written = QtConcurrent::blockingMapped(indices, [&](int k) {
            return writeItex16(out
                                   + QStringLiteral("/data/sample-%1-%2.img")
                                         .arg(tag)
                                         .arg(k, 4, 10, QLatin1Char('0')),
                               scan.width, scan.height,
                               projectionCounts(phantom, scan, k, factors));
        });
        ok = ok && !written.contains(false);
    }
    ok = ok && writeConfig(out + QStringLiteral("/zorvik.cfg"), out, scan, energies);
    if (!ok) {
        std::fprintf(stderr, "zorvik-phantom: writing into %s failed\n", qPrintable(out));
        return 1;
    }
    std::printf("zorvik-phantom: %d energies x %d projections of %d x %d pixels in %s\n",
                int(energies.size()), scan.projections, scan.width, scan.height, qPrintable(out));
    return 0;
}
