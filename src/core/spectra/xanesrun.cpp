#include "spectra/xanesrun.h"

#include "io/resultfile.h"
#include "io/resulttiff.h"
#include "spectra/xanesseries.h"

#include <QDebug>
#include <QDir>
#include <QIODevice>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <thread>

namespace {

int threadCount(int asked)
{
    return asked > 0 ? asked : std::max(1, int(std::thread::hardware_concurrency()));
}

// Calls work(i) for i = 0 .. count - 1 on `threads` threads.
void forEachIndex(int count, int threads, const std::function<void(int)> &work)
{
    std::atomic<int> next{0};
    auto run = [&] {
        for (int i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < std::min(threads, count); ++t)
        helpers.emplace_back(run);
    run();
    for (std::thread &t : helpers)
        t.join();
}

// The files of one slice, one per energy, by increasing energy.
std::vector<SeriesSliceFile> filesOfSlice(const std::vector<SeriesSliceFile> &all, int slice)
{
    std::vector<SeriesSliceFile> files;
    for (const SeriesSliceFile &f : all) {
        if (f.slice == slice)
            files.push_back(f);
    }
    return files; // ordered by energy within the slice already
}

// The index of the energy the registration refers to: the one nearest `wanted`, or the highest.
size_t referenceIndex(const std::vector<double> &energies, double wanted)
{
    if (!(wanted > 0))
        return energies.size() - 1;
    size_t best = 0;
    for (size_t i = 1; i < energies.size(); ++i) {
        if (std::abs(energies[i] - wanted) < std::abs(energies[best] - wanted))
            best = i;
    }
    return best;
}

// The shift a table gives for an energy (within a thousandth of an eV).
const EnergyShift *shiftOf(const std::vector<EnergyShift> &table, double energy)
{
    for (const EnergyShift &s : table) {
        if (std::abs(s.energy - energy) < 1e-3)
            return &s;
    }
    return nullptr;
}

QString energyText(double e)
{
    return QString::number(e, 'g', 10);
}

// Reads every energy's slice `slice` into `images`; all of one size.
bool readSlices(const std::vector<SeriesSliceFile> &files, double dataOffset, int threads,
                std::vector<std::vector<float>> &images, int &width, int &height, QString &error)
{
    std::vector<SliceValues> read(files.size());
    std::vector<QString> errors(files.size());
    forEachIndex(int(files.size()), threads, [&](int i) {
        readSliceValues(files[size_t(i)], dataOffset, &read[size_t(i)], &errors[size_t(i)]);
    });
    for (size_t i = 0; i < files.size(); ++i) {
        if (!errors[i].isEmpty()) {
            error = errors[i];
            return false;
        }
        if (read[i].width != read[0].width || read[i].height != read[0].height) {
            error = QStringLiteral("%1 is %2 x %3, the slice of %4 eV %5 x %6")
                        .arg(files[i].path)
                        .arg(read[i].width)
                        .arg(read[i].height)
                        .arg(energyText(files[0].energy))
                        .arg(read[0].width)
                        .arg(read[0].height);
            return false;
        }
    }
    width = read.empty() ? 0 : read[0].width;
    height = read.empty() ? 0 : read[0].height;
    images.clear();
    for (SliceValues &v : read)
        images.push_back(std::move(v.values));
    return true;
}

bool writeMap(const QString &path, int width, int height, const std::vector<float> &values,
              QString &error)
{
    FloatRegion region{width, height, values};
    QString why;
    const QByteArray tiff = encodeFloatTiff(region, &why);
    if (tiff.isEmpty()) {
        error = QStringLiteral("%1 not written: %2").arg(path, why);
        return false;
    }
    if (!writeResultFile(path, [&](QIODevice &out) { return out.write(tiff) == tiff.size(); })) {
        error = QStringLiteral("%1 could not be written").arg(path);
        return false;
    }
    return true;
}

bool writeSliceFiles(const XanesJob &job, const XanesSliceResult &r, QStringList &written,
                     QString &error)
{
    if (!QDir().mkpath(job.saveDir)) {
        error = QStringLiteral("The folder %1 could not be made").arg(job.saveDir);
        return false;
    }
    const QString stem =
        QDir(job.saveDir).filePath(QStringLiteral("xanes-%1-").arg(sliceNoText(r.slice)));
    const XanesMaps &m = r.maps;
    std::vector<std::pair<QString, const std::vector<float> *>> maps = {
        {QStringLiteral("edge_jump"), &m.edgeJump},
        {QStringLiteral("e0"), &m.e0},
        {QStringLiteral("whiteline_energy"), &m.whiteLineEnergy},
        {QStringLiteral("whiteline_height"), &m.whiteLineHeight},
    };
    for (size_t k = 0; k < m.fractions.size() && k < m.names.size(); ++k)
        maps.emplace_back(QStringLiteral("fraction-") + m.names[k], &m.fractions[k]);
    if (!m.fractions.empty())
        maps.emplace_back(QStringLiteral("rfactor"), &m.rfactor);
    for (const auto &[name, values] : maps) {
        const QString path = stem + name + QStringLiteral(".tif");
        if (!writeMap(path, m.width, m.height, *values, error))
            return false;
        written << path;
    }
    const QString shiftsPath = stem + QStringLiteral("shifts.txt");
    const QByteArray table = formatShiftTable(r.shifts);
    if (!writeResultFile(shiftsPath,
                         [&](QIODevice &out) { return out.write(table) == table.size(); })) {
        error = QStringLiteral("%1 could not be written").arg(shiftsPath);
        return false;
    }
    written << shiftsPath;
    return true;
}

// Registers every energy's image onto the reference energy's (or takes the shifts of the
// table) and shifts it there.
bool alignSlice(const XanesJob &job, const std::vector<EnergyShift> &table, XanesSliceResult &r,
                int threads, QString &error)
{
    const size_t count = r.energies.size();
    r.shifts.assign(count, EnergyShift{});
    for (size_t i = 0; i < count; ++i)
        r.shifts[i].energy = r.energies[i];
    if (!job.shiftsFile.isEmpty()) {
        for (size_t i = 0; i < count; ++i) {
            const EnergyShift *s = shiftOf(table, r.energies[i]);
            if (!s) {
                error = QStringLiteral("%1 holds no shift for %2 eV")
                            .arg(job.shiftsFile, energyText(r.energies[i]));
                return false;
            }
            r.shifts[i] = *s;
            r.shifts[i].energy = r.energies[i];
        }
    } else if (job.align) {
        const size_t ref = referenceIndex(r.energies, job.alignReference);
        const float *reference = r.images[ref].data();
        forEachIndex(int(count), threads, [&](int i) {
            if (size_t(i) == ref)
                return;
            const ImageShift s =
                estimateShift(reference, r.images[size_t(i)].data(), r.width, r.height);
            r.shifts[size_t(i)].dx = s.dx;
            r.shifts[size_t(i)].dy = s.dy;
        });
    }
    forEachIndex(int(count), threads, [&](int i) {
        const EnergyShift &s = r.shifts[size_t(i)];
        if (s.dx != 0 || s.dy != 0)
            r.images[size_t(i)] =
                applyShift(r.images[size_t(i)].data(), r.width, r.height, s.dx, s.dy);
    });
    return true;
}

// The slices of a block of the range, registered in three dimensions energy by energy: the
// block of each energy is stacked along the axis and registered onto the reference energy's.
bool alignBlock(const XanesJob &job, std::vector<XanesSliceResult> &block, int threads,
                QString &error)
{
    const XanesSliceResult &first = block.front();
    const size_t count = first.energies.size();
    for (const XanesSliceResult &r : block) {
        if (r.energies != first.energies || r.width != first.width || r.height != first.height) {
            error = QStringLiteral("Slice %1 has other energies or another size than slice %2: "
                                   "no registration in three dimensions")
                        .arg(r.slice)
                        .arg(first.slice);
            return false;
        }
    }
    const int w = first.width, h = first.height, depth = int(block.size());
    const size_t plane = size_t(w) * size_t(h);
    auto stackOf = [&](size_t energy) {
        std::vector<float> v(plane * size_t(depth));
        for (int z = 0; z < depth; ++z)
            std::copy(block[size_t(z)].images[energy].cbegin(),
                      block[size_t(z)].images[energy].cend(), v.begin() + plane * size_t(z));
        return v;
    };
    const size_t ref = referenceIndex(first.energies, job.alignReference);
    const std::vector<float> reference = stackOf(ref);
    std::vector<EnergyShift> shifts(count);
    forEachIndex(int(count), threads, [&](int i) {
        shifts[size_t(i)].energy = first.energies[size_t(i)];
        shifts[size_t(i)].hasDz = true;
        if (size_t(i) == ref)
            return;
        const std::vector<float> moving = stackOf(size_t(i));
        const ImageShift s = estimateShift3D(reference.data(), moving.data(), w, h, depth);
        shifts[size_t(i)].dx = s.dx;
        shifts[size_t(i)].dy = s.dy;
        shifts[size_t(i)].dz = s.dz;
        const std::vector<float> moved = applyShift3D(moving.data(), w, h, depth, s.dx, s.dy, s.dz);
        for (int z = 0; z < depth; ++z)
            std::copy(moved.cbegin() + plane * size_t(z), moved.cbegin() + plane * size_t(z + 1),
                      block[size_t(z)].images[size_t(i)].begin());
    });
    for (XanesSliceResult &r : block)
        r.shifts = shifts;
    return true;
}

// The maps of an aligned slice, written when the job saves.
bool analyse(const XanesJob &job, const std::vector<XanesReference> &references, int threads,
             XanesSliceResult &r, QStringList &written, QString &error)
{
    XanesStack stack;
    stack.width = r.width;
    stack.height = r.height;
    stack.energies = r.energies;
    for (const std::vector<float> &img : r.images)
        stack.images.push_back(img.data());
    if (!computeXanesMaps(stack, job.params, references, threads, &r.maps, &error))
        return false;
    return job.saveDir.isEmpty() || writeSliceFiles(job, r, written, error);
}

} // namespace

XanesResult runXanes(const XanesJob &job)
{
    XanesResult result;
    result.params = job.params;
    const int threads = threadCount(job.threads);
    auto fail = [&](const QString &why) {
        result.ok = false;
        result.error = why;
        return result;
    };

    for (qsizetype k = 0; k < job.referenceFiles.size(); ++k) {
        XanesReference ref;
        QString why;
        if (!readXanesReference(job.referenceFiles.at(k), job.referenceNames.value(k), &ref, &why))
            return fail(why);
        result.references.push_back(std::move(ref));
    }
    std::vector<EnergyShift> table;
    if (!job.shiftsFile.isEmpty()) {
        QString why;
        if (!readShiftTable(job.shiftsFile, &table, &why))
            return fail(why);
    }

    int skipped = 0;
    const std::vector<SeriesSliceFile> all = findSeriesSlices(job.dir, job.pattern, &skipped);
    if (skipped > 0) {
        qInfo().noquote() << QStringLiteral("XANES: %1 files under %2 name no energy and slice, "
                                            "or are no TIFF or data file")
                                 .arg(skipped)
                                 .arg(job.dir);
    }
    const int from = std::min(job.sliceFrom, job.sliceTo);
    const int to = std::max(job.sliceFrom, job.sliceTo);
    // Three-dimensional registration needs the whole block at once; slice by slice otherwise.
    const bool inBlock = job.align3d && job.align && job.shiftsFile.isEmpty() && to > from;
    std::vector<XanesSliceResult> block;
    for (int slice = from; slice <= to; ++slice) {
        const std::vector<SeriesSliceFile> files = filesOfSlice(all, slice);
        if (files.size() < 2) {
            return fail(QStringLiteral("No series of slice %1 under %2 (%3): %4 energies found")
                            .arg(slice)
                            .arg(job.dir, job.pattern)
                            .arg(files.size()));
        }
        XanesSliceResult r;
        r.slice = slice;
        for (const SeriesSliceFile &f : files)
            r.energies.push_back(f.energy);
        QString why;
        if (!readSlices(files, job.dataOffset, threads, r.images, r.width, r.height, why))
            return fail(why);
        if (inBlock) {
            block.push_back(std::move(r));
            continue;
        }
        if (!alignSlice(job, table, r, threads, why))
            return fail(why);
        // Analysed at once, so that a long range holds one slice's stack at a time.
        if (!analyse(job, result.references, threads, r, result.written, why))
            return fail(why);
        if (result.shown.energies.empty())
            result.shown = std::move(r);
    }
    if (inBlock) {
        QString why;
        if (!alignBlock(job, block, threads, why))
            return fail(why);
        for (XanesSliceResult &r : block) {
            if (!analyse(job, result.references, threads, r, result.written, why))
                return fail(why);
        }
        result.shown = std::move(block.front());
    }
    result.ok = true;
    return result;
}

XanesRunner::XanesRunner(QObject *parent) : QObject(parent) { }

XanesRunner::~XanesRunner()
{
    // A job still running is waited for; its result goes nowhere.
    if (thread) {
        thread->wait();
        delete thread;
    }
}

bool XanesRunner::start(const XanesJob &job)
{
    if (thread)
        return false;
    auto result = std::make_shared<XanesResult>();
    thread = QThread::create([job, result] { *result = runXanes(job); });
    connect(thread, &QThread::finished, this, [this, result] {
        thread->deleteLater();
        thread = nullptr;
        lastResult = result;
        emit finished(result);
    });
    emit started();
    thread->start();
    return true;
}

void XanesRunner::wait()
{
    if (thread)
        thread->wait();
}
