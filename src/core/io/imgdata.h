#pragma once

#include "io/pixelblock.h"

#include <QImage>
#include <QString>

#include <cfloat>
#include <vector>

class ColorScale;

// One projection image file: its size, and its rows and columns as doubles. Each file format
// derives its own reader.
class ImgData
{
public:
    ImgData() = default;
    virtual ~ImgData() = default;
    ImgData(const ImgData &) = delete;
    ImgData &operator=(const ImgData &) = delete;

    // Back to the state of a fresh object.
    virtual void clear();
    // Reads the header: the image size into width and height; true when the file is usable.
    virtual bool readProps(const QString &path, int &width, int &height) = 0;
    // Brings the pixels into memory.
    virtual bool openData() = 0;
    // The values of row y (width doubles) or column x (height doubles), written into buf.
    virtual double *row(int y, double *buf) const = 0;
    virtual double *column(int x, double *buf) const = 0;
    // Keeps only `count` detector lines from `first` on: rows, or columns when `rows` is false.
    // False when the reader cannot or the lines do not lie within the image.
    virtual bool keepLines(int first, int count, bool rows);
    // Bytes one pixel takes in memory once loaded; known after readProps.
    virtual int storedBytesPerPixel() const { return 0; }

    // Reads the file named by filePath; ready tells whether it succeeded.
    bool load();
    // Fills image with the grey picture of this image through the colour scale, whose range
    // becomes the image's extrema unless it is fixed. Does nothing while not ready.
    void toImage(QImage &image, ColorScale &scale);

    bool ready = false;
    double expTime = 1.0; // exposure time recorded in the file, where the format has one
    int width = 0;
    int height = 0;
    QString filePath;
    bool minMaxValid = false;
    double minVal = DBL_MAX;
    double maxVal = -DBL_MAX;
    std::vector<double> rowBuf; // scratch row for GUI-thread callers
    std::vector<double> colBuf; // scratch column, likewise
};

// A reader that brings the whole pixel block into memory when the image is opened: rows and
// columns then come from memory, so several threads may read them at once.
class InMemoryImgData : public ImgData
{
public:
    void clear() override;
    double *row(int y, double *buf) const override;
    double *column(int x, double *buf) const override;
    bool keepLines(int first, int count, bool rows) override;

protected:
    PixelBlock pixels;
};

// One frame of a multi-frame file (an HDF5 scan) or an image computed from frames (the mean of
// the flat frames): its pixels are handed over whole, not read from a file of its own.
class ImgDataFrame : public InMemoryImgData
{
public:
    // Takes the block over and becomes ready; filePath names where the frame came from.
    void adopt(PixelBlock &&block);
    bool readProps(const QString &, int &, int &) override { return false; }
    bool openData() override { return false; }
    int storedBytesPerPixel() const override { return PixelBlock::bytesPerPixel(pixels.format()); }
};

// The kinds of projection file, numbered as the classic type codes (0 ITEX, 1 TIFF, 2 unknown);
// an HDF5 file holds a whole scan.
enum class ImgFileType { Itex = 0, Tiff = 1, Unknown = 2, Hdf5 = 3 };

// ITEX (starts with "IM"), TIFF ("II" or "MM"), HDF5 (the HDF5 signature, or the suffix .h5,
// .hdf5 or .nxs) or unknown.
ImgFileType imgFileTypeOf(const QString &path);

// A cleared reader for a file type of one image, or null for an unknown type or an HDF5 scan
// (which ImgDatas reads frame by frame). The caller owns it.
ImgData *newImgData(ImgFileType type);
