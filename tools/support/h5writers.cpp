/*
 * Writes HDF5 files for tests and demos through the HDF5 C library. H5Writer holds one file handle
 * and a sticky flag: each writing method locks hdf5Lock() for its HDF5 calls, returns false at
 * once when the flag is already false, and clears it at a failure. A sequence of calls therefore
 * needs only one ok() check at the end. writeH5Scan lays frames out either as NXtomo or as Data
 * Exchange on top of it.
 */
#include "h5writers.h"

#include "io/h5scan.h"

#include <QFile>
#include <QStringList>

#include <hdf5.h>

#include <algorithm>

namespace {

// Maps each pixel type to a little-endian file type; HDF5 converts the doubles given to write()
// into it.
hid_t typeOf(H5Pixel p)
{
    switch (p) {
    case H5Pixel::UInt8:
        return H5T_STD_U8LE;
    case H5Pixel::UInt16:
        return H5T_STD_U16LE;
    case H5Pixel::UInt32:
        return H5T_STD_U32LE;
    case H5Pixel::Int16:
        return H5T_STD_I16LE;
    case H5Pixel::Int32:
        return H5T_STD_I32LE;
    case H5Pixel::Float32:
        return H5T_IEEE_F32LE;
    case H5Pixel::Float64:
        return H5T_IEEE_F64LE;
    }
    return H5T_STD_U16LE;
}

// Creates the groups of every parent of `path`.
bool makeParents(hid_t file, const QString &path)
{
    // Only the components before the last become groups: for "/a/b/c" it makes "/a" and "/a/b",
    // leaving "c" for the dataset or link. Existing groups are skipped, so repeated calls are
    // harmless.
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString sofar;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        sofar += u'/' + parts.at(i);
        const QByteArray name = sofar.toUtf8();
        if (H5Lexists(file, name.constData(), H5P_DEFAULT) > 0)
            continue;
        const hid_t g = H5Gcreate2(file, name.constData(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        if (g < 0)
            return false;
        H5Gclose(g);
    }
    return true;
}

} // namespace

H5Writer::H5Writer(const QString &path)
{
    std::lock_guard guard(hdf5Lock());
    // Turns off HDF5's automatic printing of error stacks; failures show only through return
    // values and ok().
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    // H5F_ACC_TRUNC replaces an existing file; a failed create leaves file negative, which the
    // destructor checks.
    file = H5Fcreate(QFile::encodeName(path).constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    good = file >= 0;
}

H5Writer::~H5Writer()
{
    std::lock_guard guard(hdf5Lock());
    if (file >= 0)
        H5Fclose(file);
}

bool H5Writer::group(const QString &path)
{
    std::lock_guard guard(hdf5Lock());
    // A dummy last component makes makeParents create `path` itself as a group, not only its
    // parents.
    if (!good || !makeParents(file, path + QStringLiteral("/x")))
        return good = false;
    return true;
}

bool H5Writer::write(const QString &path, const std::vector<long long> &dims,
                     const std::vector<double> &values, H5Pixel type, int chunkFrames, int gzip)
{
    std::lock_guard guard(hdf5Lock());
    if (!good || !makeParents(file, path))
        return good = false;
    std::vector<hsize_t> d(dims.begin(), dims.end());
    const hid_t space = H5Screate_simple(int(d.size()), d.data(), nullptr);
    const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
    // HDF5 applies deflate only to chunked datasets, so compression without a chunk size falls
    // back to one frame per chunk.
    if (gzip > 0 && chunkFrames == 0)
        chunkFrames = 1;
    if (chunkFrames > 0 && !d.empty()) {
        std::vector<hsize_t> chunk = d;
        // Chunks cover whole frames and are clipped to the first dimension but never below 1: dims
        // {180, 32, 256} with chunkFrames 8 give {8, 32, 256}, while dims {3, 32, 256} give {3,
        // 32, 256}.
        chunk[0] = std::min<hsize_t>(hsize_t(chunkFrames), std::max<hsize_t>(d[0], 1));
        H5Pset_chunk(dcpl, int(chunk.size()), chunk.data());
        if (gzip > 0)
            H5Pset_deflate(dcpl, unsigned(gzip));
    }
    const hid_t set = H5Dcreate2(file, path.toUtf8().constData(), typeOf(type), space, H5P_DEFAULT,
                                 dcpl, H5P_DEFAULT);
    bool done = space >= 0 && dcpl >= 0 && set >= 0;
    // Empty values create the dataset with no data, as writeFrames needs; otherwise HDF5 converts
    // from native double to the file type.
    if (done && !values.empty())
        done = H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0;
    if (set >= 0)
        H5Dclose(set);
    if (dcpl >= 0)
        H5Pclose(dcpl);
    if (space >= 0)
        H5Sclose(space);
    return good = done;
}

bool H5Writer::writeFrames(const QString &path, long long frames, long long height, long long width,
                           H5Pixel type, int chunkFrames, int gzip,
                           const std::function<void(int, std::vector<double> &)> &frame)
{
    // The dataset is made by write() with no values; write() takes and releases the lock itself,
    // so this method locks only afterwards.
    if (!write(path, {frames, height, width}, {}, type, chunkFrames, gzip))
        return false;
    std::lock_guard guard(hdf5Lock());
    const hid_t set = H5Dopen2(file, path.toUtf8().constData(), H5P_DEFAULT);
    const hid_t fileSpace = set >= 0 ? H5Dget_space(set) : -1;
    // The extent of one frame in the file selection; its last two entries also shape the 2-D
    // height x width memory space, so the element counts match.
    const hsize_t one[3] = {1, hsize_t(height), hsize_t(width)};
    const hid_t memSpace = H5Screate_simple(2, one + 1, nullptr);
    bool done = set >= 0 && fileSpace >= 0 && memSpace >= 0;
    std::vector<double> values(size_t(height * width));
    for (long long k = 0; done && k < frames; ++k) {
        // The callback runs with the lock held, for k = 0 to frames - 1 in order, and must fill
        // the reused buffer wholly each time.
        frame(int(k), values);
        // Frame k is the hyperslab at {k, 0, 0} with extent {1, height, width}; the loop stops at
        // the first failure.
        const hsize_t start[3] = {hsize_t(k), 0, 0};
        done = H5Sselect_hyperslab(fileSpace, H5S_SELECT_SET, start, nullptr, one, nullptr) >= 0
            && H5Dwrite(set, H5T_NATIVE_DOUBLE, memSpace, fileSpace, H5P_DEFAULT, values.data())
                >= 0;
    }
    if (memSpace >= 0)
        H5Sclose(memSpace);
    if (fileSpace >= 0)
        H5Sclose(fileSpace);
    if (set >= 0)
        H5Dclose(set);
    return good = done;
}

bool H5Writer::attribute(const QString &path, const char *name, const QString &text)
{
    std::lock_guard guard(hdf5Lock());
    if (!good)
        return false;
    const QByteArray value = text.toUtf8();
    const hid_t obj = H5Oopen(file, path.toUtf8().constData(), H5P_DEFAULT);
    const hid_t type = H5Tcopy(H5T_C_S1);
    // A fixed-length C string type sized to the UTF-8 bytes, at least 1 so that an empty text
    // still gives a valid type.
    H5Tset_size(type, size_t(std::max<qsizetype>(value.size(), 1)));
    const hid_t space = H5Screate(H5S_SCALAR);
    // The attribute goes on whatever object `path` opens, group or dataset; a missing object makes
    // the call fail and clears ok().
    const hid_t attr = obj >= 0 ? H5Acreate2(obj, name, type, space, H5P_DEFAULT, H5P_DEFAULT) : -1;
    const bool done = attr >= 0 && H5Awrite(attr, type, value.constData()) >= 0;
    if (attr >= 0)
        H5Aclose(attr);
    H5Sclose(space);
    H5Tclose(type);
    if (obj >= 0)
        H5Oclose(obj);
    return good = done;
}

bool H5Writer::softLink(const QString &target, const QString &link)
{
    std::lock_guard guard(hdf5Lock());
    // Parents of the link become groups, such as /entry/data; the target is stored as a path and
    // resolved only when the link is followed, so it is not checked here.
    if (!good || !makeParents(file, link))
        return good = false;
    return good = H5Lcreate_soft(target.toUtf8().constData(), file, link.toUtf8().constData(),
                                 H5P_DEFAULT, H5P_DEFAULT)
        >= 0;
}

namespace {

std::vector<double> stack(const std::vector<const std::vector<double> *> &frames)
{
    std::vector<double> all;
    for (const auto *f : frames)
        all.insert(all.end(), f->begin(), f->end());
    return all;
}

} // namespace

bool writeH5Scan(const QString &path, const H5ScanFrames &scan, const H5ScanOptions &o)
{
    H5Writer w(path);
    const long long h = scan.height, wd = scan.width;
    // Angles arrive in degrees; with anglesInRadians each is multiplied by pi / 180 and labelled
    // "rad", else written as given with "degree".
    constexpr double degree = 3.141592653589793 / 180;
    const double angleScale = o.anglesInRadians ? degree : 1.0;
    const QString units = o.anglesInRadians ? QStringLiteral("rad") : QStringLiteral("degree");
    if (o.layout == H5ScanOptions::Layout::DataExchange) {
        auto frames = [](const std::vector<std::vector<double>> &list) {
            std::vector<const std::vector<double> *> p;
            for (const auto &f : list)
                p.push_back(&f);
            return p;
        };
        std::vector<double> theta;
        for (double a : scan.anglesDeg)
            theta.push_back(a * angleScale);
        w.write(QStringLiteral("/exchange/data"), {(long long)scan.projections.size(), h, wd},
                stack(frames(scan.projections)), o.pixel, o.chunkFrames, o.gzip);
        if (!scan.flats.empty())
            w.write(QStringLiteral("/exchange/data_white"), {(long long)scan.flats.size(), h, wd},
                    stack(frames(scan.flats)), o.pixel, o.chunkFrames, o.gzip);
        if (!scan.darks.empty())
            w.write(QStringLiteral("/exchange/data_dark"), {(long long)scan.darks.size(), h, wd},
                    stack(frames(scan.darks)), o.pixel, o.chunkFrames, o.gzip);
        if (!theta.empty()) {
            w.write(QStringLiteral("/exchange/theta"), {(long long)theta.size()}, theta,
                    H5Pixel::Float64);
            w.attribute(QStringLiteral("/exchange/theta"), "units", units);
        }
        return w.ok();
    }
    // Darks, the first half of the flats, the projections, the other flats: the keys matter.
    std::vector<const std::vector<double> *> order;
    std::vector<double> keys, angles;
    const double first = scan.anglesDeg.empty() ? 0.0 : scan.anglesDeg.front();
    // Appends a frame pointer, its image key and its angle together, so that all three arrays keep
    // the same length n.
    auto put = [&](const std::vector<double> &frame, int key, double angle) {
        order.push_back(&frame);
        keys.push_back(key);
        angles.push_back(angle * angleScale);
    };
    // Image keys follow NXtomo: 0 projection, 1 flat, 2 dark.
    for (const auto &d : scan.darks)
        put(d, 2, first);
    // Integer half: 3 flats put 1 before the projections and 2 after, and a single flat goes
    // entirely after.
    const size_t half = scan.flats.size() / 2;
    for (size_t i = 0; i < half; ++i)
        put(scan.flats[i], 1, first);
    for (size_t k = 0; k < scan.projections.size(); ++k)
        put(scan.projections[k], 0, k < scan.anglesDeg.size() ? scan.anglesDeg[k] : 0.0);
    for (size_t i = half; i < scan.flats.size(); ++i)
        put(scan.flats[i], 1, first);
    const long long n = (long long)order.size();
    // Creating the detector group also creates /entry, which the NX_class attribute on the next
    // line needs to exist.
    w.group(QStringLiteral("/entry/instrument/detector"));
    w.attribute(QStringLiteral("/entry"), "NX_class", QStringLiteral("NXentry"));
    w.write(QStringLiteral("/entry/instrument/detector/data"), {n, h, wd}, stack(order), o.pixel,
            o.chunkFrames, o.gzip);
    w.write(QStringLiteral("/entry/instrument/detector/image_key"), {n}, keys, H5Pixel::Int32);
    w.write(QStringLiteral("/entry/sample/rotation_angle"), {n}, angles, H5Pixel::Float64);
    w.attribute(QStringLiteral("/entry/sample/rotation_angle"), "units", units);
    w.softLink(QStringLiteral("/entry/instrument/detector/data"),
               QStringLiteral("/entry/data/data"));
    w.softLink(QStringLiteral("/entry/instrument/detector/image_key"),
               QStringLiteral("/entry/data/image_key"));
    w.softLink(QStringLiteral("/entry/sample/rotation_angle"),
               QStringLiteral("/entry/data/rotation_angle"));
    return w.ok();
}
