// The Python module `zorvik`: the core library's readers, sinograms, reconstruction, centre
// finding, ring removal, XANES maps, registration and result files on numpy arrays.
// Python's headers first: Qt's keyword macros (slots) would break them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "stackrecon.h"

#include "io/h5scan.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "io/resultfile.h"
#include "io/resulttiff.h"
#include "processing/calcparams.h"
#include "processing/corfinder.h"
#include "processing/ringremoval.h"
#include "recon/corsearch.h"
#include "recon/fftworkspace.h"
#include "spectra/alignment.h"
#include "spectra/xanesanalysis.h"
#include "volume/slicedata.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStringList>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace py = pybind11;

namespace {

// ---- Log lines ----------------------------------------------------------------------------

// The core says why a file or a value was refused in the Qt log. While a call of the module
// runs, its thread's lines are kept, to go into the exception or a Python warning, instead of
// onto the terminal.
thread_local QStringList *keptLines = nullptr;
// The handler that was active before the module's own, saved when the module is imported; lines
// logged while no call is keeping them still reach it, so the module adds nothing to the terminal
// output outside its calls.
QtMessageHandler previousHandler = nullptr;

// Qt calls this for every log line of the process. While the logging thread has a LogLines alive,
// warnings and worse go into that list and debug and info lines are dropped. Neither kind is
// passed on, so a refused file's reason appears once, in the exception or warning, and not twice.
// Without a list, the line goes to the previous handler, if there was one.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (keptLines) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            keptLines->append(message);
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// Keeps the log lines of the calling thread while it lives.
class LogLines
{
public:
    // Keeping the outer pointer lets LogLines nest: the destructor hands the thread's lines back
    // to the enclosing list. A py::gil_scoped_release inside the scope does not change threads, so
    // lines that the core logs while the GIL is released still land here.
    LogLines() : outer(keptLines) { keptLines = &lines; }
    ~LogLines() { keptLines = outer; }
    LogLines(const LogLines &) = delete;
    LogLines &operator=(const LogLines &) = delete;

    // Joins the lines into one message, for example "bad header; size mismatch", which withReason
    // appends to an error text.
    std::string text() const { return lines.join(QStringLiteral("; ")).toStdString(); }
    bool isEmpty() const { return lines.isEmpty(); }
    // Each line as a Python warning (the GIL held).
    void warn() const
    {
        for (const QString &line : lines) {
            // Stack level 2 points the warning at the Python caller's line. PyErr_WarnEx returns a
            // negative value when a warnings filter has turned the warning into an error; the
            // pending Python exception is then raised as error_already_set, which stops the
            // remaining lines from being warned.
            if (PyErr_WarnEx(PyExc_RuntimeWarning, line.toUtf8().constData(), 2) < 0)
                throw py::error_already_set();
        }
    }

private:
    QStringList lines;
    QStringList *outer;
};

// With no kept lines, the text is returned unchanged. Otherwise the reasons follow a colon, so
// "cannot read a.tif" becomes "cannot read a.tif: line one; line two".
std::string withReason(const std::string &what, const LogLines &log)
{
    return log.isEmpty() ? what : what + ": " + log.text();
}

// ---- Arrays in ----------------------------------------------------------------------------

// An input array as the module takes it: float32 or float64 as it is, other real types
// converted to float64, C-contiguous, not empty, of one of the ranks allowed.
py::array realArray(const py::handle &object, const char *name, std::initializer_list<int> ranks)
{
    // Every check below works on this handle, so a numpy array is looked at in place and other
    // objects are first turned into one.
    py::array a;
    if (py::isinstance<py::array>(object)) {
        // A numpy array is borrowed, not copied; float32 and float64 arrays therefore reach the
        // core as the caller's own memory.
        a = py::reinterpret_borrow<py::array>(object);
    } else {
        try {
            // Lists, tuples and scalars go through numpy.asarray. Any Python error it raises, such
            // as for a ragged list, is reported as one ValueError naming the argument.
            a = py::module_::import("numpy").attr("asarray")(object);
        } catch (py::error_already_set &) {
            throw py::value_error(std::string(name) + " is not an array of numbers");
        }
    }
    const char kind = a.dtype().kind();
    const auto size = a.dtype().itemsize();
    // Only 4- and 8-byte floats are used as they stand. A float of another width still passes the
    // kind test below and is converted at the end, like integers and booleans. Complex, string and
    // object arrays are refused.
    const bool isFloat = kind == 'f' && (size == 4 || size == 8);
    if (!isFloat && kind != 'f' && kind != 'i' && kind != 'u' && kind != 'b') {
        throw py::value_error(std::string(name) + " must hold real numbers, not "
                              + std::string(py::str(a.dtype())));
    }
    bool rankOk = false;
    std::string wanted;
    // Checks the rank against each allowed one and builds the wanted text, so {2, 3} gives "2-D or
    // 3-D" and {0, 1} gives "0-D or 1-D".
    for (int r : ranks) {
        rankOk = rankOk || a.ndim() == r;
        wanted += (wanted.empty() ? "" : " or ") + std::to_string(r) + "-D";
    }
    if (!rankOk) {
        throw py::value_error(std::string(name) + " must be " + wanted + ", not "
                              + std::to_string(a.ndim()) + "-D");
    }
    // An empty array is refused before any shape is used, so callers may read shape[0] and the
    // last two dimensions without further checks.
    if (a.size() == 0)
        throw py::value_error(std::string(name) + " is empty");
    // Contiguity is checked before the conversion to float64, so a strided integer array is
    // refused too, even though the conversion would have copied it.
    if (!(a.flags() & py::array::c_style)) {
        throw py::value_error(std::string(name)
                              + " must be C-contiguous (numpy.ascontiguousarray makes a copy)");
    }
    // Ints, bools and other float widths become a fresh C-contiguous float64 copy. After this line
    // the array is always float32 or float64, which is all that Doubles and Floats handle.
    if (!isFloat)
        a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(a);
    return a;
}

bool isFloat32(const py::array &a)
{
    // Only float32 is told apart. After realArray, any array that is not float32 is float64.
    return a.dtype().kind() == 'f' && a.dtype().itemsize() == 4;
}

// The values of a checked array as doubles: the array's own for float64, a copy for float32.
// Holds the array, so the pointer stays valid while the GIL is released.
struct Doubles
{
    // The shape is copied out so that later checks need no Python calls. A float32 array is
    // widened into an owned vector; a float64 array is read in place through the held handle.
    explicit Doubles(py::array a) : array(std::move(a))
    {
        for (py::ssize_t d = 0; d < array.ndim(); ++d)
            shape.push_back(array.shape(d));
        if (isFloat32(array)) {
            const auto *f = static_cast<const float *>(array.data());
            copy.assign(f, f + array.size());
            data = copy.data();
        } else {
            data = static_cast<const double *>(array.data());
        }
    }
    // Kept so the numpy buffer outlives every use of data, including the code that runs while the
    // GIL is released.
    py::array array;
    std::vector<py::ssize_t> shape;
    std::vector<double> copy;
    // Points either into copy or into the array's buffer. For a stack it is the first element of
    // the first slice, row-major over shape.
    const double *data = nullptr;
};

// The same as floats.
struct Floats
{
    // The mirror of Doubles: float32 data is used in place and float64 data is narrowed into copy,
    // losing precision beyond float's.
    explicit Floats(py::array a) : array(std::move(a))
    {
        for (py::ssize_t d = 0; d < array.ndim(); ++d)
            shape.push_back(array.shape(d));
        if (isFloat32(array)) {
            data = static_cast<const float *>(array.data());
        } else {
            const auto *v = static_cast<const double *>(array.data());
            copy.assign(v, v + array.size());
            data = copy.data();
        }
    }
    py::array array;
    std::vector<py::ssize_t> shape;
    std::vector<float> copy;
    // Valid while this object lives. For a stack it addresses shape[0] consecutive images of the
    // product of the remaining dimensions.
    const float *data = nullptr;
};

// Projection angles: one finite number per sinogram row.
std::vector<double> anglesFrom(const py::handle &object, py::ssize_t rows)
{
    // Any real 1-D array or sequence is accepted. Integer angles are converted to float64 by
    // realArray.
    const Doubles a(realArray(object, "angles", {1}));
    // There must be exactly one angle per sinogram row: 180 rows need 180 angles, and 181 are
    // refused, not cut short.
    if (a.shape[0] != rows) {
        throw py::value_error("angles has " + std::to_string(a.shape[0])
                              + " values for sinograms of " + std::to_string(rows) + " rows");
    }
    std::vector<double> thetas(a.data, a.data + rows);
    for (size_t i = 0; i < thetas.size(); ++i) {
        // The index in the message is that of the first bad angle. NaN and infinities both fail
        // std::isfinite.
        if (!std::isfinite(thetas[i]))
            throw py::value_error("angles[" + std::to_string(i) + "] is not a finite number");
    }
    return thetas;
}

// None, one centre for all slices, or one per slice; each finite.
std::vector<std::optional<double>> centresFrom(const py::handle &object, py::ssize_t slices)
{
    // Every entry starts empty, so None leaves each sinogram without a centre, to be reconstructed
    // as it stands.
    std::vector<std::optional<double>> centres(static_cast<size_t>(slices));
    if (object.is_none())
        return centres;
    // A 0-D array, such as a plain Python number, is one centre shared by all slices. A 1-D array
    // must give one centre per sinogram.
    const Doubles c(realArray(object, "centre", {0, 1}));
    if (c.shape.size() == 1 && c.shape[0] != slices) {
        throw py::value_error("centre has " + std::to_string(c.shape[0]) + " values for "
                              + std::to_string(slices) + " sinograms");
    }
    for (size_t i = 0; i < centres.size(); ++i) {
        // An empty shape means a scalar, so index 0 is read for every slice. For example,
        // centre=640.5 with three sinograms gives three centres of 640.5.
        const double v = c.data[c.shape.empty() ? 0 : i];
        if (!std::isfinite(v))
            throw py::value_error("centre is not a finite number");
        centres[i] = v;
    }
    return centres;
}

FilterWindow windowFrom(const std::string &word)
{
    // The text is parsed by the core's word table. An unknown word yields no value and is reported
    // with the accepted names.
    const auto w = windowFromWord(QString::fromStdString(word));
    if (!w) {
        throw py::value_error("filter is one of ramlak, shepp-logan, cosine, hamming, hann, not "
                              + word);
    }
    return *w;
}

FilterPadding paddingFrom(const std::string &word)
{
    // Parsed the same way as the window; any word the table does not know raises ValueError.
    const auto p = paddingFromWord(QString::fromStdString(word));
    if (!p)
        throw py::value_error("padding is one of none, zero, edge, not " + word);
    return *p;
}

Precision precisionFrom(const std::string &word)
{
    // Only the two precision words of the core's table are accepted.
    const auto p = precisionFromWord(QString::fromStdString(word));
    if (!p)
        throw py::value_error("precision is double or single, not " + word);
    return *p;
}

int ringSizeFrom(int size)
{
    // The range is checked here only. Sizes 1 and 2 pass and later leave the sinogram unchanged,
    // as removeRings skips any size below 3.
    if (size < 0 || size > maxRingRemovalSize) {
        throw py::value_error("ring_removal is a stripe width of 0 to "
                              + std::to_string(maxRingRemovalSize) + " pixels");
    }
    return size;
}

int threadsFrom(int threads)
{
    // Zero is passed on unchanged; reconstructStack and the XANES code take it to mean one thread
    // per core.
    if (threads < 0)
        throw py::value_error("threads is 0 (one per core) or more");
    return threads;
}

std::optional<CalcRegion> regionFrom(const py::handle &object)
{
    if (object.is_none())
        return std::nullopt;
    // realArray already refuses empty or non-1-D input, so only the length of four is left to
    // check.
    const Doubles r(realArray(object, "region", {1}));
    if (r.shape[0] != 4)
        throw py::value_error("region is (x0, z0, x1, z1)");
    const CalcRegion region{r.data[0], r.data[1], r.data[2], r.data[3]};
    // A NaN bound fails here first, before the ordering test, so the message names the real
    // problem.
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(r.data[i]))
            throw py::value_error("region holds a value that is not a finite number");
    }
    // The negated comparisons also refuse equal bounds, so a region is at least some positive
    // width and height, for example (0, 0, 1, 1).
    if (!(region.x1 > region.x0) || !(region.z1 > region.z0))
        throw py::value_error("region needs x1 > x0 and z1 > z0");
    return region;
}

// ---- Arrays out ---------------------------------------------------------------------------

template<typename T> py::array_t<T> newArray(std::vector<py::ssize_t> shape)
{
    // The array is not initialised: each caller writes every element before it returns.
    return py::array_t<T>(shape);
}

// The grids as (slices, rows, columns): each grid's points of the region (whole grids without
// one) of the largest grid, a smaller grid in its middle, zeros where a grid has no point.
template<typename T>
py::array gridsArray(const std::vector<ReconGrid> &grids, const std::optional<CalcRegion> &region,
                     bool stack)
{
    // The output frame is the largest grid. Sizes come from stackGridSize, so they are all even.
    int largest = 0;
    for (const ReconGrid &g : grids)
        largest = std::max(largest, g.size());
    // Without a region the span covers the whole largest grid. Otherwise resultSpan limits output
    // to the points of the region on a largest × largest grid.
    const ResultSpan span = resultSpan(
        region.value_or(CalcRegion{0, 0, double(largest), double(largest)}), largest, largest);
    std::vector<py::ssize_t> shape{py::ssize_t(span.height), py::ssize_t(span.width)};
    // A stack gets a leading slice axis; a single sinogram returns a plain 2-D array.
    if (stack)
        shape.insert(shape.begin(), py::ssize_t(grids.size()));
    py::array_t<T> out = newArray<T>(shape);
    T *values = out.mutable_data();
    {
        // Only raw memory is touched below, so the GIL can be let go during a copy that may be
        // large.
        py::gil_scoped_release free;
        size_t at = 0;
        for (const ReconGrid &g : grids) {
            // Centres a smaller grid in the largest. For example, largest 512 and a grid of 508
            // give a shift of 2, so output point 0 maps to grid point -2, which is outside and
            // written as 0. Even sizes keep the division exact.
            const long long shift = (largest - g.size()) / 2;
            for (long long z = span.z0; z < span.z0 + span.height; ++z) {
                const long long gz = z - shift;
                for (long long x = span.x0; x < span.x0 + span.width; ++x) {
                    const long long gx = x - shift;
                    const bool inside = gz >= 0 && gz < g.size() && gx >= 0 && gx < g.size();
                    // The grid is read as at(x, z): the column is x and the row is z, matching the
                    // (rows z, columns x) layout of the result.
                    values[at++] = inside ? T(g.at(int(gx), int(gz))) : T(0);
                }
            }
        }
    }
    return out;
}

// ---- Images -------------------------------------------------------------------------------

// The images of a set as (images, height, width) in `dtype`, rows copied as the readers give
// them.
py::array imagesArray(const QList<ImgData *> &images, int width, int height, bool single)
{
    // The layout is image-major, then row, then column. All images are assumed to share the given
    // width and height.
    const std::vector<py::ssize_t> shape{py::ssize_t(images.size()), height, width};
    py::array out = single ? py::array(newArray<float>(shape)) : py::array(newArray<double>(shape));
    void *data = out.mutable_data();
    {
        py::gil_scoped_release free;
        // Room for one row of doubles, handed to row() each time. At least one element, so data()
        // is usable for a width of 0.
        std::vector<double> buf(size_t(std::max(width, 1)));
        size_t at = 0;
        for (const ImgData *img : images) {
            for (int y = 0; y < height; ++y) {
                // Whatever pointer row() returns is read for width values. The loop copies each
                // row before asking for the next, so reusing buf between rows is fine.
                const double *row = img->row(y, buf.data());
                if (single) {
                    auto *f = static_cast<float *>(data) + at;
                    for (int x = 0; x < width; ++x)
                        f[x] = float(row[x]);
                } else {
                    std::copy(row, row + width, static_cast<double *>(data) + at);
                }
                // The cursor moves one row at a time for both dtypes, so it counts elements, not
                // bytes.
                at += size_t(width);
            }
        }
    }
    return out;
}

py::object imageArray(const ImgData *image, bool single)
{
    // A missing flat or dark image becomes None in the result tuple.
    if (!image)
        return py::none();
    // imagesArray only reads the images, so the const_cast only adapts to its list type.
    py::array a = imagesArray(QList<ImgData *>{const_cast<ImgData *>(image)}, image->width,
                              image->height, single);
    // The reshape drops the leading image axis of 1, giving a (height, width) image.
    return a.attr("reshape")(image->height, image->width);
}

bool singleFrom(const std::string &dtype)
{
    // Both numpy's names and the core's precision words are accepted; anything else raises
    // ValueError.
    if (dtype == "float64" || dtype == "double")
        return false;
    if (dtype == "float32" || dtype == "single")
        return true;
    throw py::value_error("dtype is float64 or float32, not " + dtype);
}

QString pathFrom(const py::handle &path)
{
    // os.fspath accepts str and os.PathLike objects, so pathlib paths work wherever a path is
    // taken.
    return QString::fromStdString(py::str(py::module_::import("os").attr("fspath")(path)));
}

void setRowWindow(ImgDatas &set, const py::handle &rows)
{
    // None keeps every detector row.
    if (rows.is_none())
        return;
    // Any two-item sequence of integers is accepted. Other objects fail pybind11's cast before the
    // range check below.
    const auto pair = rows.cast<std::pair<int, int>>();
    // first may equal last, a window of one row. A negative first or a reversed pair is refused
    // before the set is touched.
    if (pair.first < 0 || pair.second < pair.first)
        throw py::value_error("rows is (first, last) with 0 <= first <= last");
    // The window has to be set before any file is added, which is why both readers call this right
    // after creating the set.
    set.setLineWindow(pair.first, pair.second, true);
}

py::dict setInfo(const ImgDatas &set, const QStringList &refused)
{
    py::dict info;
    std::vector<int> positions;
    for (int i = 0; i < set.count(); ++i)
        positions.push_back(set.position(i));
    info["positions"] = positions;
    // With no window the first row is 0; otherwise it is the offset the set reports for the
    // window.
    info["first_row"] = set.windowed() ? set.lineOffset() : 0;
    // The full detector size (height, width), even when a row window keeps fewer rows.
    info["detector_shape"] = py::make_tuple(set.fullHeight, set.fullWidth);
    std::vector<std::string> names;
    for (const QString &r : refused)
        names.push_back(r.toStdString());
    info["refused"] = names;
    return info;
}

py::tuple readImages(const py::object &paths, const py::handle &rows, bool strict,
                     const std::string &dtype)
{
    const bool single = singleFrom(dtype);
    QStringList files;
    // One name is a list of one, not of its letters.
    if (py::isinstance<py::str>(paths) || py::hasattr(paths, "__fspath__")) {
        files << pathFrom(paths);
    } else {
        for (const py::handle &p : paths)
            files << pathFrom(p);
    }
    // An empty iterable is refused before anything is read.
    if (files.isEmpty())
        throw py::value_error("paths is empty");
    ImgDatas set;
    setRowWindow(set, rows);
    QStringList refused;
    // Created before reading, so the reasons for refusal that the core logs while adding files are
    // kept for the error or warnings.
    LogLines log;
    {
        py::gil_scoped_release free;
        for (const QString &file : files) {
            // HDF5 files are refused without being opened, since they belong to read_scan; other
            // files are refused when the set will not add them.
            if (imgFileTypeOf(file) == ImgFileType::Hdf5 || !set.add(file))
                refused << file;
            // In strict mode reading stops at the first refused file, so the error names that file
            // and later files are never opened.
            if (strict && !refused.isEmpty())
                break;
        }
    }
    if (strict && !refused.isEmpty()) {
        // An HDF5 refusal gets a hint to the right function instead of log lines, since no attempt
        // to read was made.
        const std::string why = imgFileTypeOf(refused.first()) == ImgFileType::Hdf5
            ? "an HDF5 scan: read it with read_scan"
            : log.text();
        throw py::value_error("cannot read " + refused.first().toStdString()
                              + (why.empty() ? "" : ": " + why));
    }
    // With strict off, only a set with no readable file is an error; partial reads go on with
    // warnings.
    if (set.count() == 0)
        throw py::value_error(withReason("none of the files could be read", log));
    // Each kept log line becomes a RuntimeWarning, raised only after the GIL is held again.
    log.warn();
    py::array images = imagesArray(set.imgs, set.width, set.height, single);
    return py::make_tuple(images, setInfo(set, refused));
}

py::tuple readScan(const py::handle &path, const py::handle &rows, const std::string &dtype)
{
    const bool single = singleFrom(dtype);
    const QString file = pathFrom(path);
    ImgDatas set;
    setRowWindow(set, rows);
    LogLines log;
    bool ok = false;
    {
        py::gil_scoped_release free;
        // Both conditions are needed: a non-HDF5 path is refused without any attempt to read it.
        ok = imgFileTypeOf(file) == ImgFileType::Hdf5 && set.add(file);
    }
    if (!ok)
        throw py::value_error(withReason("cannot read the scan " + file.toStdString(), log));
    log.warn();
    py::array images = imagesArray(set.imgs, set.width, set.height, single);
    // The flat and dark means are taken from the set. A null pointer, when the file has none,
    // turns into None through imageArray.
    const std::unique_ptr<ImgData> flat = set.takeFlatMean();
    const std::unique_ptr<ImgData> dark = set.takeDarkMean();
    py::dict info = setInfo(set, {});
    const std::vector<double> &deg = set.scanAngles();
    std::vector<double> rad;
    for (double a : deg)
        rad.push_back(a / 180 * 3.141592653589793);
    info["angles_deg"] = py::array_t<double>(py::ssize_t(deg.size()), deg.data());
    info["angles"] = py::array_t<double>(py::ssize_t(rad.size()), rad.data());
    return py::make_tuple(images, imageArray(flat.get(), single), imageArray(dark.get(), single),
                          info);
}

// ---- Sinograms ----------------------------------------------------------------------------

py::array absorbance(const py::handle &projections, const py::handle &flat, const py::handle &dark,
                     const py::handle &centre, double incidentRatio, bool verticalAxis)
{
    // One image (2-D) or a stack (3-D). The last two dimensions are always height and width.
    const Doubles p(realArray(projections, "projections", {2, 3}));
    const bool oneImage = p.shape.size() == 2;
    const py::ssize_t images = oneImage ? 1 : p.shape[0];
    const py::ssize_t height = p.shape[p.shape.size() - 2];
    const py::ssize_t width = p.shape[p.shape.size() - 1];
    std::optional<Doubles> i0, bg;
    // Checks an optional flat or dark image: None leaves it unset; otherwise it must be 2-D and
    // exactly the size of a projection.
    const auto reference = [&](const py::handle &object, const char *name,
                               std::optional<Doubles> &out) {
        if (object.is_none())
            return;
        out.emplace(realArray(object, name, {2}));
        if (out->shape[0] != height || out->shape[1] != width) {
            throw py::value_error(std::string(name) + " is not of the projections' size ("
                                  + std::to_string(height) + ", " + std::to_string(width) + ")");
        }
    };
    reference(flat, "flat", i0);
    reference(dark, "dark", bg);
    // With a vertical axis each image row is one detector line, so there is one sinogram per row
    // and a line is width pixels long. Otherwise each column is a line of height pixels.
    const py::ssize_t slices = verticalAxis ? height : width;
    const int line = int(verticalAxis ? width : height);
    std::optional<double> cor;
    if (!centre.is_none()) {
        try {
            // Only a single number is accepted. An array of centres fails the cast and is reported
            // as a ValueError.
            cor = centre.cast<double>();
        } catch (const py::cast_error &) {
            throw py::value_error("centre is one number here");
        }
        if (!std::isfinite(*cor))
            throw py::value_error("centre is not a finite number");
    }
    // The resampled line must fit on both sides of the centre; h is 0 when it cannot, and that is
    // refused before any output is made.
    const int h = cor ? resampleHalfWidth(*cor, line) : 0;
    if (cor && h == 0) {
        throw py::value_error("centre " + std::to_string(*cor)
                              + " lies too close to an end of the detector line (0 .. "
                              + std::to_string(line - 1) + ")");
    }
    const int samples = cor ? 2 * h - 1 : line;
    // One sinogram per slice, with one row per image, so out[s] is ready for reconstruct.
    py::array_t<double> out = newArray<double>({slices, images, samples});
    double *sgm = out.mutable_data();
    {
        py::gil_scoped_release free;
        // As the sinogram generator: a ratio of 1 adds nothing, so that sinograms stay bit for
        // bit as without it.
        const bool flux = incidentRatio != 1.0 && std::isfinite(incidentRatio) && incidentRatio > 0;
        const double fluxLog = flux ? std::log(incidentRatio) : 0.0;
        // Without a flat the flat line stays 1.0, and without a dark the dark line stays 0.0, for
        // every slice, since lineOf only overwrites them when the image is given.
        std::vector<double> lineBuf(static_cast<size_t>(line)), raw(static_cast<size_t>(samples)),
            a(static_cast<size_t>(samples), 1.0), b(size_t(samples), 0.0);
        // Line s of an image (row s for a vertical axis, else column s), resampled around the
        // centre when there is one.
        const auto lineOf = [&](const double *image, py::ssize_t s, double *into) {
            // Without a centre the line is written straight into the target. With one it goes
            // through lineBuf first, because resampling reads the full line and writes 2h - 1
            // samples.
            double *to = cor ? lineBuf.data() : into;
            for (int k = 0; k < line; ++k)
                to[k] = verticalAxis ? image[s * width + k] : image[k * width + s];
            // Resampling happens on intensities, before the logarithm, as the workbench's
            // generator does it.
            if (cor)
                resampleRow(lineBuf.data(), *cor, h, into);
        };
        for (py::ssize_t s = 0; s < slices; ++s) {
            // The flat and dark lines depend only on the slice, so they are read once for each
            // slice and reused for every image.
            if (i0)
                lineOf(i0->data, s, a.data());
            if (bg)
                lineOf(bg->data, s, b.data());
            for (py::ssize_t i = 0; i < images; ++i) {
                lineOf(p.data + i * height * width, s, raw.data());
                double *row = sgm + (s * images + i) * samples;
                for (int j = 0; j < samples; ++j) {
                    double d0 = a[size_t(j)] - b[size_t(j)];
                    double d1 = raw[size_t(j)] - b[size_t(j)];
                    // Written as !(d > 0) so that NaN, zero and negative differences all count as
                    // 1. For example, flat 1000, dark 100 and I 550 give ln(900 / 450) ≈ 0.693,
                    // while I 80 gives ln(900 / 1).
                    if (!(d0 > 0))
                        d0 = 1.0;
                    if (!(d1 > 0))
                        d1 = 1.0;
                    row[j] = std::log(d0 / d1);
                }
                if (flux) {
                    // Added after the logarithm as a constant per sample: a ratio of 2 raises
                    // every value by ln 2 ≈ 0.693.
                    for (int j = 0; j < samples; ++j)
                        row[j] += fluxLog;
                }
            }
        }
    }
    return out;
}

py::array removeRingsOf(const py::handle &sinogram, int size)
{
    // A 2-D sinogram or a 3-D stack of them.
    const Doubles s(realArray(sinogram, "sinogram", {2, 3}));
    // Only the check matters here; a bad size throws before any memory is allocated for the
    // output.
    ringSizeFrom(size);
    py::array_t<double> out = newArray<double>(s.shape);
    double *values = out.mutable_data();
    // The filter works in place, so the input is copied first and the caller's array is never
    // changed.
    std::copy(s.data, s.data + s.array.size(), values);
    {
        py::gil_scoped_release free;
        const py::ssize_t rows = s.shape[s.shape.size() - 2];
        const py::ssize_t width = s.shape[s.shape.size() - 1];
        // Every sinogram of a stack is filtered on its own, with its rows × width block passed to
        // removeRings.
        const py::ssize_t count = s.shape.size() == 3 ? s.shape[0] : 1;
        for (py::ssize_t k = 0; k < count; ++k)
            removeRings(values + k * rows * width, int(width), int(rows), size);
    }
    // float32 input is filtered in double and rounded back, so the result has the caller's dtype.
    if (isFloat32(s.array))
        return out.attr("astype")("float32").cast<py::array>();
    return out;
}

// ---- Reconstruction -----------------------------------------------------------------------

struct ReconCall
{
    // Owns the checked sinogram array, so the pointers handed to reconstructStack stay valid while
    // the GIL is released.
    Doubles sinograms;
    bool stack = false;
    py::ssize_t rows = 0;
    py::ssize_t width = 0;
    std::vector<double> thetas;
    StackOptions options;
};

ReconCall reconCall(const py::handle &sinograms, const py::handle &angles,
                    const std::string &filter, const std::string &padding, int ringRemoval,
                    const std::string &precision, int threads, const py::handle &region)
{
    // The arguments are checked in order: sinograms, then angles, filter, padding and the rest, so
    // the first bad one is the one reported.
    ReconCall call{Doubles(realArray(sinograms, "sinograms", {2, 3})), false, 0, 0, {}, {}};
    const auto &shape = call.sinograms.shape;
    call.stack = shape.size() == 3;
    call.rows = shape[shape.size() - 2];
    call.width = shape[shape.size() - 1];
    // Fewer than three pixels a row is refused here, before reconstructStack sees the data.
    if (call.width < 3)
        throw py::value_error("sinograms need at least 3 detector pixels a row");
    // reconstructStack takes int sizes, so larger dimensions are refused instead of being cut
    // down.
    if (call.rows > std::numeric_limits<int>::max() || call.width > std::numeric_limits<int>::max())
        throw py::value_error("sinograms are too large");
    call.thetas = anglesFrom(angles, call.rows);
    call.options.filter.window = windowFrom(filter);
    call.options.filter.padding = paddingFrom(padding);
    call.options.ringRemoval = ringSizeFrom(ringRemoval);
    call.options.precision = precisionFrom(precision);
    call.options.threads = threadsFrom(threads);
    call.options.region = regionFrom(region);
    return call;
}

std::vector<ReconGrid> runStack(const std::vector<StackSinogram> &sinograms, const ReconCall &call)
{
    std::vector<ReconGrid> grids;
    std::string failure;
    {
        // Runs without the GIL. A ValueError cannot be raised until the GIL is back, so the
        // message of std::invalid_argument is kept as a string and rethrown after the scope ends.
        py::gil_scoped_release free;
        try {
            grids = reconstructStack(sinograms, int(call.width), call.thetas, call.options);
        } catch (const std::invalid_argument &e) {
            // Other exception types are not caught here and pass on; the scoped release takes the
            // GIL back as the stack unwinds.
            failure = e.what();
        }
    }
    if (!failure.empty())
        throw py::value_error(failure);
    return grids;
}

py::array reconstruct(const py::handle &sinograms, const py::handle &angles,
                      const py::handle &centre, const std::string &filter,
                      const std::string &padding, int ringRemoval, const std::string &precision,
                      int threads, const py::handle &region)
{
    const ReconCall call =
        reconCall(sinograms, angles, filter, padding, ringRemoval, precision, threads, region);
    // A 2-D input is a stack of one sinogram.
    const py::ssize_t count = call.stack ? call.sinograms.shape[0] : 1;
    const std::vector<std::optional<double>> centres = centresFrom(centre, count);
    std::vector<StackSinogram> in(static_cast<size_t>(count));
    for (py::ssize_t k = 0; k < count; ++k)
        in[size_t(k)] = {call.sinograms.data + k * call.rows * call.width, centres[size_t(k)]};
    const std::vector<ReconGrid> grids = runStack(in, call);
    const bool single = call.options.precision == Precision::Single;
    // Single precision returns float32 grids and double returns float64. With stack false the
    // slice axis is left out.
    return single ? gridsArray<float>(grids, call.options.region, call.stack)
                  : gridsArray<double>(grids, call.options.region, call.stack);
}

py::tuple centreScan(const py::handle &sinogram, const py::handle &angles,
                     const py::handle &centres, const std::string &filter,
                     const std::string &padding, int ringRemoval, int threads)
{
    // Reconstruction here is always in double precision over the whole grid; only the trial
    // centres differ.
    const ReconCall call =
        reconCall(sinogram, angles, filter, padding, ringRemoval, "double", threads, py::none());
    if (call.stack)
        throw py::value_error("sinogram must be 2-D (projections x detector pixels)");
    const Doubles c(realArray(centres, "centres", {1}));
    std::vector<StackSinogram> in;
    int smallest = std::numeric_limits<int>::max();
    for (py::ssize_t k = 0; k < c.shape[0]; ++k) {
        if (!std::isfinite(c.data[k]))
            throw py::value_error("centres[" + std::to_string(k) + "] is not a finite number");
        // Every trial points at the same sinogram memory; only the centre, and so the resampling,
        // differs.
        in.push_back({call.sinograms.data, c.data[k]});
        // Tracks the smallest grid among the trials. A centre too close to an end gives 0 here,
        // but runStack refuses it first with its index.
        smallest = std::min(smallest, stackGridSize(in.back(), int(call.width)));
    }
    const std::vector<ReconGrid> grids = runStack(in, call);
    // Every trial is judged within the grid of the trial farthest from the line's middle, as
    // the workbench's scan does.
    const double radius = smallest / 2.0 - 2;
    std::vector<double> figures;
    for (const ReconGrid &g : grids)
        figures.push_back(corScanFigure(g, radius));
    // The slices are stacked at full size, with smaller grids centred in the largest, in the order
    // of the given centres.
    return py::make_tuple(gridsArray<double>(grids, std::nullopt, true),
                          py::array_t<double>(py::ssize_t(figures.size()), figures.data()));
}

py::tuple findCentre(const py::handle &sinogram, const py::handle &angles)
{
    const Doubles s(realArray(sinogram, "sinogram", {2}));
    // The angle count must match the sinogram's first dimension, its rows.
    const std::vector<double> thetas = anglesFrom(angles, s.shape[0]);
    CorEstimate estimate;
    {
        py::gil_scoped_release free;
        estimate = estimateCor(s.data, int(s.shape[1]), int(s.shape[0]), thetas, 0.0);
    }
    const double centre =
        estimate.confidence > 0 ? estimate.centre : std::numeric_limits<double>::quiet_NaN();
    return py::make_tuple(centre, estimate.confidence);
}

py::array anglesOf(int count, double rangeDeg, double originDeg)
{
    if (count < 1)
        throw py::value_error("count must be at least 1");
    // The negated test also refuses a range of NaN or 0.
    if (!std::isfinite(rangeDeg) || !(rangeDeg > 0) || !std::isfinite(originDeg))
        throw py::value_error("range_deg must be positive and origin_deg finite");
    CalcParams params;
    params.dataSetRangeDeg = rangeDeg;
    params.angleOriginDeg = originDeg;
    // The angles come from the core's own routine, so they match the workbench's bit for bit.
    const ProjectionAngles a = projectionAngles(params, count);
    py::array_t<double> out(count);
    double *v = out.mutable_data();
    for (int k = 0; k < count; ++k)
        v[k] = a.at(k);
    return out;
}

// ---- XANES --------------------------------------------------------------------------------

std::vector<XanesReference> referencesFrom(const py::handle &references)
{
    std::vector<XanesReference> refs;
    // None means no references: the maps are returned without fractions.
    if (references.is_none())
        return refs;
    const py::dict dict = references.cast<py::dict>();
    for (const auto &[key, value] : dict) {
        XanesReference ref;
        // The dict key, made a string, becomes the reference's name and later the key of its
        // fraction map.
        ref.name = QString::fromStdString(py::str(key));
        // A str or PathLike value is read as a reference file; anything else must be an (energies,
        // values) pair.
        if (py::isinstance<py::str>(value) || py::hasattr(value, "__fspath__")) {
            QString error;
            // The core's error text is passed on unchanged as the ValueError.
            if (!readXanesReference(pathFrom(value), ref.name, &ref, &error))
                throw py::value_error(error.toStdString());
        } else {
            const auto pair = value.cast<py::tuple>();
            if (pair.size() != 2)
                throw py::value_error("a reference is a file or (energies, values)");
            const Doubles e(realArray(pair[0], "reference energies", {1}));
            const Doubles v(realArray(pair[1], "reference values", {1}));
            // Energies and values must pair up one to one.
            if (e.shape[0] != v.shape[0])
                throw py::value_error("reference energies and values differ in length");
            ref.energies.assign(e.data, e.data + e.shape[0]);
            ref.values.assign(v.data, v.data + v.shape[0]);
        }
        refs.push_back(std::move(ref));
    }
    return refs;
}

py::array floatMap(const std::vector<float> &values, int height, int width)
{
    py::array_t<float> out = newArray<float>({height, width});
    // Copies every value. The vector is assumed to hold height × width floats, row-major.
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
}

py::dict xanesMaps(const py::handle &stack, const py::handle &energies, double edge,
                   const py::handle &references, std::pair<double, double> pre,
                   std::pair<double, double> post, int normOrder, double maskJump, bool sumToOne,
                   double whiteLineRange, int threads)
{
    // The stack is used as float32, so float64 input is narrowed once here.
    const Floats s(realArray(stack, "stack", {3}));
    const Doubles e(realArray(energies, "energies", {1}));
    // There must be one energy per image of the stack.
    if (e.shape[0] != s.shape[0]) {
        throw py::value_error("energies has " + std::to_string(e.shape[0]) + " values for "
                              + std::to_string(s.shape[0]) + " images");
    }
    XanesStack x;
    x.height = int(s.shape[1]);
    x.width = int(s.shape[2]);
    x.energies.assign(e.data, e.data + e.shape[0]);
    for (py::ssize_t i = 0; i < s.shape[0]; ++i)
        x.images.push_back(s.data + i * s.shape[1] * s.shape[2]);
    XanesParams params;
    params.edge = edge;
    params.preFrom = pre.first;
    params.preTo = pre.second;
    params.postFrom = post.first;
    params.postTo = post.second;
    params.normOrder = normOrder;
    params.maskJump = maskJump;
    params.sumToOne = sumToOne;
    params.whiteLineRange = whiteLineRange;
    const std::vector<XanesReference> refs = referencesFrom(references);
    XanesMaps maps;
    QString error;
    bool ok = false;
    {
        py::gil_scoped_release free;
        // The maps are computed without the GIL; any error comes back as text and is raised as a
        // ValueError once the GIL is held again.
        ok = computeXanesMaps(x, params, refs, threadsFrom(threads), &maps, &error);
    }
    if (!ok)
        throw py::value_error(error.toStdString());
    py::dict out;
    out["edge_jump"] = floatMap(maps.edgeJump, maps.height, maps.width);
    out["noise"] = floatMap(maps.noise, maps.height, maps.width);
    out["e0"] = floatMap(maps.e0, maps.height, maps.width);
    out["white_line_energy"] = floatMap(maps.whiteLineEnergy, maps.height, maps.width);
    out["white_line_height"] = floatMap(maps.whiteLineHeight, maps.height, maps.width);
    py::dict fractions;
    for (size_t k = 0; k < maps.fractions.size(); ++k)
        fractions[py::str(maps.names[k].toStdString())] =
            floatMap(maps.fractions[k], maps.height, maps.width);
    out["fractions"] = fractions;
    // Without references there is no fit, so the R-factor is None instead of an array.
    out["rfactor"] = maps.rfactor.empty()
        ? py::object(py::none())
        : py::object(floatMap(maps.rfactor, maps.height, maps.width));
    py::array_t<bool> mask = newArray<bool>({maps.height, maps.width});
    std::copy(maps.mask.begin(), maps.mask.end(), mask.mutable_data());
    out["mask"] = mask;
    // The number of masked pixels the core reports.
    out["masked_count"] = maps.maskedCount;
    return out;
}

py::tuple align(const py::handle &stack, const py::handle &reference)
{
    // 3-D is a stack of images; 4-D is a stack of blocks of slices, registered in three
    // dimensions.
    const Floats s(realArray(stack, "stack", {3, 4}));
    const bool blocks = s.shape.size() == 4;
    const py::ssize_t count = s.shape[0];
    const int depth = blocks ? int(s.shape[1]) : 1;
    const int height = int(s.shape[s.shape.size() - 2]);
    const int width = int(s.shape[s.shape.size() - 1]);
    // The element count of one entry, an image or a block, used to step through both the input and
    // the output.
    const size_t each = size_t(depth) * size_t(height) * size_t(width);
    if (blocks && depth < 4)
        throw py::value_error("blocks of slices need a depth of at least 4");
    std::optional<Floats> own;
    const float *ref = nullptr;
    if (py::isinstance<py::int_>(reference)) {
        // A negative index counts from the end, as in Python: -1, the default, picks the last
        // entry.
        py::ssize_t index = reference.cast<py::ssize_t>();
        if (index < 0)
            index += count;
        if (index < 0 || index >= count)
            throw py::value_error("reference index outside the stack");
        // The reference lies inside the stack itself, so that entry is registered onto itself too.
        ref = s.data + size_t(index) * each;
    } else {
        own.emplace(realArray(reference, "reference", {blocks ? 3 : 2}));
        // A separate reference must match one entry's shape, meaning the stack's shape without its
        // first axis.
        std::vector<py::ssize_t> want(s.shape.begin() + 1, s.shape.end());
        if (own->shape != want)
            throw py::value_error("reference is not of the size of one image of the stack");
        ref = own->data;
    }
    std::vector<py::ssize_t> shape = s.shape;
    py::array_t<float> aligned = newArray<float>(shape);
    py::array_t<double> shifts = newArray<double>({count, 3});
    py::array_t<double> peaks = newArray<double>({count});
    float *out = aligned.mutable_data();
    double *d = shifts.mutable_data();
    double *pk = peaks.mutable_data();
    LogLines log;
    {
        py::gil_scoped_release free;
        // Entries are registered one after another. Each one's shift is estimated against the same
        // reference and then applied to that entry alone.
        for (py::ssize_t i = 0; i < count; ++i) {
            const float *moving = s.data + size_t(i) * each;
            const ImageShift shift = blocks ? estimateShift3D(ref, moving, width, height, depth)
                                            : estimateShift(ref, moving, width, height);
            const std::vector<float> moved = blocks
                ? applyShift3D(moving, width, height, depth, shift.dx, shift.dy, shift.dz)
                : applyShift(moving, width, height, shift.dx, shift.dy);
            std::copy(moved.begin(), moved.end(), out + size_t(i) * each);
            // Each entry's row of shifts is (dx, dy, dz).
            d[3 * i] = shift.dx;
            d[3 * i + 1] = shift.dy;
            d[3 * i + 2] = shift.dz;
            pk[i] = shift.peak;
        }
    }
    // Log lines kept during registration reach Python as warnings only after the GIL is held
    // again.
    log.warn();
    return py::make_tuple(aligned, shifts, peaks);
}

// ---- Result files -------------------------------------------------------------------------

bool isTiffName(const QString &path)
{
    // The suffix test ignores case, so "slice.TIF" is written as a TIFF.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"tif" || suffix == u"tiff";
}

py::array readResult(const py::handle &path, double offset)
{
    const QString file = pathFrom(path);
    LogLines log;
    QFile probe(file);
    // The file is opened once just to look at its first bytes and decide on the reader.
    if (!probe.open(QIODevice::ReadOnly))
        throw py::value_error("cannot open " + file.toStdString());
    const QByteArray magic = probe.read(11);
    probe.close();
    // TIFFs begin with a byte-order mark of "II" or "MM"; any other start is read as a result data
    // file.
    if (magic.startsWith("II") || magic.startsWith("MM")) {
        std::unique_ptr<ImgData> tiff(newImgData(ImgFileType::Tiff));
        tiff->filePath = file;
        bool ok = false;
        {
            py::gil_scoped_release free;
            ok = tiff->load();
        }
        if (!ok)
            throw py::value_error(withReason("cannot read " + file.toStdString(), log));
        // TIFF results come back as float32 (single=true).
        py::array a = imagesArray(QList<ImgData *>{tiff.get()}, tiff->width, tiff->height, true);
        py::array slice = a.attr("reshape")(tiff->height, tiff->width).cast<py::array>();
        // With no offset, the array is returned as read.
        if (offset == 0)
            return slice;
        // Subtracting the offset, then casting, keeps the result float32 whatever dtype the
        // subtraction gives.
        return (slice.attr("__sub__")(py::float_(offset)))
            .attr("astype")("float32")
            .cast<py::array>();
    }
    SliceData slice;
    bool ok = false;
    {
        py::gil_scoped_release free;
        ok = readResultDataSlice(file, slice);
    }
    if (!ok)
        throw py::value_error(withReason("not a result data file: " + file.toStdString(), log));
    py::array_t<double> out = newArray<double>({slice.height, slice.width});
    double *v = out.mutable_data();
    for (int y = 0; y < slice.height; ++y) {
        for (int x = 0; x < slice.width; ++x)
            v[size_t(y) * size_t(slice.width) + size_t(x)] = slice.values[y][x] - offset;
    }
    return out;
}

void writeResult(const py::handle &path, const py::handle &grid, const py::handle &region,
                 int digits, double upper, double lower, double offset)
{
    const QString file = pathFrom(path);
    const Doubles g(realArray(grid, "grid", {2}));
    const int rows = int(g.shape[0]);
    const int columns = int(g.shape[1]);
    // The default region spans the whole grid: x runs over the columns and z over the rows.
    const CalcRegion r =
        regionFrom(region).value_or(CalcRegion{0, 0, double(columns), double(rows)});
    // Any count of digits outside 1 to 17 is refused before the file is touched.
    if (digits < 1 || digits > 17)
        throw py::value_error("digits is 1 to 17");
    LogLines log;
    QString failure;
    {
        py::gil_scoped_release free;
        // The file format follows the name alone; upper, lower, offset and digits apply only to
        // the data-file branch.
        if (isTiffName(file)) {
            failure = writeResultTiff(file, g.data, rows, columns, r);
        } else {
            // The whole text is built in memory first, so the write below is a single call.
            const QByteArray text = formatResultData(g.data, rows, columns, r,
                                                     ResultLimits{upper, lower, offset, digits});
            // The write counts as successful only when every byte of the text is written.
            if (!writeResultFile(file,
                                 [&](QIODevice &out) { return out.write(text) == text.size(); }))
                failure = QStringLiteral("cannot write the file");
        }
    }
    if (!failure.isEmpty())
        throw py::value_error(withReason(file.toStdString() + ": " + failure.toStdString(), log));
}

// Where the HDF5 check program is: ZORVIK_H5CHECK, else the libexec folder of the installation
// the module belongs to, else beside the build tree's module folder. The core then reads every
// HDF5 file in it first, as the program does.
void findCheckProgram()
{
    // A set environment variable wins, with no check that it names an executable.
    const QString set = qEnvironmentVariable("ZORVIK_H5CHECK");
    if (!set.isEmpty()) {
        H5Scan::setCheckProgram(set);
        return;
    }
    Dl_info info{};
    // dladdr on a function of this module gives the path of the loaded shared object; when it
    // fails, no check program is set here.
    if (!dladdr(reinterpret_cast<void *>(&findCheckProgram), &info) || !info.dli_fname)
        return;
    // The candidates are relative to the folder that holds the module.
    const QString here = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    const QStringList candidates{
        QString(here + QStringLiteral("/" ZORVIK_LIBEXEC_FROM_MODULE "/zorvik-h5check")),
        QString(here + QStringLiteral("/../zorvik-h5check"))};
    for (const QString &candidate : candidates) {
        // The first executable candidate is taken, as its canonical path.
        if (QFileInfo(candidate).isExecutable()) {
            H5Scan::setCheckProgram(QFileInfo(candidate).canonicalFilePath());
            return;
        }
    }
}

} // namespace

// Runs once, on import: it sets the docstring and version, takes over the Qt log, locates the
// check program and registers each function.
PYBIND11_MODULE(zorvik, m)
{
    m.doc() = R"(Zorvik's core on numpy arrays: the readers of the workbench, its sinograms, its
filtered back-projection (the same numbers as the program's result files), centre finding,
ring removal, XANES maps, registration and result files.

Sinograms are (projections, detector pixels) or stacks (slices, projections, detector pixels);
angles are in radians; slices are (rows z, columns x) with the centre of rotation on grid point
n / 2. Arrays are float32 or float64 and C-contiguous; other real types are converted; wrong
shapes, empty arrays, non-contiguous arrays and angles that are not finite raise ValueError.)";
    // The version string comes from a build definition.
    m.attr("__version__") = ZORVIK_VERSION;

    // Installed at import so that the core's messages pass through messageHandler from the first
    // call.
    previousHandler = qInstallMessageHandler(messageHandler);
    // Done at import, before any read_images or read_scan call may open an HDF5 file.
    findCheckProgram();

    // Only paths may be given by position; rows, strict and dtype must be named.
    m.def("read_images", &readImages, py::arg("paths"), py::kw_only(), py::arg("rows") = py::none(),
          py::arg("strict") = true, py::arg("dtype") = "float64",
          R"(Reads projection images (ITEX or TIFF), one file each, all of one size.

rows: (first, last) keeps detector rows first .. last only (the row window).
strict: a file that cannot be read raises ValueError; with False it is left out, and its
    position stays a gap (info["positions"]) as in the workbench.
dtype: "float64" or "float32" for the returned images.

Returns (images, info): images (files, height, width); info holds "positions" (each image's
index in `paths`), "first_row" (of the window), "detector_shape" and "refused".)");

    m.def("read_scan", &readScan, py::arg("path"), py::kw_only(), py::arg("rows") = py::none(),
          py::arg("dtype") = "float64",
          R"(Reads a tomography scan from an HDF5 file (NeXus NXtomo or Data Exchange).

Returns (projections, flat, dark, info): projections (frames, height, width); flat and dark
the means of the flat and dark frames (None when the file has none); info holds "angles"
(radians) and "angles_deg" of the projections (empty when the file has none), "positions",
"first_row" and "detector_shape". rows: (first, last) keeps those detector rows only.)");

    // flat and dark may be given by position after projections; centre, incident_ratio and
    // vertical_axis must be named.
    m.def(
        "absorbance", &absorbance, py::arg("projections"), py::arg("flat") = py::none(),
        py::arg("dark") = py::none(), py::kw_only(), py::arg("centre") = py::none(),
        py::arg("incident_ratio") = 1.0, py::arg("vertical_axis") = true,
        R"(The sinograms of projections as the workbench builds them: ln((flat - dark) / (I - dark)),
a difference that is not positive counting as 1, plus ln(incident_ratio) (the flux
correction: the incident intensity of the projections over that of the flat) when it is not 1.

projections: (images, height, width), or one image (height, width); flat and dark: (height,
width), or None (flat 1, dark 0). vertical_axis: slices are image rows (else columns).
centre: None gives every detector pixel; a detector position resamples each line around it
as the workbench does (the intensities, before the logarithm), 2h - 1 samples with the centre
on the middle one: reconstruct such sinograms with centre=None.

Returns (slices, images, samples) float64.)");

    // sinograms, angles and centre may be given by position; the filter and run options must be
    // named.
    m.def("reconstruct", &reconstruct, py::arg("sinograms"), py::arg("angles"),
          py::arg("centre") = py::none(), py::kw_only(), py::arg("filter") = "ramlak",
          py::arg("padding") = "none", py::arg("ring_removal") = 0, py::arg("precision") = "double",
          py::arg("threads") = 0, py::arg("region") = py::none(),
          R"(Filtered back-projection of sinograms, with the workbench's slab kernel on `threads`
threads (0: one per core), the GIL released.

sinograms: (projections, pixels) or (slices, projections, pixels), absorbance.
angles: one per projection, radians, finite.
centre: the detector position of the axis, one number or one per slice; each sinogram is
    resampled around it (linearly, in absorbance) to 2h - 1 samples, h the distance to the
    nearer end. None: the sinograms are centred already (absorbance(..., centre=c)), and
    the slices equal the workbench's to the last bit in double precision.
filter: ramlak, shepp-logan, cosine, hamming, hann. padding: none (the classic circular
    filter), zero or edge. ring_removal: stripe filter width in pixels (below 3: off).
precision: double, or single (float32 out; a lone slice is still computed in double).
region: (x0, z0, x1, z1) in grid points: only that part is computed and returned.

Returns (n, n) or (slices, n, n), n the even part of 2h - 1; slices of a smaller n sit in the
middle of the largest one, with zeros around. A grid value is about 2 mu, mu the linear
attenuation per pixel.)");

    m.def("find_centre", &findCentre, py::arg("sinogram"), py::arg("angles"),
          R"(Estimates the centre of rotation from the sinogram of a whole detector line.

Returns (centre, confidence): centre in detector pixels (NaN when nothing could be estimated),
confidence 0 .. 1; below 0.5 the workbench reports no centre.)");

    m.def("centre_scan", &centreScan, py::arg("sinogram"), py::arg("angles"), py::arg("centres"),
          py::kw_only(), py::arg("filter") = "ramlak", py::arg("padding") = "none",
          py::arg("ring_removal") = 0, py::arg("threads") = 0,
          R"(Reconstructs one sinogram at each trial centre and judges each slice.

Returns (slices, figures): slices (centres, n, n) as reconstruct gives them; figures the
trial-centre figure of each (the least marks the best centre), all judged within the grid of
the trial farthest from the middle of the line.)");

    m.def("remove_rings", &removeRingsOf, py::arg("sinogram"), py::arg("size"),
          R"(Removes detector stripes (rings in the slices) from a sinogram or a stack of them:
sorting-based stripe filter of `size` pixels (below 3: unchanged). Returns a new array.)");

    m.def("angles", &anglesOf, py::arg("count"), py::arg("range_deg") = 180.0,
          py::arg("origin_deg") = 0.0,
          R"(The workbench's projection angles in radians: k * range / count + origin, exactly as
it computes them for `count` images over `range_deg` from `origin_deg`.)");

    // The default post window reaches to infinity, so by default it runs from 20 to the last
    // energy.
    m.def("xanes_maps", &xanesMaps, py::arg("stack"), py::arg("energies"), py::arg("edge"),
          py::kw_only(), py::arg("references") = py::none(),
          py::arg("pre") = std::pair<double, double>(-50, -10),
          py::arg("post") = std::pair<double, double>(20, std::numeric_limits<double>::infinity()),
          py::arg("norm_order") = 1, py::arg("mask_jump") = 5.0, py::arg("sum_to_one") = true,
          py::arg("white_line_range") = 30.0, py::arg("threads") = 0,
          R"(Per-pixel XANES analysis of the slices of one slice position at each energy.

stack: (energies, height, width); energies in eV; edge: the nominal edge energy. pre, post:
windows relative to the edge. references: {name: path or (energies, values)} of normalised
spectra, fitted as non-negative fractions (summing to 1 with sum_to_one).

Returns a dict of (height, width) float32 maps, NaN where a pixel is masked: "edge_jump",
"noise", "e0", "white_line_energy", "white_line_height", "rfactor" (None without references),
"fractions" ({name: map}), "mask" (bool) and "masked_count".)");

    // A default of -1 picks the last entry of the stack as the reference.
    m.def("align", &align, py::arg("stack"), py::arg("reference") = -1,
          R"(Registers every image of a stack (energies, height, width) onto a reference, or every
block of slices of (energies, depth, height, width), by phase correlation to 1/100 pixel.

reference: an index into the stack (the last by default) or an image of one entry's shape.
Returns (aligned, shifts, peaks): the moved images (NaN where nothing came in), the shifts
(dx, dy, dz) that carry each entry onto the reference, and the correlation peaks (0: nothing
registered).)");

    m.def("read_result", &readResult, py::arg("path"), py::kw_only(), py::arg("offset") = 0.0,
          R"(Reads a result of the workbench: a result data file ("#ZRVK-CTImg", float64) or a float
TIFF (float32). offset is subtracted: data files carry the program's data offset (10 unless set
otherwise), TIFFs none.)");

    // The default upper and lower limits of 10 and -10 and the offset of 10 are used only when a
    // result data file is written.
    m.def("write_result", &writeResult, py::arg("path"), py::arg("grid"), py::kw_only(),
          py::arg("region") = py::none(), py::arg("digits") = 6, py::arg("upper") = 10.0,
          py::arg("lower") = -10.0, py::arg("offset") = 10.0,
          R"(Writes a slice (rows, columns) as the workbench does: a float TIFF for a .tif/.tiff
name, else a result data file, whose values outside [lower, upper] become 0 before the offset
is added, written with `digits` significant digits. region: (x0, z0, x1, z1), the whole slice
by default. The file appears complete or not at all.)");
}
