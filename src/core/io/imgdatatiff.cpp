/*
 * Reads single-channel TIFF images through libtiff into an in-memory pixel block. readProps opens
 * the file, checks the image size against fixed limits, the sample layout against the formats
 * read, and the file size against what the header claims, and only then stores the format.
 * openData reopens the file, allocates width x height pixels of that stored format, and fills them
 * strip by strip or tile by tile through copyRect. libtiff's error messages are routed into the
 * debug log once per process, and each handle is closed by TiffCloser on every return path.
 */
#include "io/imgdatatiff.h"

#include "support/log.h"

#include <QFile>
#include <QFileInfo>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Larger images are taken for a lying header rather than allocated.
constexpr qint64 maxPixels = qint64(1) << 30;
// Each side is limited to 2^20 and the pixel total to 2^30, so a 2^20 x 2^20 header passes the
// side check but fails the total.
constexpr uint32_t maxSide = 1u << 20;

void forwardTiffMessage(const char *module, const char *fmt, va_list ap)
{
    char text[512];
    // Longer messages are cut to 511 characters.
    std::vsnprintf(text, sizeof text, fmt, ap);
    qDebug().noquote() << QStringLiteral("libtiff: %1: %2")
                              .arg(QString::fromLocal8Bit(module ? module : ""),
                                   QString::fromLocal8Bit(text));
}

// libtiff prints to stderr by default; its messages belong in the debug log with ours.
void routeTiffMessages()
{
    // call_once installs the handlers only once, even when files are opened from several threads.
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(forwardTiffMessage);
        // A null warning handler drops libtiff's warnings.
        TIFFSetWarningHandler(nullptr);
    });
}

struct TiffCloser
{
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle openTiff(const QString &path)
{
    routeTiffMessages();
    // encodeName gives the path in the local 8-bit file name encoding that TIFFOpen expects.
    return TiffHandle(TIFFOpen(QFile::encodeName(path).constData(), "r"));
}

// The pixel format of the first directory, or None (with the reason) when it is not one we read.
PixelBlock::Format pixelFormat(TIFF *tif, QString &why)
{
    // TIFFGetFieldDefaulted fills in libtiff's default when a tag is absent.
    uint16_t samples = 1, bits = 1, sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    if (samples != 1) {
        why = QStringLiteral("%1 samples per pixel").arg(samples);
        return PixelBlock::Format::None;
    }
    // Unsigned 8, 16 and 32 bits and 32-bit floats are read; every other combination falls through
    // to None with its reason.
    if (sampleFormat == SAMPLEFORMAT_UINT) {
        switch (bits) {
        case 8:
            return PixelBlock::Format::UInt8;
        case 16:
            return PixelBlock::Format::UInt16;
        case 32:
            return PixelBlock::Format::UInt32;
        }
    } else if (sampleFormat == SAMPLEFORMAT_IEEEFP && bits == 32) {
        return PixelBlock::Format::Float32;
    }
    why = QStringLiteral("%1-bit samples of format %2").arg(bits).arg(sampleFormat);
    return PixelBlock::Format::None;
}

// Copies a decoded rectangle (strip or tile) of `rectWidth` pixels per line into the block.
void copyRect(const std::vector<char> &src, qint64 rectWidth, int bytes, PixelBlock &dst,
              int imageWidth, int x0, int y0, int w, int h)
{
    // Line y of the rectangle starts at y x rectWidth in the source and lands at row y0 + y,
    // column x0 in the image. Only w pixels are copied, so tile padding past the image edge is
    // skipped.
    for (int y = 0; y < h; ++y) {
        std::memcpy(dst.data() + (qint64(y0 + y) * imageWidth + x0) * bytes,
                    src.data() + qint64(y) * rectWidth * bytes, size_t(w) * bytes);
    }
}

bool readStrips(TIFF *tif, PixelBlock &dst, int width, int height, int bytes)
{
    uint32_t rowsPerStrip = uint32_t(height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // Clamping to 1 .. height keeps the loop advancing and the buffer no larger than the whole
    // image.
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1u, uint32_t(height));
    std::vector<char> strip(size_t(qint64(rowsPerStrip) * width * bytes));
    for (int y0 = 0; y0 < height; y0 += int(rowsPerStrip)) {
        const int rows = std::min(int(rowsPerStrip), height - y0);
        const tmsize_t want = tmsize_t(qint64(rows) * width * bytes);
        // The strip is found from its first row.
        const tstrip_t index = TIFFComputeStrip(tif, uint32_t(y0), 0);
        // A read shorter than the strip's rows counts as failure, so a truncated file is refused.
        if (TIFFReadEncodedStrip(tif, index, strip.data(), want) < want)
            return false;
        copyRect(strip, width, bytes, dst, width, 0, y0, width, rows);
    }
    return true;
}

bool readTiles(TIFF *tif, PixelBlock &dst, int width, int height, int bytes)
{
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    // The tile sizes are checked before the tile buffer is allocated from them.
    if (tileWidth == 0 || tileHeight == 0 || tileWidth > maxSide || tileHeight > maxSide)
        return false;
    std::vector<char> tile(size_t(qint64(tileWidth) * tileHeight * bytes));
    for (int y0 = 0; y0 < height; y0 += int(tileHeight)) {
        for (int x0 = 0; x0 < width; x0 += int(tileWidth)) {
            const ttile_t index = TIFFComputeTile(tif, uint32_t(x0), uint32_t(y0), 0, 0);
            // Edge tiles are decoded at full tile size and clipped in copyRect. Example: a width
            // of 1000 with 256-wide tiles copies 232 pixels from the tile at x0 = 768.
            if (TIFFReadEncodedTile(tif, index, tile.data(), tmsize_t(tile.size())) < 0)
                return false;
            copyRect(tile, tileWidth, bytes, dst, width, x0, y0,
                     std::min(int(tileWidth), width - x0), std::min(int(tileHeight), height - y0));
        }
    }
    return true;
}

} // namespace

void ImgDataTiff::clear()
{
    InMemoryImgData::clear();
    format = PixelBlock::Format::None;
}

bool ImgDataTiff::readProps(const QString &path, int &w, int &h)
{
    w = 0;
    h = 0;
    format = PixelBlock::Format::None;
    TiffHandle tif = openTiff(path);
    if (!tif) {
        logWithFile(QStringLiteral("Can not open TIFF file to read props."), path);
        return false;
    }
    uint32_t tw = 0, th = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &tw);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &th);
    // These checks run before anything is allocated.
    if (tw < 1 || th < 1 || tw > maxSide || th > maxSide || qint64(tw) * th > maxPixels) {
        logWithFile(
            QStringLiteral("TIFF file has an unusable image size %1 x %2 :").arg(tw).arg(th), path);
        return false;
    }
    QString why;
    const PixelBlock::Format f = pixelFormat(tif.get(), why);
    if (f == PixelBlock::Format::None) {
        logWithFile(QStringLiteral("TIFF file has %1, not one grey channel we read :").arg(why),
                    path);
        return false;
    }
    // A header may claim far more pixels than the file can hold: refuse it before gigabytes are
    // set aside. Uncompressed data must be all there; no compression of these files packs more
    // than a few thousand bytes into one.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    // (The strips' byte counts cannot tell: the library makes them up for a single
    // uncompressed strip.)
    const quint64 needed = quint64(tw) * th * quint64(PixelBlock::bytesPerPixel(f));
    const quint64 stored = quint64(std::max<qint64>(QFileInfo(path).size(), 0));
    const quint64 packing = compression == COMPRESSION_NONE ? 1 : 4096;
    // Example: 1000 x 1000 16-bit pixels need 2,000,000 bytes, so an uncompressed file of
    // 1,500,000 bytes is refused, while a compressed file of 500 bytes is allowed 2,048,000.
    if (needed > stored * packing) {
        logWithFile(QStringLiteral("TIFF file of %1 bytes is too small for %2 x %3 pixels :")
                        .arg(stored)
                        .arg(tw)
                        .arg(th),
                    path);
        return false;
    }
    // The format is stored only after every check passes; each earlier return leaves None.
    format = f;
    w = int(tw);
    h = int(th);
    return true;
}

bool ImgDataTiff::openData()
{
    TiffHandle tif = openTiff(filePath);
    const int bytes = PixelBlock::bytesPerPixel(format);
    // A missing handle or a failed allocation skips reading.
    bool ok = tif && pixels.allocate(width, height, format);
    if (ok) {
        ok = TIFFIsTiled(tif.get()) ? readTiles(tif.get(), pixels, width, height, bytes)
                                    : readStrips(tif.get(), pixels, width, height, bytes);
    }
    if (!ok) {
        logWithFile(QStringLiteral("Can not read the TIFF pixels"), filePath);
        // The block is cleared on failure so no partly filled image is kept.
        pixels.clear();
    }
    return ok;
}
