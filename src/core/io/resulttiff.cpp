/*
 * Turns a row-major grid of doubles into a single-channel float TIFF built in memory, then writes
 * it to a file. floatRegion() cuts the grid to the span that resultSpan() gives, with zeros off
 * the grid. encodeFloatTiff() drives libtiff through QBuffer callbacks and keeps libtiff's first
 * error text as the reason. writeResultTiff() chains both with writeResultFile() and returns an
 * empty string on success or a message otherwise.
 */
#include "io/resulttiff.h"

#include "io/resultfile.h"

#include <QBuffer>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>

namespace {

// Beyond this the file would outgrow what a classic TIFF addresses (4 GB) with room to spare.
constexpr long long maxPoints = 1LL << 28;

// libtiff's view of a QBuffer. A seek past the end grows the buffer with zeros.
tmsize_t readBuffer(thandle_t h, void *data, tmsize_t size)
{
    // QIODevice::read gives -1 on error, and that value is passed on to libtiff unchanged.
    return tmsize_t(static_cast<QBuffer *>(h)->read(static_cast<char *>(data), qint64(size)));
}

tmsize_t writeBuffer(thandle_t h, void *data, tmsize_t size)
{
    return tmsize_t(
        static_cast<QBuffer *>(h)->write(static_cast<const char *>(data), qint64(size)));
}

toff_t seekBuffer(thandle_t h, toff_t offset, int whence)
{
    auto *buffer = static_cast<QBuffer *>(h);
    qint64 to = qint64(offset);
    if (whence == SEEK_CUR)
        to += buffer->pos();
    else if (whence == SEEK_END)
        to += buffer->size();
    // A negative target or a refused seek gives (toff_t)-1, which libtiff takes as failure.
    if (to < 0 || !buffer->seek(to))
        return toff_t(-1);
    return toff_t(to);
}

// The buffer belongs to encodeFloatTiff(), which closes it itself.
int closeBuffer(thandle_t)
{
    return 0;
}

toff_t bufferSize(thandle_t h)
{
    return toff_t(static_cast<QBuffer *>(h)->size());
}

// Returning 0 tells libtiff the contents are not mapped, so it uses the read callback.
int noMap(thandle_t, void **, toff_t *)
{
    return 0;
}

void noUnmap(thandle_t, void *, toff_t) { }

// The first error libtiff reports on a handle is kept as the reason; none goes to stderr.
int keepError(TIFF *, void *userData, const char *module, const char *fmt, va_list ap)
{
    // userData is the QString given when the handler was installed.
    auto *error = static_cast<QString *>(userData);
    if (error->isEmpty()) {
        char text[512];
        // Longer messages are cut to 511 characters.
        std::vsnprintf(text, sizeof text, fmt, ap);
        *error =
            QStringLiteral("libtiff: %1: %2")
                .arg(QString::fromLocal8Bit(module ? module : ""), QString::fromLocal8Bit(text));
    }
    return 1;
}

int ignoreWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

struct OptionsFree
{
    void operator()(TIFFOpenOptions *o) const { TIFFOpenOptionsFree(o); }
};

struct TiffClose
{
    void operator()(TIFF *t) const { TIFFClose(t); }
};

} // namespace

FloatRegion floatRegion(const double *grid, int rows, int columns, const CalcRegion &region)
{
    const ResultSpan span = resultSpan(region, rows, columns);
    FloatRegion image;
    image.width = int(span.width);
    image.height = int(span.height);
    // A region above maxPoints, or a missing grid for a nonempty grid size, leaves values empty.
    // encodeFloatTiff() then refuses it at its size check.
    if (span.width * span.height > maxPoints || (grid == nullptr && rows > 0 && columns > 0))
        return image;
    // Points off the grid stay 0.
    image.values.assign(size_t(span.width * span.height), 0.0f);
    // The rows and columns of the region that lie on the grid.
    const long long zFrom = std::max(span.z0, 0LL);
    // For example, z0 -5 with height 20 and 10 rows gives z from 0 to 9, written to output rows 5
    // to 14.
    const long long zTo = std::min(span.z0 + span.height, (long long)rows);
    const long long xFrom = std::max(span.x0, 0LL);
    const long long xTo = std::min(span.x0 + span.width, (long long)columns);
    for (long long z = zFrom; z < zTo; ++z) {
        const double *in = grid + size_t(z) * size_t(columns);
        float *out = image.values.data() + size_t(z - span.z0) * size_t(span.width);
        for (long long x = xFrom; x < xTo; ++x)
            out[x - span.x0] = float(in[x]);
    }
    return image;
}

QByteArray encodeFloatTiff(const FloatRegion &image, QString *error)
{
    QString why;
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        return QByteArray();
    };
    if (image.width < 1 || image.height < 1)
        return fail(
            QStringLiteral("the region %1 x %2 holds no point").arg(image.width).arg(image.height));
    // floatRegion() leaves values empty when the region is too large, so the count no longer
    // matches width x height.
    if (image.values.size() != size_t(image.width) * size_t(image.height))
        return fail(QStringLiteral("the region %1 x %2 is too large for a TIFF")
                        .arg(image.width)
                        .arg(image.height));

    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Opened for reading too, because libtiff is handed a read callback on the same buffer.
    buffer.open(QIODevice::ReadWrite);
    // The options are declared before tif, so they outlive it; the inner scope closes tif first.
    // TIFFClose finishes the file in the buffer before bytes is returned.
    const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepError, &why);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, nullptr);
    bool ok = false;
    {
        const std::unique_ptr<TIFF, TiffClose> tif(
            TIFFClientOpenExt("result", "w", &buffer, readBuffer, writeBuffer, seekBuffer,
                              closeBuffer, bufferSize, noMap, noUnmap, options.get()));
        if (tif) {
            TIFF *t = tif.get();
            // Each step runs only if the one before succeeded. ROWSPERSTRIP 0 lets libtiff choose
            // a strip height for this width.
            ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(image.width))
                && TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(image.height))
                && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1))
                && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(32))
                && TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_IEEEFP))
                && TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK))
                && TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG))
                && TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE))
                && TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
            // libtiff may change a scanline in place (byte swapping): it gets a copy.
            std::vector<float> line(size_t(image.width));
            for (int y = 0; ok && y < image.height; ++y) {
                std::copy_n(image.values.data() + size_t(y) * size_t(image.width), image.width,
                            line.data());
                // TIFFWriteScanline returns 1 on success, and the loop stops at the first failure.
                ok = TIFFWriteScanline(t, line.data(), uint32_t(y), 0) == 1;
            }
            // The directory holds the tags and strip offsets; without it the bytes are not a
            // readable TIFF.
            ok = ok && TIFFWriteDirectory(t);
        }
    }
    if (!ok)
        return fail(why.isEmpty() ? QStringLiteral("libtiff could not write the image") : why);
    return bytes;
}

QString writeResultTiff(const QString &path, const double *grid, int rows, int columns,
                        const CalcRegion &region)
{
    QString why;
    const QByteArray bytes = encodeFloatTiff(floatRegion(grid, rows, columns, region), &why);
    if (bytes.isEmpty())
        return why;
    // A short write counts as failure, so writeResultFile() leaves no partial file under the path.
    if (!writeResultFile(path, [&bytes](QIODevice &d) { return d.write(bytes) == bytes.size(); }))
        return QStringLiteral("Can't write result TIFF file : ") + path;
    return {};
}
