/*
 * Turns a reader's rows into a picture and picks a reader for a file. load calls readProps, which
 * fills width and height, and then openData, which brings in the pixels. toImage finds the extrema
 * once through the virtual row() and maps every pixel through the colour scale to 8-bit grey.
 * InMemoryImgData serves rows and columns from its PixelBlock; keepLines and adopt replace that
 * block and reset the size, the scratch buffers and the cached extrema together. imgFileTypeOf
 * checks the two-byte ITEX and TIFF marks before the HDF5 test, and newImgData builds a cleared
 * reader.
 */
#include "io/imgdata.h"

#include "support/log.h"
#include "processing/colormapping.h"
#include "io/h5scan.h"
#include "io/imgdataitex.h"
#include "io/imgdatatiff.h"

#include <QFile>

#include <algorithm>

void ImgData::clear()
{
    ready = false;
    expTime = 1.0;
    width = 0;
    height = 0;
    // Extrema start at DBL_MAX and -DBL_MAX so that the first row's minimum and maximum replace
    // them when toImage recomputes.
    minMaxValid = false;
    minVal = DBL_MAX;
    maxVal = -DBL_MAX;
    rowBuf = {};
    colBuf = {};
}

void InMemoryImgData::clear()
{
    ImgData::clear();
    pixels.clear();
}

double *InMemoryImgData::row(int y, double *buf) const
{
    pixels.row(y, buf);
    return buf;
}

double *InMemoryImgData::column(int x, double *buf) const
{
    pixels.column(x, buf);
    return buf;
}

bool ImgData::keepLines(int, int, bool)
{
    return false;
}

bool InMemoryImgData::keepLines(int first, int count, bool rows)
{
    // After a trim, width and height follow the smaller block and the buffers are resized to
    // match. The cached extrema are dropped because the removed lines may have held them.
    if (!(rows ? pixels.keepRows(first, count) : pixels.keepColumns(first, count)))
        return false;
    width = pixels.blockWidth();
    height = pixels.blockHeight();
    rowBuf.assign(size_t(width), 0.0);
    colBuf.assign(size_t(height), 0.0);
    minMaxValid = false;
    return true;
}

void ImgDataFrame::adopt(PixelBlock &&block)
{
    pixels = std::move(block);
    width = pixels.blockWidth();
    height = pixels.blockHeight();
    rowBuf.assign(size_t(width), 0.0);
    colBuf.assign(size_t(height), 0.0);
    minMaxValid = false;
    // An empty block leaves the frame not ready, so toImage does nothing for it.
    ready = width > 0 && height > 0;
}

bool ImgData::load()
{
    ready = false;
    // readProps writes the size straight into the width and height members through its reference
    // parameters.
    if (!readProps(filePath, width, height))
        return false;
    minMaxValid = false;
    if (!openData()) {
        logWithFile(QStringLiteral("Can not open ImgData"), filePath);
        return false;
    }
    // rowBuf holds the width doubles that row() writes and colBuf the height doubles that column()
    // writes.
    rowBuf.assign(size_t(width), 0.0);
    colBuf.assign(size_t(height), 0.0);
    ready = true;
    return true;
}

void ImgData::toImage(QImage &image, ColorScale &scale)
{
    if (!ready)
        return;
    // The extrema are computed once and cached until clear, keepLines or adopt resets minMaxValid.
    // Each row is fetched through row() into rowBuf.
    if (!minMaxValid) {
        minVal = DBL_MAX;
        maxVal = -DBL_MAX;
        for (int y = 0; y < height; ++y) {
            const double *r = row(y, rowBuf.data());
            const auto [lo, hi] = std::minmax_element(r, r + width);
            minVal = std::min(minVal, *lo);
            maxVal = std::max(maxVal, *hi);
        }
        minMaxValid = true;
    }
    // A fixed scale keeps its own range, so the picture is not stretched to this image.
    if (!scale.isFixed()) {
        scale.setMinV(minVal);
        scale.setMaxV(maxVal);
    }
    const ColorMapping mapping = scale.mapping();
    image = QImage(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        const double *r = row(y, rowBuf.data());
        // Rows are written through scanLine because a QImage line may be padded beyond width
        // bytes.
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            line[x] = uchar(mapping.valueToGray(r[x]));
    }
}

namespace {

// Reads the first two bytes of a file; false when it cannot be opened or is shorter.
bool startsWith(const QString &path, const char *which, const QByteArray &a, const QByteArray &b)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logWithFile(QStringLiteral("Check File Type (%1):: Can not open").arg(QLatin1String(which)),
                    path);
        return false;
    }
    const QByteArray head = file.read(2);
    return head.size() == 2 && (head == a || head == b);
}

} // namespace

ImgFileType imgFileTypeOf(const QString &path)
{
    // ITEX has one mark, so "IM" is passed as both choices. Each check opens the file again and
    // logs when it cannot be opened.
    if (startsWith(path, "ITEX", "IM", "IM"))
        return ImgFileType::Itex;
    if (startsWith(path, "TIFF", "II", "MM"))
        return ImgFileType::Tiff;
    if (looksLikeHdf5(path))
        return ImgFileType::Hdf5;
    logWithFile(QStringLiteral("Unknown file type : "), path);
    return ImgFileType::Unknown;
}

ImgData *newImgData(ImgFileType type)
{
    ImgData *img = nullptr;
    if (type == ImgFileType::Itex)
        img = new ImgDataITEX;
    else if (type == ImgFileType::Tiff)
        img = new ImgDataTiff;
    // Only ITEX and TIFF get a reader; every other type returns null.
    if (img)
        img->clear();
    return img;
}
