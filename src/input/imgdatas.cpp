#include "imgdatas.h"

#include "app/log.h"
#include "imgdata.h"

ImgDatas::ImgDatas(QObject *parent) : QObject(parent) { }

ImgDatas::~ImgDatas()
{
    clear();
}

bool ImgDatas::add(QString filePath)
{
    ImgData *img = create(fileType(filePath));
    if (!img)
        return false;
    img->filePath = filePath;
    img->load();
    if (!img->ready) {
        logWithFile(QStringLiteral("File is not ready to access"), filePath);
        delete img;
        return false;
    }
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
    return true;
}

void ImgDatas::clearImgs()
{
    qDeleteAll(imgs);
    imgs.clear();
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
