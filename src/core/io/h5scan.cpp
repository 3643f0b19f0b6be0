/*
 * Reads tomography scans from HDF5 files in the Data Exchange layout (/exchange/data with optional
 * white and dark datasets) or as an NXtomo entry whose image_key splits one dataset into
 * projections, flats and darks. open first has a separate check program read the file and only
 * then opens it in this process through openHere, where findLayout locates the frames and angles
 * and openFrames checks each dataset's shape and type. Every use of the library holds the
 * recursive hdf5Lock and first silences the library's error printing; any failure goes through
 * fail, which logs the innermost library error and closes the scan.
 */
#include "io/h5scan.h"

#include "support/log.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <hdf5.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <new>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn so the check program gets this process's environment.
extern char **environ;

namespace {

// Frames larger than these are taken for a lying dataset shape rather than allocated.
constexpr hsize_t maxSide = hsize_t(1) << 20;
// With each side at most 2^20 the product of two sides is at most 2^40, so the pixel check cannot
// overflow hsize_t.
constexpr hsize_t maxFramePixels = hsize_t(1) << 30;
constexpr hsize_t maxFrames = hsize_t(1) << 24;

// sizeof is nine with the closing null; comparisons take exactly the first 8 bytes.
constexpr char signature[] = "\x89HDF\r\n\x1a\n";

// The library's own printing of its error stack goes nowhere: failures are reported as one
// line of ours. Called under the lock before every use (the setting is per thread in builds
// that have thread safety).
void silenceHdf5()
{
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

// The description of the innermost error on the stack, which says what really went wrong
// ("can't open file", "filter returned failure"); the stack is cleared.
QString innermostError()
{
    QString desc;
    // Walking downward visits the outermost error first, so each callback overwrites desc and the
    // innermost one is the one kept.
    H5Ewalk2(
        H5E_DEFAULT, H5E_WALK_DOWNWARD,
        [](unsigned, const H5E_error2_t *e, void *data) -> herr_t {
            if (e && e->desc)
                *static_cast<QString *>(data) = QString::fromLocal8Bit(e->desc);
            return 0;
        },
        &desc);
    // Cleared so later calls do not see errors left from this failure.
    H5Eclear2(H5E_DEFAULT);
    return desc;
}

// Closes a handle at the end of a scope.
struct Handle
{
    hid_t id = H5I_INVALID_HID;
    herr_t (*closer)(hid_t) = nullptr;
    // A negative id means the call that made it failed; nothing is closed then.
    Handle(hid_t id, herr_t (*closer)(hid_t)) : id(id), closer(closer) { }
    ~Handle()
    {
        if (id >= 0)
            closer(id);
    }
    // Not copyable, so each id is closed exactly once.
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool ok() const { return id >= 0; }
    // Lets a Handle go straight into library calls that take an hid_t.
    operator hid_t() const { return id; }
};

// Whether every link of a relative path exists (H5Lexists wants each parent to exist).
bool linkExists(hid_t file, const QString &path)
{
    QString sofar;
    // Each prefix is tested in turn: exchange/data checks /exchange, then /exchange/data; an error
    // result counts as missing, and an empty path gives false.
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
        sofar += u'/' + part;
        if (H5Lexists(file, sofar.toUtf8().constData(), H5P_DEFAULT) <= 0)
            return false;
    }
    return !sofar.isEmpty();
}

// The pixel format a dataset of this type is kept in, and the memory type to read it with.
PixelBlock::Format formatOf(hid_t type, hid_t &memType, QString &what)
{
    const H5T_class_t cls = H5Tget_class(type);
    const size_t size = H5Tget_size(type);
    if (cls == H5T_INTEGER) {
        // H5T_SGN_2 marks two's-complement signed integers.
        const bool isSigned = H5Tget_sign(type) == H5T_SGN_2;
        what = QStringLiteral("%1-bit %2 integers")
                   .arg(size * 8)
                   .arg(isSigned ? "signed" : "unsigned");
        switch (size) {
        case 1:
            // Signed bytes are widened by the library on reading.
            memType = isSigned ? H5T_NATIVE_INT16 : H5T_NATIVE_UINT8;
            return isSigned ? PixelBlock::Format::Int16 : PixelBlock::Format::UInt8;
        case 2:
            memType = isSigned ? H5T_NATIVE_INT16 : H5T_NATIVE_UINT16;
            return isSigned ? PixelBlock::Format::Int16 : PixelBlock::Format::UInt16;
        case 4:
            memType = isSigned ? H5T_NATIVE_INT32 : H5T_NATIVE_UINT32;
            return isSigned ? PixelBlock::Format::Int32 : PixelBlock::Format::UInt32;
        default:
            // Other integer sizes, such as 8 bytes, leave memType unset and give None; what still
            // names the type for the message.
            return PixelBlock::Format::None;
        }
    }
    if (cls == H5T_FLOAT) {
        what = QStringLiteral("%1-bit floats").arg(size * 8);
        if (size == 4) {
            memType = H5T_NATIVE_FLOAT;
            return PixelBlock::Format::Float32;
        }
        if (size == 8) {
            memType = H5T_NATIVE_DOUBLE;
            return PixelBlock::Format::Float64;
        }
        return PixelBlock::Format::None;
    }
    // Strings, compounds and every other class are named by their numeric class.
    what = QStringLiteral("values of HDF5 type class %1").arg(int(cls));
    return PixelBlock::Format::None;
}

// The text of a string attribute (fixed or variable length), empty when there is none.
QString stringAttribute(hid_t object, const char *name)
{
    // An error from the existence check counts as no attribute.
    if (H5Aexists(object, name) <= 0)
        return {};
    Handle attr(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
    if (!attr.ok())
        return {};
    Handle type(H5Aget_type(attr), H5Tclose);
    if (!type.ok() || H5Tget_class(type) != H5T_STRING)
        return {};
    Handle space(H5Aget_space(attr), H5Sclose);
    // Only a single-element attribute is read; an array of strings gives empty.
    if (!space.ok() || H5Sget_simple_extent_npoints(space) != 1)
        return {};
    if (H5Tis_variable_str(type) > 0) {
        // A variable-length memory type makes the library allocate the string, which must then be
        // released with H5free_memory.
        Handle mem(H5Tcopy(H5T_C_S1), H5Tclose);
        H5Tset_size(mem, H5T_VARIABLE);
        char *text = nullptr;
        const bool read = H5Aread(attr, mem, &text) >= 0;
        // A read that fails half-way may still have made the string.
        const QString s = read && text ? QString::fromUtf8(text) : QString();
        if (text)
            H5free_memory(text);
        return s;
    }
    const size_t size = H5Tget_size(type);
    // The cap bounds the buffer; the extra zeroed byte keeps the text terminated when the stored
    // string fills all of size.
    if (size == 0 || size > 4096)
        return {};
    Handle mem(H5Tcopy(H5T_C_S1), H5Tclose);
    H5Tset_size(mem, size + 1);
    std::vector<char> text(size + 1, '\0');
    if (H5Aread(attr, mem, text.data()) < 0)
        return {};
    return QString::fromUtf8(text.data());
}

// A 1-D dataset read as values of `memType` (native int or double); false when it is not 1-D
// or too long.
template<typename T>
bool readVector(hid_t file, const QString &path, hid_t memType, std::vector<T> &out,
                QString *units = nullptr)
{
    Handle d(H5Dopen2(file, path.toUtf8().constData(), H5P_DEFAULT), H5Dclose);
    if (!d.ok())
        return false;
    Handle space(H5Dget_space(d), H5Sclose);
    hsize_t n = 0;
    if (!space.ok() || H5Sget_simple_extent_ndims(space) != 1
        || H5Sget_simple_extent_dims(space, &n, nullptr) != 1 || n > maxFrames)
        return false;
    out.assign(size_t(n), T{});
    // An empty dataset succeeds with out empty; a failed read leaves out zero-filled at full
    // length.
    if (n > 0 && H5Dread(d, memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, out.data()) < 0)
        return false;
    if (units)
        *units = stringAttribute(d, "units");
    return true;
}

} // namespace

std::optional<AngleSpan> evenlySpaced(const std::vector<double> &angles)
{
    const size_t n = angles.size();
    if (n < 2)
        return std::nullopt;
    // The step comes from the end points alone: angles 0, 1, 2, 3 give a step of 1.
    const double step = (angles.back() - angles.front()) / double(n - 1);
    if (!std::isfinite(step) || step == 0)
        return std::nullopt;
    const double tolerance = 0.01 * std::abs(step);
    for (size_t k = 0; k < n; ++k) {
        // Written as a negated <= so that a NaN angle fails the test.
        if (!(std::abs(angles[k] - (angles.front() + double(k) * step)) <= tolerance))
            return std::nullopt;
    }
    // The span is n steps, one past the last angle: 0, 1, 2, 3 give start 0 and span 4.
    return AngleSpan{angles.front(), step * double(n)};
}

std::recursive_mutex &hdf5Lock()
{
    // Created on first use and shared by every scan; recursive because locked methods call others
    // that lock again, such as fail calling close.
    static std::recursive_mutex lock;
    return lock;
}

bool looksLikeHdf5(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const qint64 size = f.size();
        // Offsets 0, 512, 1024, 2048 and onward, doubling, are the places the format allows for
        // its superblock; the loop stops when fewer than 8 bytes remain.
        for (qint64 at = 0; at + 8 <= size; at = at == 0 ? 512 : at * 2) {
            if (!f.seek(at))
                break;
            if (f.read(8) == QByteArray(signature, 8))
                return true;
        }
        return false;
    }
    // A file that cannot be opened is judged by its suffix alone.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"h5" || suffix == u"hdf5" || suffix == u"nxs";
}

H5Scan::H5Scan() = default;

H5Scan::~H5Scan()
{
    close();
}

bool H5Scan::isOpen() const
{
    return file >= 0;
}

QString H5Scan::layoutName() const
{
    return nxtomo ? QStringLiteral("NXtomo") : QStringLiteral("Data Exchange");
}

void H5Scan::close()
{
    std::lock_guard guard(hdf5Lock());
    silenceHdf5();
    // Flats and darks of an NXtomo entry are frames of the projection dataset.
    for (Frames *f : {&darks, &flats, &projections}) {
        // In an NXtomo scan flats and darks carry the projection dataset's id, so only projections
        // closes it; Data Exchange flats and darks have ids of their own.
        if (f->dataset >= 0 && (f == &projections || f->dataset != projections.dataset))
            H5Dclose(f->dataset);
        *f = Frames{};
    }
    if (file >= 0)
        H5Fclose(file);
    file = -1;
    frameWidth = frameHeight = 0;
    pixelFormat = PixelBlock::Format::None;
    projectionAngles.clear();
    // Clears errors left by the closes so the next call starts clean.
    H5Eclear2(H5E_DEFAULT);
}

bool H5Scan::fail(const QString &message)
{
    // Taken before close, which clears the error stack.
    const QString detail = innermostError();
    QString text = message;
    if (!detail.isEmpty())
        text += QStringLiteral(" (HDF5: %1)").arg(detail);
    if (!quiet)
        logWithFile(text + QStringLiteral(" :"), filePath);
    close();
    // Always false, so callers can return fail(...) directly.
    return false;
}

// Exit codes of the check program.
constexpr int probeReadable = 0;
// Both codes mean the library survived: survivesCheck accepts either, and a refused file then
// fails again in openHere with a logged reason.
constexpr int probeRefused = 3;
// A check that reads for longer than this is taken for a library caught in a loop.
constexpr unsigned probeSeconds = 300;

namespace {

QString &checkProgramSet()
{
    // One path for the whole process; setCheckProgram overrides the search for every scan.
    static QString path;
    return path;
}

} // namespace

void H5Scan::setCheckProgram(const QString &path)
{
    checkProgramSet() = path;
}

QString H5Scan::checkProgram()
{
    // A path that was set is returned without checking it can run.
    if (!checkProgramSet().isEmpty())
        return checkProgramSet();
    if (!QCoreApplication::instance())
        return {};
    // Tries the program's directory, then ../libexec beside it, and returns the canonical path of
    // the first executable found; without an application object there is no directory and the
    // result is empty.
    const QString dir = QCoreApplication::applicationDirPath();
    const QStringList candidates{dir + QStringLiteral("/zorvik-h5check"),
                                 dir + QStringLiteral("/../libexec/zorvik-h5check")};
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isExecutable())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return {};
}

int H5Scan::checkHere(const QString &path)
{
    // Default actions are restored so a crash or the alarm ends this process by that very signal,
    // which survivesCheck reads from the wait status.
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGALRM})
        std::signal(sig, SIG_DFL);
    // SIGALRM after probeSeconds ends a read that never returns.
    alarm(probeSeconds);
    H5Scan scan;
    scan.setQuiet(true);
    // openHere rather than open, so the check does not start a check of its own.
    if (!scan.openHere(path))
        return probeRefused;
    // One line of the first and last projection and of every flat and dark walks the chunk
    // indexes a load goes through.
    std::vector<PixelBlock> frames;
    // Row 0 only, one row high.
    const FrameWindow line{0, 1, true};
    // With a single projection last is 0 and the same frame is read twice; readProjections
    // appends, so frames collects both.
    const int last = scan.projectionCount() - 1;
    PixelBlock mean;
    const bool read = scan.readProjections(0, 1, line, frames)
        && scan.readProjections(last, 1, line, frames) && scan.meanOfFlats(line, mean)
        && scan.meanOfDarks(line, mean);
    return read ? probeReadable : probeRefused;
}

bool H5Scan::survivesCheck(const QString &path)
{
    // Debian's HDF5 1.10 can crash inside the library on a damaged file (its B-tree code reads
    // past buffers). A program of its own reads the file first; when it dies, the file is
    // refused and this process goes on. It is a program started afresh, not a fork of this
    // threaded process, so no lock or library state of ours is copied into it.
    const QString program = checkProgram();
    if (program.isEmpty()) {
        static std::once_flag told;
        std::call_once(told, [] {
            qWarning().noquote() << QStringLiteral(
                "The HDF5 check program zorvik-h5check was not found beside the program; HDF5 "
                "files are read without the check");
        });
        // Without the program the file is accepted, and the warning appears once per process.
        return true;
    }
    const QByteArray exe = QFile::encodeName(program);
    const QByteArray file = QFile::encodeName(path);
    // The file name is one argument of its own, after "--": no shell sees it.
    char *const argv[] = {const_cast<char *>(exe.constData()), const_cast<char *>("--"),
                          const_cast<char *>(file.constData()), nullptr};
    pid_t child = 0;
    // posix_spawn returns its error number instead of setting errno, hence strerror(spawned).
    const int spawned = posix_spawn(&child, exe.constData(), nullptr, nullptr, argv, environ);
    if (spawned != 0) {
        logWithFile(QStringLiteral("Can not start the HDF5 check program %1 (%2); the file is "
                                   "read without the check :")
                        .arg(program, QString::fromLocal8Bit(std::strerror(spawned))),
                    path);
        return true;
    }
    int status = 0;
    // A wait interrupted by a signal is retried; any other wait error accepts the file.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return true;
    }
    if (WIFEXITED(status)
        && (WEXITSTATUS(status) == probeReadable || WEXITSTATUS(status) == probeRefused))
        return true;
    QString how;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        how = QStringLiteral("did not finish within %1 s").arg(probeSeconds);
    else if (WIFSIGNALED(status))
        how = QStringLiteral("crashed (signal %1)").arg(WTERMSIG(status));
    else // a sanitizer's report, or an abort the library turned into an exit
        how = QStringLiteral("crashed (exit status %1)").arg(WEXITSTATUS(status));
    if (!quiet)
        logWithFile(QStringLiteral("The HDF5 library %1 reading a damaged file; the file is "
                                   "refused :")
                        .arg(how),
                    path);
    return false;
}

bool H5Scan::open(const QString &path)
{
    close();
    filePath = path;
    // filePath is set first so the check's messages name the file.
    if (!survivesCheck(path))
        return false;
    return openHere(path);
}

bool H5Scan::openHere(const QString &path)
{
    // close takes the lock itself; it runs before the guard only to reset state.
    close();
    std::lock_guard guard(hdf5Lock());
    silenceHdf5();
    filePath = path;
    Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    // Chunks that hold several frames are decompressed once for all of them: the cache holds
    // the chunks of the frames being read.
    if (fapl.ok())
        H5Pset_cache(fapl, 0, 10007, size_t(64) << 20, 1.0);
    file = H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY,
                   fapl.ok() ? hid_t(fapl) : H5P_DEFAULT);
    if (file < 0)
        return fail(QStringLiteral("Can not open the HDF5 file"));
    // The result of the open is whether a usable layout was found.
    return findLayout();
}

bool H5Scan::openFrames(const QString &name, Frames &f, bool isData)
{
    f.name = name;
    // Stored before any check, so the close inside fail releases it.
    f.dataset = H5Dopen2(file, name.toUtf8().constData(), H5P_DEFAULT);
    if (f.dataset < 0)
        return fail(QStringLiteral("Can not open the HDF5 dataset %1").arg(name));
    Handle space(H5Dget_space(f.dataset), H5Sclose);
    if (!space.ok())
        return fail(QStringLiteral("Can not read the shape of %1").arg(name));
    const int rank = H5Sget_simple_extent_ndims(space);
    if (rank != 3)
        return fail(QStringLiteral("HDF5 dataset %1 has rank %2, not 3 (frames, rows, columns)")
                        .arg(name)
                        .arg(rank));
    hsize_t dims[3] = {0, 0, 0};
    H5Sget_simple_extent_dims(space, dims, nullptr);
    if (dims[1] < 1 || dims[2] < 1 || dims[1] > maxSide || dims[2] > maxSide
        || dims[1] * dims[2] > maxFramePixels || dims[0] > maxFrames)
        return fail(QStringLiteral("HDF5 dataset %1 has an unusable shape %2 x %3 x %4")
                        .arg(name)
                        .arg(dims[0])
                        .arg(dims[1])
                        .arg(dims[2]));
    Handle type(H5Dget_type(f.dataset), H5Tclose);
    hid_t memType = -1;
    QString what;
    const PixelBlock::Format format =
        type.ok() ? formatOf(type, memType, what) : PixelBlock::Format::None;
    if (format == PixelBlock::Format::None)
        return fail(QStringLiteral("HDF5 dataset %1 holds %2, not 8-, 16- or 32-bit integers or "
                                   "floats")
                        .arg(name, what));
    // Projections come first and fix the frame size and pixel format; flats and darks must match
    // the size but may hold another type, since means read them as doubles.
    if (isData) {
        frameHeight = int(dims[1]);
        frameWidth = int(dims[2]);
        pixelFormat = format;
    } else if (int(dims[1]) != frameHeight || int(dims[2]) != frameWidth) {
        // Sizes are given as width x height: dims[2] by dims[1].
        return fail(QStringLiteral("Frames of %1 are %2 x %3, the projections %4 x %5")
                        .arg(name)
                        .arg(dims[2])
                        .arg(dims[1])
                        .arg(frameWidth)
                        .arg(frameHeight));
    }
    // Frame k is dataset frame k here; NXtomo then rebuilds the lists from the image keys.
    f.frames.resize(size_t(dims[0]));
    for (size_t i = 0; i < f.frames.size(); ++i)
        f.frames[i] = int(i);
    return true;
}

bool H5Scan::findLayout()
{
    std::vector<double> angles;
    QString units;
    QString angleName;
    int angleFrames = 0; // the count the angles must have
    if (linkExists(file, QStringLiteral("exchange/data"))) {
        nxtomo = false;
        if (!openFrames(QStringLiteral("/exchange/data"), projections, true))
            return false;
        // Absent flats or darks are fine; present but unusable ones fail the open.
        for (auto [name, f] : {std::pair{"/exchange/data_white", &flats},
                               std::pair{"/exchange/data_dark", &darks}}) {
            if (linkExists(file, QLatin1String(name))
                && !openFrames(QLatin1String(name), *f, false))
                return false;
        }
        angleName = QStringLiteral("/exchange/theta");
        // Data Exchange angles cover the projections, NXtomo angles every frame of the dataset.
        angleFrames = projectionCount();
    } else {
        nxtomo = true;
        // The first group at the root that holds detector frames with their image keys.
        H5G_info_t info;
        if (H5Gget_info(file, &info) < 0)
            return fail(QStringLiteral("Can not list the HDF5 file"));
        QString data, key;
        QString entry;
        // Stops at the first root link whose detector or data group holds both data and image_key.
        for (hsize_t i = 0; i < info.nlinks && data.isEmpty(); ++i) {
            char name[256] = {0};
            if (H5Lget_name_by_idx(file, ".", H5_INDEX_NAME, H5_ITER_INC, i, name, sizeof name,
                                   H5P_DEFAULT)
                <= 0)
                continue;
            const QString e = QStringLiteral("/") + QString::fromUtf8(name);
            for (const char *at : {"/instrument/detector", "/data"}) {
                const QString group = e + QLatin1String(at);
                if (linkExists(file, group + QStringLiteral("/data"))
                    && linkExists(file, group + QStringLiteral("/image_key"))) {
                    data = group + QStringLiteral("/data");
                    key = group + QStringLiteral("/image_key");
                    entry = e;
                    break;
                }
            }
        }
        if (data.isEmpty()) {
            // Cleared because the failed link probes leave errors on the stack.
            H5Eclear2(H5E_DEFAULT);
            if (!quiet)
                logWithFile(QStringLiteral("HDF5 file holds neither an NXtomo entry (data with "
                                           "image_key) nor /exchange/data :"),
                            filePath);
            close();
            return false;
        }
        if (!openFrames(data, projections, true))
            return false;
        std::vector<int> keys;
        if (!readVector(file, key, H5T_NATIVE_INT, keys))
            return fail(QStringLiteral("Can not read %1 as a list of keys").arg(key));
        const int frames = int(projections.frames.size());
        if (int(keys.size()) != frames)
            return fail(QStringLiteral("%1 has %2 entries for %3 frames")
                            .arg(key)
                            .arg(keys.size())
                            .arg(frames));
        projections.frames.clear();
        for (Frames *f : {&flats, &darks}) {
            f->dataset = projections.dataset;
            f->name = projections.name;
        }
        // Keys 0, 1 and 2 select projection, flat and dark; any other key is skipped. Keys 2, 1,
        // 0, 0 give darks {0}, flats {1}, projections {2, 3}.
        for (int i = 0; i < frames; ++i) {
            if (keys[size_t(i)] == 0)
                projections.frames.push_back(i);
            else if (keys[size_t(i)] == 1)
                flats.frames.push_back(i);
            else if (keys[size_t(i)] == 2)
                darks.frames.push_back(i);
        }
        // The sample group's angles are preferred over the data group's.
        for (const char *at : {"/sample/rotation_angle", "/data/rotation_angle"}) {
            if (linkExists(file, entry + QLatin1String(at))) {
                angleName = entry + QLatin1String(at);
                break;
            }
        }
        angleFrames = frames;
    }
    if (projections.frames.empty())
        return fail(QStringLiteral("HDF5 file has no projection frames"));

    // Angles are optional: a dataset of the wrong length is logged and dropped, not a failure.
    if (!angleName.isEmpty() && linkExists(file, angleName)) {
        if (!readVector(file, angleName, H5T_NATIVE_DOUBLE, angles, &units)
            || int(angles.size()) != angleFrames) {
            if (!quiet)
                logWithFile(
                    QStringLiteral("%1 has %2 entries for %3 frames: the angles are ignored :")
                        .arg(angleName)
                        .arg(angles.size())
                        .arg(angleFrames),
                    filePath);
            angles.clear();
        }
    }
    H5Eclear2(H5E_DEFAULT);
    if (!angles.empty()) {
        // Units beginning with rad in any case are radians; anything else, none included, is taken
        // as degrees.
        const bool radians = units.trimmed().toLower().startsWith(u"rad");
        projectionAngles.clear();
        if (nxtomo) {
            // Keeps only the angles of projection frames, in order, so projectionAngles[k] belongs
            // to projection k.
            for (int frame : projections.frames)
                projectionAngles.push_back(angles[size_t(frame)]);
        } else {
            projectionAngles = angles;
        }
        if (radians) {
            for (double &a : projectionAngles)
                a *= 180.0 / 3.141592653589793;
        }
    }
    return true;
}

qint64 H5Scan::bytesInMemory(int lines) const
{
    const qint64 across = lines > 0 ? lines : frameHeight;
    // The window is along rows or columns; the other side is whole. Taking the larger side
    // keeps the estimate an upper bound whichever way the window lies.
    const qint64 along = lines > 0 ? std::max(frameWidth, frameHeight) : frameWidth;
    const qint64 frame = across * along;
    const qint64 means = (flatCount() > 0 ? 1 : 0) + (darkCount() > 0 ? 1 : 0);
    return frame
        * (qint64(projectionCount()) * PixelBlock::bytesPerPixel(pixelFormat)
           + means * qint64(sizeof(double)));
}

bool H5Scan::readFrame(const Frames &f, int frame, const FrameWindow &w, long long memType,
                       char *dest)
{
    hsize_t start[3] = {hsize_t(frame), 0, 0};
    hsize_t count[3] = {1, hsize_t(frameHeight), hsize_t(frameWidth)};
    if (w.count > 0) {
        // The window replaces the row range or the column range; the other side stays whole.
        start[w.rows ? 1 : 2] = hsize_t(w.first);
        count[w.rows ? 1 : 2] = hsize_t(w.count);
    }
    Handle fileSpace(H5Dget_space(f.dataset), H5Sclose);
    if (!fileSpace.ok()
        || H5Sselect_hyperslab(fileSpace, H5S_SELECT_SET, start, nullptr, count, nullptr) < 0)
        return false;
    // count + 1 skips the frame dimension: memory is rows by columns, and dest must hold that many
    // values of memType.
    Handle memSpace(H5Screate_simple(2, count + 1, nullptr), H5Sclose);
    return memSpace.ok()
        && H5Dread(f.dataset, hid_t(memType), memSpace, fileSpace, H5P_DEFAULT, dest) >= 0;
}

namespace {

hid_t memTypeOf(PixelBlock::Format f)
{
    switch (f) {
    case PixelBlock::Format::UInt8:
        return H5T_NATIVE_UINT8;
    case PixelBlock::Format::UInt16:
        return H5T_NATIVE_UINT16;
    case PixelBlock::Format::Int16:
        return H5T_NATIVE_INT16;
    case PixelBlock::Format::UInt32:
        return H5T_NATIVE_UINT32;
    case PixelBlock::Format::Int32:
        return H5T_NATIVE_INT32;
    case PixelBlock::Format::Float32:
        return H5T_NATIVE_FLOAT;
    case PixelBlock::Format::Float64:
        return H5T_NATIVE_DOUBLE;
    case PixelBlock::Format::None:
        break;
    }
    // None gives an invalid type id, on which the read fails.
    return H5I_INVALID_HID;
}

} // namespace

bool H5Scan::readProjections(int first, int count, const FrameWindow &window,
                             std::vector<PixelBlock> &out)
{
    std::lock_guard guard(hdf5Lock());
    silenceHdf5();
    // Comparing first with projectionCount() - count avoids overflowing first + count; a count of
    // 0 reads nothing and succeeds.
    if (file < 0 || first < 0 || count < 0 || first > projectionCount() - count)
        return false;
    const int w = window.count > 0 && !window.rows ? window.count : frameWidth;
    const int h = window.count > 0 && window.rows ? window.count : frameHeight;
    const hid_t memType = memTypeOf(pixelFormat);
    for (int k = first; k < first + count; ++k) {
        PixelBlock block;
        if (!block.allocate(w, h, pixelFormat))
            return fail(QStringLiteral("No memory for a frame of %1 x %2").arg(w).arg(h));
        // k counts projections; the list maps it to the frame in the dataset.
        const int frame = projections.frames[size_t(k)];
        if (!readFrame(projections, frame, window, memType, block.data()))
            return fail(
                QStringLiteral("Can not read frame %1 of %2").arg(frame).arg(projections.name));
        // Appended: out is not cleared, so frames of earlier calls stay in front.
        out.push_back(std::move(block));
    }
    return true;
}

bool H5Scan::meanOf(const Frames &f, const FrameWindow &window, PixelBlock &out)
{
    std::lock_guard guard(hdf5Lock());
    silenceHdf5();
    out.clear();
    if (file < 0)
        return false;
    // No frames gives success with out left empty.
    if (f.frames.empty())
        return true;
    const int w = window.count > 0 && !window.rows ? window.count : frameWidth;
    const int h = window.count > 0 && window.rows ? window.count : frameHeight;
    PixelBlock frame;
    if (!frame.allocate(w, h, PixelBlock::Format::Float64)
        || !out.allocate(w, h, PixelBlock::Format::Float64))
        return fail(QStringLiteral("No memory for the mean of the frames of %1").arg(f.name));
    const size_t n = size_t(w) * size_t(h);
    std::vector<double> sum(n, 0.0);
    for (int index : f.frames) {
        // The library converts each frame to double whatever type is stored.
        if (!readFrame(f, index, window, H5T_NATIVE_DOUBLE, frame.data()))
            return fail(QStringLiteral("Can not read frame %1 of %2").arg(index).arg(f.name));
        const char *bytes = frame.data();
        for (size_t i = 0; i < n; ++i) {
            double v;
            // Copied out byte-wise, so no alignment of the byte buffer is assumed.
            std::memcpy(&v, bytes + i * sizeof(double), sizeof v);
            sum[i] += v;
        }
    }
    // Divides the sum by the frame count: three flats average to a third of their sum.
    const double scale = 1.0 / double(f.frames.size());
    for (double &v : sum)
        v *= scale;
    std::memcpy(out.data(), sum.data(), n * sizeof(double));
    return true;
}

bool H5Scan::meanOfFlats(const FrameWindow &window, PixelBlock &out)
{
    // In an NXtomo scan these are frames of the projection dataset.
    return meanOf(flats, window, out);
}

bool H5Scan::meanOfDarks(const FrameWindow &window, PixelBlock &out)
{
    return meanOf(darks, window, out);
}
