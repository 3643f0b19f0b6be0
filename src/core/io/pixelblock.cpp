/*
 * Keeps one image's pixels as raw bytes in a QByteArray together with a format tag and the
 * dimensions. allocate() sizes the block and callers fill it through data(). row() and column()
 * read a strided run of raw values and turn it into doubles through convert() and copyStrided().
 * keepRows() and keepColumns() crop in place by copying the kept bytes into a new array.
 * bytesPerPixel() links each format to its size, and every byte offset is computed in qint64.
 */
#include "io/pixelblock.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

// None gives 0, so allocate() refuses it because the total comes out as zero.
int PixelBlock::bytesPerPixel(Format format)
{
    switch (format) {
    case Format::UInt8:
        return 1;
    case Format::UInt16:
        return 2;
    case Format::Int16:
        return 2;
    case Format::UInt32:
    case Format::Int32:
    case Format::Float32:
        return 4;
    case Format::Float64:
        return 8;
    case Format::None:
        break;
    }
    return 0;
}

bool PixelBlock::allocate(int w, int h, Format format)
{
    clear();
    // The product is taken in qint64: 50000 x 50000 x 4 = 10^10 would overflow int. A negative
    // width or height makes the total zero or negative, which is also refused.
    const qint64 total = qint64(w) * qint64(h) * bytesPerPixel(format);
    if (w < 1 || h < 1 || total <= 0 || total > std::numeric_limits<qsizetype>::max())
        return false;
    // resize can throw bad_alloc. Because clear() has already run, a failure leaves an empty block
    // and the old contents are gone.
    try {
        bytes.resize(qsizetype(total));
    } catch (const std::bad_alloc &) {
        bytes = QByteArray();
        return false;
    }
    // The format and size are set only once the bytes exist, so a failed call leaves the None/0
    // state that clear() set.
    fmt = format;
    width = w;
    height = h;
    return true;
}

void PixelBlock::clear()
{
    bytes = QByteArray();
    fmt = Format::None;
    width = 0;
    height = 0;
}

namespace {

// stride is in bytes between consecutive values: row() passes the pixel size and column() passes
// the length of a row in bytes.
template<typename T> void copyStrided(const char *first, qint64 stride, int count, double *buf)
{
    // memcpy per value keeps unaligned reads well defined; compilers turn it into one load.
    for (int i = 0; i < count; ++i) {
        T v;
        std::memcpy(&v, first + qint64(i) * stride, sizeof(T));
        buf[i] = double(v);
    }
}

void convert(PixelBlock::Format format, const char *first, qint64 stride, int count, double *buf)
{
    switch (format) {
    case PixelBlock::Format::UInt8:
        copyStrided<std::uint8_t>(first, stride, count, buf);
        break;
    case PixelBlock::Format::UInt16:
        copyStrided<std::uint16_t>(first, stride, count, buf);
        break;
    case PixelBlock::Format::UInt32:
        copyStrided<std::uint32_t>(first, stride, count, buf);
        break;
    case PixelBlock::Format::Int16:
        copyStrided<std::int16_t>(first, stride, count, buf);
        break;
    case PixelBlock::Format::Int32:
        copyStrided<std::int32_t>(first, stride, count, buf);
        break;
    case PixelBlock::Format::Float32:
        copyStrided<float>(first, stride, count, buf);
        break;
    case PixelBlock::Format::Float64:
        copyStrided<double>(first, stride, count, buf);
        break;
    case PixelBlock::Format::None:
        std::fill(buf, buf + count, 0.0);
        break;
    }
}

} // namespace

void PixelBlock::row(int y, double *buf) const
{
    if (y < 0 || y >= height) {
        std::fill(buf, buf + width, 0.0);
        return;
    }
    const int b = bytesPerPixel(fmt);
    // Row y starts at y * width * b. For example, width 100 with UInt16 and y 3 gives offset 600
    // and stride 2.
    convert(fmt, bytes.constData() + qint64(y) * width * b, b, width, buf);
}

void PixelBlock::column(int x, double *buf) const
{
    if (x < 0 || x >= width) {
        std::fill(buf, buf + height, 0.0);
        return;
    }
    const int b = bytesPerPixel(fmt);
    // Consecutive values of a column lie one row apart. For example, width 100 with Float32 and x
    // 5 gives offset 20 and stride 400.
    convert(fmt, bytes.constData() + qint64(x) * b, qint64(width) * b, height, buf);
}

bool PixelBlock::keepRows(int first, int count)
{
    // Written as first > height - count so that first + count cannot overflow. For example, height
    // 10 with first 8 and count 3 gives 8 > 7, which is refused.
    if (first < 0 || count < 1 || first > height - count)
        return false;
    // Keeping everything needs no copy.
    if (first == 0 && count == height)
        return true;
    const qint64 line = qint64(width) * bytesPerPixel(fmt);
    QByteArray kept(qsizetype(line * count), Qt::Uninitialized);
    std::memcpy(kept.data(), bytes.constData() + first * line, size_t(line * count));
    // Rows are contiguous, so one copy suffices and only the height changes.
    bytes = std::move(kept);
    height = count;
    return true;
}

bool PixelBlock::keepColumns(int first, int count)
{
    if (first < 0 || count < 1 || first > width - count)
        return false;
    if (first == 0 && count == width)
        return true;
    const int b = bytesPerPixel(fmt);
    // Each row's run of count pixels comes from (y * width + first) * b and goes to y * count * b.
    QByteArray kept(qsizetype(qint64(count) * height * b), Qt::Uninitialized);
    for (int y = 0; y < height; ++y) {
        std::memcpy(kept.data() + qint64(y) * count * b,
                    bytes.constData() + (qint64(y) * width + first) * b, size_t(count) * b);
    }
    bytes = std::move(kept);
    width = count;
    return true;
}
