/*
 * Holds a data set's accepted projections with their file positions, and counts refused files from
 * the positions offered. add() advances selected first, then keeps the file only if it loads and
 * matches the size of the first accepted image. selectedCount and refusedCount follow from
 * selected and the list size. clear() also resets the size, so the next add sets it.
 */
#include "imgdatas.h"

#include "app/log.h"
#include "app/runproblems.h"
#include "imgdata.h"

#include <algorithm>
#include <limits>

ImgDatas::ImgDatas(QObject *parent) : QObject(parent) { }

ImgDatas::~ImgDatas()
{
    clear();
}

bool ImgDatas::add(QString filePath)
{
    return add(filePath, selected);
}

bool ImgDatas::add(QString filePath, int position)
{
    // INT_MAX also means the next position, since position + 1 below would overflow.
    if (position < 0 || position == std::numeric_limits<int>::max())
        position = selected;
    // Advanced before loading, so a refused file still counts. Example: adds at 0 and 1 with the
    // second refused give selected 2, count 1, refused 1.
    selected = std::max(selected, position + 1);
    ImgData *img = newImgData(imgFileTypeOf(filePath));
    if (!img)
        return false;
    img->filePath = filePath;
    img->load();
    if (!img->ready) {
        logWithFile(QStringLiteral("File is not ready to access"), filePath);
        delete img;
        return false;
    }
    // A width of 0 means no image yet, so the first accepted one fixes the size for all later
    // ones.
    if (width == 0) {
        width = img->width;
        height = img->height;
    } else if (img->width != width || img->height != height) {
        logWithFile(QStringLiteral("Mismatch image size: (%1, %2) != (%3, %4) : ")
                        .arg(width)
                        .arg(height)
                        .arg(img->width)
                        .arg(img->height),
                    filePath);
        delete img;
        return false;
    }
    imgs.append(img);
    positions.append(position);
    return true;
}

void ImgDatas::clearImgs()
{
    qDeleteAll(imgs);
    imgs.clear();
    positions.clear();
    selected = 0;
}

int ImgDatas::position(int index) const
{
    // An index with no recorded position is returned unchanged.
    return index >= 0 && index < positions.size() ? positions.at(index) : index;
}

int ImgDatas::selectedCount() const
{
    return std::max(selected, count());
}

void ImgDatas::reportRefused() const
{
    RunProblems::instance().add(RunProblems::FileRefused, refusedCount());
    if (refusedCount() > 0)
        qWarning().noquote() << QStringLiteral("%1 of %2 files of the data set were refused; "
                                               "their projections are left out")
                                    .arg(refusedCount())
                                    .arg(selectedCount());
}

void ImgDatas::clear()
{
    clearImgs();
    width = 0;
    height = 0;
}

bool ImgDatas::makeImage(int index, QImage &image, ColorScale &scale)
{
    if (index < 0 || index >= imgs.size())
        return false;
    imgs[index]->toImage(image, scale);
    emit imageUpdated();
    return true;
}

static const ImgData *loaded(ImgData *const *where)
{
    // Null when either pointer level is null or the image is not ready.
    return where && *where && (*where)->ready ? *where : nullptr;
}

const ImgData *ImgDatas::i0Image() const
{
    return loaded(i0Img);
}

const ImgData *ImgDatas::bgImage() const
{
    return loaded(bgImg);
}
