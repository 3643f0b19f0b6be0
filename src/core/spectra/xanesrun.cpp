/*
 * Runs a XANES job over a range of slice numbers. It reads the reference spectra and an optional
 * shift table, finds the series files, and for each slice reads one image per energy. It then
 * registers the energies onto a reference energy (or applies the table's shifts), computes the
 * per-pixel maps, and writes them as TIFFs with a shift table when a save folder is given. Slices
 * are handled one at a time, except when 3D registration or a table that moves along the axis
 * applies to at least four slices; then the whole range is read as one block before aligning.
 * XanesRunner runs the job on a QThread, and the job polls an atomic flag between slices and
 * energies so that it can stop early.
 */
#include "spectra/xanesrun.h"

#include "io/resultfile.h"
#include "io/resulttiff.h"
#include "spectra/xanesseries.h"
#include "support/parallelfor.h"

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
    // A positive request is used as it is; otherwise one thread per hardware thread, and at least
    // 1 because hardware_concurrency may report 0.
    return asked > 0 ? asked : std::max(1, int(std::thread::hardware_concurrency()));
}

// The files of one slice, one per energy, by increasing energy.
std::vector<SeriesSliceFile> filesOfSlice(const std::vector<SeriesSliceFile> &all, int slice)
{
    // Keeps the order of `all`, so the energies come out increasing only if the input already
    // lists each slice's files that way.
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
    // A wanted energy that is zero, negative or NaN selects the last index, which is the highest
    // energy when energies increase; energies must not be empty here. Example: energies 7100,
    // 7110, 7120 with wanted 7114 give distances 14, 4 and 6, so index 1; on a tie the lower index
    // stays because the comparison is strict.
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
bool stopRequested(const XanesJob &job)
{
    // A job without a stop flag never stops early.
    return job.stop && job.stop->load();
}

const EnergyShift *shiftOf(const std::vector<EnergyShift> &table, double energy)
{
    // Returns the first entry within 1e-3 eV as a pointer into the table, so the table must
    // outlive its use.
    for (const EnergyShift &s : table) {
        if (std::abs(s.energy - energy) < 1e-3)
            return &s;
    }
    return nullptr;
}

QString energyText(double e)
{
    // Ten significant digits keep energies such as 12345.678 whole, where the default six would
    // print 12345.7.
    return QString::number(e, 'g', 10);
}

// Reads every energy's slice `slice` into `images`; all of one size.
bool readSlices(const std::vector<SeriesSliceFile> &files, double dataOffset, int threads,
                std::vector<std::vector<float>> &images, int &width, int &height, QString &error)
{
    // Each file is read into its own slot, so the parallel reads share no writes. Errors are
    // checked afterwards in file order, so the reported error is the first failing file's whatever
    // the thread count.
    std::vector<SliceValues> read(files.size());
    std::vector<QString> errors(files.size());
    parallelFor(int(files.size()), threads, [&](int i) {
        readSliceValues(files[size_t(i)], dataOffset, &read[size_t(i)], &errors[size_t(i)]);
    });
    for (size_t i = 0; i < files.size(); ++i) {
        if (!errors[i].isEmpty()) {
            error = errors[i];
            return false;
        }
        // Every slice is compared with the first, because the stack needs one size for all
        // energies.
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
    // No files give a 0 x 0 size and no images.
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
    // The file counts as written only when the device accepted every byte of the TIFF.
    if (!writeResultFile(path, [&](QIODevice &out) { return out.write(tiff) == tiff.size(); })) {
        error = QStringLiteral("%1 could not be written").arg(path);
        return false;
    }
    return true;
}

bool writeSliceFiles(const XanesJob &job, const XanesSliceResult &r, QStringList &written,
                     QString &error)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(job.saveDir)) {
        error = QStringLiteral("The folder %1 could not be made").arg(job.saveDir);
        return false;
    }
    // All files of one slice share the prefix xanes-<slice>-, for example xanes-<slice>-e0.tif.
    const QString stem =
        QDir(job.saveDir).filePath(QStringLiteral("xanes-%1-").arg(sliceNoText(r.slice)));
    const XanesMaps &m = r.maps;
    std::vector<std::pair<QString, const std::vector<float> *>> maps = {
        {QStringLiteral("edge_jump"), &m.edgeJump},
        {QStringLiteral("e0"), &m.e0},
        {QStringLiteral("whiteline_energy"), &m.whiteLineEnergy},
        {QStringLiteral("whiteline_height"), &m.whiteLineHeight},
    };
    // One fraction map per reference, named after it; this is why runXanes refuses two references
    // with one name. The rfactor map exists only when there are references.
    for (size_t k = 0; k < m.fractions.size() && k < m.names.size(); ++k)
        maps.emplace_back(QStringLiteral("fraction-") + m.names[k], &m.fractions[k]);
    if (!m.fractions.empty())
        maps.emplace_back(QStringLiteral("rfactor"), &m.rfactor);
    // The first failing write stops the loop; files already written stay listed in `written`.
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

// Registers the block (the slices of one or more slice numbers, every energy of each) onto the
// reference energy, or takes the shifts of the table, and moves every energy's slices there.
// A block of one slice is registered in the plane, a longer one in three dimensions.
bool alignBlock(const XanesJob &job, const std::vector<EnergyShift> &table,
                std::vector<XanesSliceResult> &block, int threads, QString &error)
{
    // The block must not be empty.
    const XanesSliceResult &first = block.front();
    for (const XanesSliceResult &r : block) {
        // A stack combines one energy across all slices, so every slice needs the same energy list
        // and size.
        if (r.energies != first.energies || r.width != first.width || r.height != first.height) {
            error = QStringLiteral("Slice %1 has other energies or another size than slice %2: "
                                   "no registration in three dimensions")
                        .arg(r.slice)
                        .arg(first.slice);
            return false;
        }
    }
    const size_t count = first.energies.size();
    const int w = first.width, h = first.height, depth = int(block.size());
    const size_t plane = size_t(w) * size_t(h);
    std::vector<EnergyShift> shifts(count);
    for (size_t i = 0; i < count; ++i) {
        shifts[i].energy = first.energies[i];
        shifts[i].hasDz = depth > 1;
    }
    // With a table, every energy must have an entry. The entry's energy is replaced by the data's
    // own energy, so the saved table matches the data exactly rather than to within 1e-3 eV.
    if (!job.shiftsFile.isEmpty()) {
        for (size_t i = 0; i < count; ++i) {
            const EnergyShift *s = shiftOf(table, first.energies[i]);
            if (!s) {
                error = QStringLiteral("%1 holds no shift for %2 eV")
                            .arg(job.shiftsFile, energyText(first.energies[i]));
                return false;
            }
            shifts[i] = *s;
            shifts[i].energy = first.energies[i];
        }
    }
    // The slices of one energy stacked along the axis (the slice itself for a block of one).
    auto stackOf = [&](size_t energy) {
        // Slice z goes to offset plane * z, giving a w x h x depth volume.
        std::vector<float> v(plane * size_t(depth));
        for (int z = 0; z < depth; ++z)
            std::copy(block[size_t(z)].images[energy].cbegin(),
                      block[size_t(z)].images[energy].cend(), v.begin() + plane * size_t(z));
        return v;
    };
    if (job.shiftsFile.isEmpty() && job.align) {
        const size_t ref = referenceIndex(first.energies, job.alignReference);
        const std::vector<float> reference = depth > 1 ? stackOf(ref) : std::vector<float>();
        // For a single slice no copy is made; the pointer goes straight into the image.
        const float *refData = depth > 1 ? reference.data() : first.images[ref].data();
        std::vector<char> unregistered(count, 0);
        // Each call writes only its own entries of shifts and unregistered, so the threads share
        // no writes. The reference energy is skipped and keeps the shift it was given above.
        parallelFor(int(count), threads, [&](int i) {
            if (size_t(i) == ref || stopRequested(job))
                return;
            const std::vector<float> moving = depth > 1 ? stackOf(size_t(i)) : std::vector<float>();
            const float *movingData = depth > 1 ? moving.data() : first.images[size_t(i)].data();
            const ImageShift s = estimateShift3D(refData, movingData, w, h, depth);
            shifts[size_t(i)].dx = s.dx;
            shifts[size_t(i)].dy = s.dy;
            shifts[size_t(i)].dz = s.dz;
            // A peak that is not positive marks the energy for the warning below; the warnings are
            // issued after the parallel loop, so they come in energy order.
            unregistered[size_t(i)] = s.peak > 0 ? 0 : 1;
        });
        for (size_t i = 0; i < count; ++i) {
            if (unregistered[i]) {
                qWarning().noquote()
                    << QStringLiteral("XANES: the slice of %1 eV could not be "
                                      "registered onto %2 eV; it stays where "
                                      "it is")
                           .arg(energyText(first.energies[i]), energyText(first.energies[ref]));
            }
        }
    }
    // Energies with a zero shift, and all energies once a stop is requested, keep their images as
    // read. For a block, the moved volume is split back plane by plane into each slice's image of
    // that energy, so each call touches only its own energy.
    parallelFor(int(count), threads, [&](int i) {
        const EnergyShift &s = shifts[size_t(i)];
        if (stopRequested(job) || (s.dx == 0 && s.dy == 0 && s.dz == 0))
            return;
        const std::vector<float> moving = depth > 1 ? stackOf(size_t(i)) : std::vector<float>();
        const float *movingData = depth > 1 ? moving.data() : first.images[size_t(i)].data();
        const std::vector<float> moved = applyShift3D(movingData, w, h, depth, s.dx, s.dy, s.dz);
        for (int z = 0; z < depth; ++z)
            std::copy(moved.cbegin() + plane * size_t(z), moved.cbegin() + plane * size_t(z + 1),
                      block[size_t(z)].images[size_t(i)].begin());
    });
    // Every slice of the block gets the same shift list, which is saved with each slice.
    for (XanesSliceResult &r : block)
        r.shifts = shifts;
    return true;
}

// The maps of an aligned slice, written when the job saves.
bool analyse(const XanesJob &job, const std::vector<XanesReference> &references, int threads,
             XanesSliceResult &r, QStringList &written, QString &error)
{
    // r.stack() points into r.images, which must stay unchanged during the call.
    if (!computeXanesMaps(r.stack(), job.params, references, threads, &r.maps, &error))
        return false;
    // Without a save folder the maps stay only in memory.
    return job.saveDir.isEmpty() || writeSliceFiles(job, r, written, error);
}

} // namespace

XanesResult runXanes(const XanesJob &job)
{
    XanesResult result;
    result.params = job.params;
    const int threads = threadCount(job.threads);
    // Returns a copy of the result marked failed; references already read stay in it.
    auto fail = [&](const QString &why) {
        result.ok = false;
        result.error = why;
        return result;
    };

    for (qsizetype k = 0; k < job.referenceFiles.size(); ++k) {
        XanesReference ref;
        QString why;
        // value(k) gives an empty name when there are fewer names than files, and the reference
        // then takes its file's base name.
        if (!readXanesReference(job.referenceFiles.at(k), job.referenceNames.value(k), &ref, &why))
            return fail(why);
        // Each name names a map file.
        for (const XanesReference &before : result.references) {
            if (before.name == ref.name)
                return fail(QStringLiteral("Two reference spectra are named %1").arg(ref.name));
        }
        result.references.push_back(std::move(ref));
    }
    std::vector<EnergyShift> table;
    bool tableMovesAlongTheAxis = false;
    if (!job.shiftsFile.isEmpty()) {
        QString why;
        if (!readShiftTable(job.shiftsFile, &table, &why))
            return fail(why);
        // The table moves along the axis when any entry has a nonzero dz that it declares.
        for (const EnergyShift &s : table)
            tableMovesAlongTheAxis = tableMovesAlongTheAxis || (s.hasDz && s.dz != 0);
    }

    int skipped = 0;
    const std::vector<SeriesSliceFile> all = findSeriesSlices(job.dir, job.pattern, &skipped);
    if (skipped > 0) {
        qInfo().noquote() << QStringLiteral("XANES: %1 files under %2 name no energy and slice, "
                                            "or are no TIFF or data file")
                                 .arg(skipped)
                                 .arg(job.dir);
    }
    // The slice numbers of the range that the series holds: a range saved with a step has gaps.
    const int from = std::min(job.sliceFrom, job.sliceTo);
    const int to = std::max(job.sliceFrom, job.sliceTo);
    std::vector<int> slices;
    for (const SeriesSliceFile &f : all) {
        // Only the last kept number is compared, so this relies on each slice's files being listed
        // together. Example: a range of 10 to 15 saved with step 2 gives 10, 12 and 14.
        if (f.slice >= from && f.slice <= to && (slices.empty() || slices.back() != f.slice))
            slices.push_back(f.slice);
    }
    if (slices.empty()) {
        return fail(from == to ? QStringLiteral("No series of slice %1 under %2 (%3)")
                                     .arg(from)
                                     .arg(job.dir, job.pattern)
                               : QStringLiteral("No series of slices %1 to %2 under %3 (%4)")
                                     .arg(from)
                                     .arg(to)
                                     .arg(job.dir, job.pattern));
    }
    // In three dimensions the whole range is one block; registering it needs four slices.
    const bool register3d = job.align && job.align3d && job.shiftsFile.isEmpty();
    if (register3d && slices.size() < 4) {
        qWarning().noquote() << QStringLiteral("XANES: %1 slices are too few to register in "
                                               "three dimensions; each is registered alone")
                                    .arg(slices.size());
    }
    // Block mode needs at least four slices. With fewer, 3D registration falls back to registering
    // each slice alone, while a table with axial shifts fails below.
    const bool inBlock = slices.size() >= 4 && (register3d || tableMovesAlongTheAxis);
    if (tableMovesAlongTheAxis && !inBlock) {
        return fail(QStringLiteral("The shifts of %1 move along the axis: they apply to a range "
                                   "of at least 4 slices")
                        .arg(job.shiftsFile));
    }
    std::vector<XanesSliceResult> block;
    // In block mode every slice is read before any is aligned, so all energies of all slices are
    // in memory; otherwise one slice at a time.
    for (int slice : slices) {
        if (stopRequested(job))
            return fail(QStringLiteral("Stopped"));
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
        block.push_back(std::move(r));
        // Keeps gathering slices until the last one of the range has been read.
        if (inBlock && slice != slices.back())
            continue;
        if (!alignBlock(job, table, block, threads, why))
            return fail(why);
        // Analysed at once, so that slice by slice a long range holds one stack at a time.
        for (XanesSliceResult &done : block) {
            if (stopRequested(job))
                return fail(QStringLiteral("Stopped"));
            if (!analyse(job, result.references, threads, done, result.written, why))
                return fail(why);
            // The first analysed slice is moved into shown. The images of the other slices are
            // freed by the clear below.
            if (result.shown.energies.empty())
                result.shown = std::move(done);
        }
        block.clear();
    }
    result.ok = true;
    return result;
}

XanesStack XanesSliceResult::stack() const
{
    // The stack borrows the image data; its pointers stay valid only while this result's images
    // are neither changed nor freed.
    XanesStack s;
    s.width = width;
    s.height = height;
    s.energies = energies;
    for (const std::vector<float> &img : images)
        s.images.push_back(img.data());
    return s;
}

XanesRunner::XanesRunner(QObject *parent) : QObject(parent) { }

XanesRunner::~XanesRunner()
{
    // A job still running stops at its next slice or energy; its result goes nowhere.
    stopping = true;
    if (thread) {
        thread->wait();
        delete thread;
    }
}

bool XanesRunner::start(const XanesJob &job)
{
    // One job at a time: start refuses while a thread exists.
    if (thread)
        return false;
    // The result is shared by the worker lambda and the finished handler, and outlives the thread.
    auto result = std::make_shared<XanesResult>();
    stopping = false;
    XanesJob own = job;
    // The copied job's stop points at this runner's flag, so the destructor can stop it.
    own.stop = &stopping;
    thread = QThread::create([own, result] {
        // A run too large for the memory fails with a message instead of taking the program
        // down with it.
        try {
            *result = runXanes(own);
        } catch (const std::bad_alloc &) {
            result->ok = false;
            result->error = QStringLiteral("Not enough memory for the maps of %1").arg(own.dir);
        } catch (const std::exception &e) {
            result->ok = false;
            result->error = QString::fromLocal8Bit(e.what());
        }
    });
    // With this object as the context, the handler runs in the runner's thread. It clears thread
    // there, so start can be called again once finished has been emitted.
    connect(thread, &QThread::finished, this, [this, result] {
        thread->deleteLater();
        thread = nullptr;
        lastResult = result;
        emit finished(result);
    });
    // started is emitted before the thread begins running.
    emit started();
    thread->start();
    return true;
}
