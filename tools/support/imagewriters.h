#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// Writers of the image files Zorvik reads, for tests, the demo series and benchmarks.

// An ITEX file: the 64-byte header ("IM", comment length, zeros), the comment, then the pixels
// little-endian. `comment` is written as given; itexComment() makes the usual one.
bool writeItex(const QString &path, const QByteArray &comment, const QByteArray &pixelBytes);

QByteArray itexComment(int width, int height, int bytesPerPixel, double exposureTime = 1.0);

// Packs pixels little-endian at 2 or 4 bytes each.
QByteArray packLittleEndian(const std::vector<std::uint32_t> &pixels, int bytesPerPixel);

bool writeItex16(const QString &path, int width, int height,
                 const std::vector<std::uint32_t> &pixels, double exposureTime = 1.0);

struct TiffOptions
{
    int bitsPerSample = 16; // 8, 16 or 32
    bool floatSamples = false; // with 32 bits: IEEE floats
    int samplesPerPixel = 1;
    bool bigEndian = false;
    bool tiled = false; // 16 x 16 tiles, else strips of 3 rows
    int compression = 1; // a libtiff COMPRESSION_ value
};

// A TIFF file of one image; pixels are given as doubles and stored in the sample type asked.
bool writeTiff(const QString &path, int width, int height, const std::vector<double> &pixels,
               const TiffOptions &options = {});
