/*
 * Reads ITEX images: a 64-byte header whose bytes 2–3 give the comment length, then a text comment
 * of comma-separated key=value entries, then the pixel block. readProps parses the comment for the
 * image size, bytes per pixel and exposure time, and refuses a file too short for its block.
 * openData reads the whole block into memory as unsigned 16- or 32-bit pixels. openData depends on
 * pixelOffset, bytesPerPixel, width and height, so readProps must run first; load keeps this
 * order.
 */
#include "io/imgdataitex.h"

#include "support/log.h"
#include "support/textutils.h"

#include <QFile>
#include <QtEndian>

namespace {

constexpr int headerSize = 64;

// A key with nothing after it gives 0, and so does text that QString::toInt cannot parse.
int firstInt(const QString &entry, const QString &key)
{
    const QStringList items = itemsAfter(entry, key);
    return items.isEmpty() ? 0 : items.first().toInt();
}

double firstReal(const QString &entry, const QString &key)
{
    const QStringList items = itemsAfter(entry, key);
    return items.isEmpty() ? 0.0 : items.first().toDouble();
}

// A width or height of 0 means the comment did not give it; expTime stays 1.0 when no exposure
// entry appears.
struct CommentProps
{
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    double expTime = 1.0;
    int areaWidth = 0;
    int areaHeight = 0;
};

void matchEntry(const QString &entry, CommentProps &props)
{
    static const QString widthKey = QStringLiteral("Prop_ImageWidth=");
    static const QString heightKey = QStringLiteral("Prop_ImageHeight=");
    static const QString bppKey = QStringLiteral("BytesPerPixel=");
    static const QString exp1Key = QStringLiteral("Prop_ExposureTime1=");
    static const QString exp2Key = QStringLiteral("Prop_ExposureTime2=");
    static const QString areaKey = QStringLiteral("areSource=");

    // Each entry sets the field its key names. A later entry overwrites an earlier one, so
    // whichever exposure-time entry comes last sets expTime.
    if (startsWithKey(entry, widthKey))
        props.width = firstInt(entry, widthKey);
    if (startsWithKey(entry, heightKey))
        props.height = firstInt(entry, heightKey);
    if (startsWithKey(entry, bppKey))
        props.bytesPerPixel = firstInt(entry, bppKey);
    if (startsWithKey(entry, exp1Key))
        props.expTime = firstReal(entry, exp1Key);
    if (startsWithKey(entry, exp2Key))
        props.expTime = firstReal(entry, exp2Key);
    // Commas become spaces and quotes are removed before four numbers are taken. For example,
    // "10,20,522,532" gives an area 512 wide and 512 high.
    if (startsWithKey(entry, areaKey)) {
        QString rest = entry.mid(areaKey.size());
        rest.replace(u',', u' ').remove(u'"');
        int corners[4] = {0, 0, 0, 0};
        for (int &c : corners) {
            QString item;
            rest = takeItem(rest, item);
            c = item.toInt();
        }
        props.areaWidth = corners[2] - corners[0];
        props.areaHeight = corners[3] - corners[1];
    }
}

// Entries are separated by commas outside double quotes; the text after the last comma is no
// entry.
CommentProps parseComment(const QString &comment)
{
    CommentProps props;
    QString entry;
    bool inQuotes = false;
    for (const QChar c : comment) {
        // Quotes are kept in the entry but switch comma splitting off. For example, a="1,2",b=3,
        // yields the two entries a="1,2" and b=3.
        if (c == u'"') {
            inQuotes = !inQuotes;
            entry += c;
        } else if (c == u',' && !inQuotes) {
            matchEntry(entry, props);
            entry.clear();
        } else {
            entry += c;
        }
    }
    return props;
}

} // namespace

void ImgDataITEX::clear()
{
    InMemoryImgData::clear();
    pixelOffset = 0;
    bytesPerPixel = 0;
}

bool ImgDataITEX::readProps(const QString &path, int &w, int &h)
{
    // The outputs are zeroed first so that every refusal below leaves a 0 x 0 size.
    w = 0;
    h = 0;
    pixelOffset = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logWithFile(QStringLiteral("Can not open ITEX file to read props."), path);
        return false;
    }
    const QByteArray head = file.read(10);
    if (head.size() < 10) {
        logWithFile(QStringLiteral("Error on reading ITEX file props."), path);
        return false;
    }
    // The length is a little-endian 16-bit value, so a comment holds at most 65535 bytes. Pixels
    // start after header and comment: a length of 200 gives offset 264.
    const int commentLength = qFromLittleEndian<quint16>(head.constData() + 2);
    pixelOffset = headerSize + commentLength;
    // The size can only come from the comment, so a file without one is refused.
    if (commentLength < 1) {
        logWithFile(QStringLiteral("ITEX file has no comment"), path);
        return false;
    }

    if (!file.seek(headerSize)) {
        logWithFile(QStringLiteral("Error on reading ITEX file props."), path);
        return false;
    }
    const QByteArray comment = file.read(commentLength);
    if (comment.size() < commentLength) {
        logWithFile(QStringLiteral("Error on reading ITEX file props."), path);
        return false;
    }
    const CommentProps props = parseComment(QString::fromUtf8(comment));
    // An explicit width or height of at least 1 wins over the size derived from areSource.
    w = props.width >= 1 ? props.width : props.areaWidth;
    h = props.height >= 1 ? props.height : props.areaHeight;
    expTime = props.expTime;
    bytesPerPixel = props.bytesPerPixel;
    if (w < 1 || h < 1) {
        logWithFile(QStringLiteral("ITEX file gives no image size"), path);
        w = h = 0;
        return false;
    }
    // Only 2 and 4 are accepted because openData maps them to UInt16 and UInt32.
    if (bytesPerPixel != 2 && bytesPerPixel != 4) {
        logWithFile(
            QStringLiteral("ITEX file has BytesPerPixel=%1, not 2 or 4 :").arg(bytesPerPixel),
            path);
        w = h = 0;
        return false;
    }
    // A truncated file is refused: invented pixel values would corrupt every slice.
    const qint64 available = file.size() - pixelOffset;
    // Dividing the available bytes avoids overflow in w*h*bpp. For 1000 x 1000 at 2 bytes,
    // 1,999,999 available bytes give 999,999 pixels, fewer than 1,000,000, so the file is refused.
    if (available < 0 || qint64(w) * h > available / bytesPerPixel) {
        logWithFile(QStringLiteral("ITEX file is shorter than its %1 x %2 x %3 byte pixel block :")
                        .arg(w)
                        .arg(h)
                        .arg(bytesPerPixel),
                    path);
        w = h = 0;
        return false;
    }
    return true;
}

bool ImgDataITEX::openData()
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        logWithFile(QStringLiteral("Can not open ITEX file"), filePath);
        return false;
    }
    const auto format =
        bytesPerPixel == 2 ? PixelBlock::Format::UInt16 : PixelBlock::Format::UInt32;
    // Allocation, seek and a read of exactly pixels.size() bytes must all succeed; otherwise the
    // block is cleared so no partial image remains.
    if (!pixels.allocate(width, height, format) || !file.seek(pixelOffset)
        || file.read(pixels.data(), pixels.size()) != pixels.size()) {
        logWithFile(QStringLiteral("Can not read the ITEX pixel block"), filePath);
        pixels.clear();
        return false;
    }
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    // ITEX pixels are little-endian; on a big-endian host they are swapped in place, counting
    // size/2 or size/4 pixels.
    if (bytesPerPixel == 2)
        qFromLittleEndian<quint16>(pixels.data(), pixels.size() / 2, pixels.data());
    else
        qFromLittleEndian<quint32>(pixels.data(), pixels.size() / 4, pixels.data());
#endif
    // The whole block is in memory now: the file is closed here rather than kept open, so that
    // a set of thousands of projections does not run out of file handles.
    return true;
}
