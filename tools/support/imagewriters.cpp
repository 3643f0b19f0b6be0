/*
 * Writes test images in two formats: ITEX, which is a 64-byte header, a text comment and raw
 * little-endian pixels, and TIFF through libtiff. writeItex16 feeds itexComment and
 * packLittleEndian into writeItex. writeTiff first converts the given doubles to the requested
 * sample type in one buffer, then hands it to libtiff in tiles or strips.
 */
#include "imagewriters.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <tiffio.h>

#include <algorithm>
#include <cstring>

bool writeItex(const QString &path, const QByteArray &comment, const QByteArray &pixelBytes)
{
    // The header is zero-filled except for "IM" at bytes 0-1 and the comment length as a 16-bit
    // little-endian number at bytes 2-3.
    QByteArray header(64, '\0');
    header[0] = 'I';
    header[1] = 'M';
    qToLittleEndian<quint16>(quint16(comment.size()), header.data() + 2);
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves no partial image at `path`.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(header);
    file.write(comment);
    file.write(pixelBytes);
    return file.commit();
}

QByteArray itexComment(int width, int height, int bytesPerPixel, double exposureTime)
{
    // Comma-terminated key=value pairs; the exposure time goes through QString::arg(double), so
    // 1.0 is written as "1".
    return QStringLiteral("Prop_ImageWidth=%1,Prop_ImageHeight=%2,BytesPerPixel=%3,"
                          "Prop_ExposureTime1=%4,")
        .arg(width)
        .arg(height)
        .arg(bytesPerPixel)
        .arg(exposureTime)
        .toUtf8();
}

QByteArray packLittleEndian(const std::vector<std::uint32_t> &pixels, int bytesPerPixel)
{
    // With 2 bytes each value keeps its low 16 bits; with 4 it is written whole.
    QByteArray bytes(qsizetype(pixels.size()) * bytesPerPixel, '\0');
    char *out = bytes.data();
    for (std::uint32_t p : pixels) {
        if (bytesPerPixel == 2)
            qToLittleEndian<quint16>(quint16(p), out);
        else
            qToLittleEndian<quint32>(p, out);
        out += bytesPerPixel;
    }
    return bytes;
}

bool writeItex16(const QString &path, int width, int height,
                 const std::vector<std::uint32_t> &pixels, double exposureTime)
{
    return writeItex(path, itexComment(width, height, 2, exposureTime),
                     packLittleEndian(pixels, 2));
}

namespace {

template<typename T> void store(std::vector<char> &buf, size_t index, double v)
{
    // Converts with a plain C++ cast and copies the bytes in host order into slot `index` of buf.
    const T t = T(v);
    std::memcpy(buf.data() + index * sizeof(T), &t, sizeof(T));
}

} // namespace

bool writeTiff(const QString &path, int width, int height, const std::vector<double> &pixels,
               const TiffOptions &o)
{
    // The libtiff mode letters "b" and "l" choose big- or little-endian byte order for the file.
    const char *mode = o.bigEndian ? "wb" : "wl";
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), mode);
    if (!tif)
        return false;
    const int bytes = o.bitsPerSample / 8;
    const int spp = o.samplesPerPixel;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(o.bitsPerSample));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(spp));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
                 uint16_t(o.floatSamples ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
    // A single sample is tagged grey with zero as black; more samples are tagged RGB, each holding
    // the same value.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 uint16_t(spp == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(o.compression));

    // The image in the file's sample type, every sample of a pixel equal.
    std::vector<char> image(size_t(width) * height * spp * bytes);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        for (int s = 0; s < spp; ++s) {
            const size_t k = i * spp + s;
            if (o.floatSamples)
                store<float>(image, k, pixels[i]);
            else if (bytes == 1)
                store<std::uint8_t>(image, k, pixels[i]);
            else if (bytes == 2)
                store<std::uint16_t>(image, k, pixels[i]);
            else
                store<std::uint32_t>(image, k, pixels[i]);
        }
    }
    const size_t pixelBytes = size_t(spp) * bytes;
    bool ok = true;
    if (o.tiled) {
        // TIFF tile sizes must be multiples of 16; 16 is the smallest.
        const int tile = 16;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(tile));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(tile));
        std::vector<char> buf(size_t(tile) * tile * pixelBytes);
        for (int y0 = 0; y0 < height && ok; y0 += tile) {
            for (int x0 = 0; x0 < width && ok; x0 += tile) {
                // Edge tiles are zero-padded: width 40 gives tiles at x0 = 0, 16 and 32, and the
                // last copies w = 8 pixels per row.
                std::fill(buf.begin(), buf.end(), 0);
                for (int y = y0; y < std::min(height, y0 + tile); ++y) {
                    const int w = std::min(width, x0 + tile) - x0;
                    std::memcpy(buf.data() + size_t(y - y0) * tile * pixelBytes,
                                image.data() + (size_t(y) * width + x0) * pixelBytes,
                                size_t(w) * pixelBytes);
                }
                // TIFFWriteTile returns -1 on error, and writing stops at the first failure.
                ok = TIFFWriteTile(tif, buf.data(), uint32_t(x0), uint32_t(y0), 0, 0) >= 0;
            }
        }
    } else {
        // Rows are written one scanline at a time in order, and libtiff groups them into strips of
        // 3.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(3));
        for (int y = 0; y < height && ok; ++y)
            ok = TIFFWriteScanline(tif, image.data() + size_t(y) * width * pixelBytes, uint32_t(y),
                                   0)
                >= 0;
    }
    // The file is closed on failure too, so libtiff releases it either way.
    TIFFClose(tif);
    return ok;
}
