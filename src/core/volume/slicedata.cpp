#include "volume/slicedata.h"

#include <QDebug>
#include <QFile>
#include <QImageReader>

#include <cmath>
#include <limits>

namespace {

constexpr double startMin = std::numeric_limits<double>::max();
constexpr double startMax = -std::numeric_limits<double>::max();

// A decimal integer that fits in 32 bits, or 0.
int intItem(const QByteArray &item)
{
    bool ok = false;
    const int v = item.toInt(&ok, 10);
    return ok ? v : 0;
}

// A real; text that is not a finite number reads as 0, so that infinities and NaN never reach
// the value range and the histogram.
double realItem(const QByteArray &item)
{
    bool ok = false;
    const double v = item.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// Makes the array of height rows of width zeros, refusing sizes out of int range or beyond
// maxSliceValues with a message naming the file.
bool makeArray(SliceData &slice, qint64 width, qint64 height, const QString &fname)
{
    if (width <= 0 || height <= 0)
        return false;
    if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max()
        || width > maxSliceValues / height) {
        qWarning().noquote() << "Slice too large:" << width << "x" << height << fname;
        return false;
    }
    slice.width = int(width);
    slice.height = int(height);
    slice.values = QList<QList<double>>(slice.height, QList<double>(slice.width, 0.0));
    slice.vMin = startMin;
    slice.vMax = startMax;
    return true;
}

// Stores v at (x, y) when that lies in the array; x and y may be any 64-bit position.
void storeValue(SliceData &slice, qint64 x, qint64 y, double v)
{
    if (x < 0 || y < 0 || x >= slice.width || y >= slice.height)
        return;
    slice.values[qsizetype(y)][qsizetype(x)] = v;
    if (v < slice.vMin)
        slice.vMin = v;
    if (v > slice.vMax)
        slice.vMax = v;
}

// The longest line we read in one piece: real lines are a few dozen characters, and a file
// without line ends must not be pulled into memory whole. A longer line is read in pieces, each
// taken as a line of its own.
constexpr qint64 maxLineLength = 1 << 16;

// Reads lines of at most maxLineLength characters into one buffer kept for the whole file:
// QIODevice::readLine(maxSize) would allocate maxSize bytes for every line, which for the
// hundreds of thousands of lines of a slice stack is most of the reading time.
class LineReader
{
public:
    explicit LineReader(QIODevice &device) : device(device), buffer(maxLineLength + 1, '\0') { }
    bool atEnd() const { return device.atEnd(); }
    QByteArray next()
    {
        const qint64 n = device.readLine(buffer.data(), buffer.size());
        return n > 0 ? QByteArray(buffer.constData(), n) : QByteArray();
    }

private:
    QIODevice &device;
    QByteArray buffer;
};

// Opens a text file whose first line begins with `magic`, leaving it positioned after that line.
bool openWithMagic(QFile &file, const QByteArray &magic)
{
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.peek(magic.size()) != magic)
        return false;
    LineReader(file).next();
    return true;
}

} // namespace

double SliceData::value(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    if (isImage)
        return image.pixel(x, y) & 0xff;
    if (y >= values.size() || x >= values[y].size())
        return 0;
    return values[y][x];
}

bool readImageSlice(const QString &fname, SliceData &slice)
{
    QImageReader reader(fname);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return false;
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maxSliceValues) {
        qWarning().noquote() << "Slice too large:" << size.width() << "x" << size.height() << fname;
        return false;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()
        || qint64(image.width()) * image.height() > maxSliceValues)
        return false;
    slice.isImage = true;
    slice.image = image;
    slice.width = image.width();
    slice.height = image.height();
    slice.vMin = startMin;
    slice.vMax = startMax;
    for (int y = 0; y < slice.height; ++y) {
        for (int x = 0; x < slice.width; ++x) {
            const double v = image.pixel(x, y) & 0xff;
            slice.vMin = std::min(slice.vMin, v);
            slice.vMax = std::max(slice.vMax, v);
        }
    }
    return true;
}

bool readResultDataSlice(const QString &fname, SliceData &slice)
{
    QFile file(fname);
    if (!openWithMagic(file, QByteArrayLiteral("#ZRVK-CTImg")))
        return false;

    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool made = false;
    // Where data position (originX, originY) lands in the array. The workbench writes absolute
    // positions, x from Range_X0 and y from Range_Y0; placing them relative to that corner lets
    // a file of a region that does not start at (0, 0) fill its array instead of losing its far
    // rows and columns. For a region at (0, 0) the positions are the indices as they stand.
    qint64 originX = 0, originY = 0;
    LineReader lines(file);
    while (!lines.atEnd()) {
        const QList<QByteArray> items = lines.next().simplified().split(' ');
        if (items.size() == 1 && items[0].isEmpty())
            continue;
        if (items[0] == "#") {
            if (items.size() >= 4) {
                const QByteArray &key = items[1];
                if (key == "Range_X0")
                    x0 = intItem(items[3]);
                else if (key == "Range_Y0")
                    y0 = intItem(items[3]);
                else if (key == "Range_X1")
                    x1 = intItem(items[3]);
                else if (key == "Range_Y1")
                    y1 = intItem(items[3]);
            }
            continue;
        }
        if (!made) {
            const qint64 width = qint64(x1) - x0 + 1;
            const qint64 height = qint64(y1) - y0 + 1;
            if (x1 <= 0 || y1 <= 0 || width <= 0 || height <= 0)
                continue;
            if (!makeArray(slice, width, height, fname))
                return false;
            made = true;
            originX = x0;
            originY = y0;
        }
        if (items.size() >= 3)
            storeValue(slice, intItem(items[0]) - originX, intItem(items[1]) - originY,
                       realItem(items[2]));
    }
    return made;
}

bool readSliceTextSlice(const QString &fname, SliceData &slice)
{
    QFile file(fname);
    if (!openWithMagic(file, QByteArrayLiteral("## 240301")))
        return false;

    // X-NUM and Y-NUM state one more than the array's size; kept wide so that "minus one" of any
    // 32-bit number stays defined.
    qint64 width = 0, height = 0;
    bool made = false;
    qint64 originX = 0, originY = 0;
    LineReader lines(file);
    while (!lines.atEnd()) {
        const QList<QByteArray> items = lines.next().replace(',', ' ').simplified().split(' ');
        if (items.size() == 1 && items[0].isEmpty())
            continue;
        if (items[0].startsWith('#')) {
            if (items.size() == 3 && !made) {
                bool ok = false;
                const qint64 n = qint64(items[2].toInt(&ok, 10)) - 1;
                if (items[1] == "X-NUM")
                    width = ok ? n : -1;
                else if (items[1] == "Y-NUM")
                    height = ok ? n : -1;
            }
            continue;
        }
        if (!made) {
            if (width <= 0 || height <= 0)
                continue;
            if (!makeArray(slice, width, height, fname))
                return false;
            made = true;
            originX = intItem(items[0]);
            originY = items.size() >= 2 ? intItem(items[1]) : 0;
        }
        if (items.size() >= 3)
            storeValue(slice, intItem(items[0]) - originX, intItem(items[1]) - originY,
                       realItem(items[2]));
    }
    return made;
}
