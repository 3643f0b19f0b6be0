#pragma once

#include <QByteArray>

#include <cstdint>

// The whole pixel block of one image in memory, in native byte order, row 0 first. Rows and
// columns are converted to doubles on request; several threads may read one block at once.
class PixelBlock
{
public:
    enum class Format { None, UInt8, UInt16, UInt32, Int16, Int32, Float32, Float64 };

    static int bytesPerPixel(Format format);

    // Allocates an uninitialised block; false (and an empty block) when it cannot be had.
    bool allocate(int width, int height, Format format);
    void clear();

    char *data() { return bytes.data(); }
    qint64 size() const { return bytes.size(); }
    Format format() const { return fmt; }

    // Writes the values of row y (`width` doubles) or column x (`height` doubles) into buf.
    // An index outside the image gives zeros.
    void row(int y, double *buf) const;
    void column(int x, double *buf) const;

    // Keeps rows (or columns) first .. first + count - 1 only; false, leaving the block as it
    // was, when they do not lie within it.
    bool keepRows(int first, int count);
    bool keepColumns(int first, int count);

    int blockWidth() const { return width; }
    int blockHeight() const { return height; }

private:
    QByteArray bytes;
    Format fmt = Format::None;
    int width = 0;
    int height = 0;
};
