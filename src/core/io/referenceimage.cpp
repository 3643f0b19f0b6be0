/*
 * Owns one ImgData through a raw pointer that the image set reaches via slot(). Every swap goes
 * through replace(), which emits aboutToReplace() before the old image is deleted. The flags m_ok,
 * derived and sizeRefused record where the image came from and whether it is usable. Each public
 * change updates them and then emits changed().
 */
#include "io/referenceimage.h"

#include "io/imgdata.h"
#include "support/log.h"
#include "support/runproblems.h"

ReferenceImage::ReferenceImage(const QString &what, QObject *parent) : QObject(parent), m_what(what)
{
}

ReferenceImage::~ReferenceImage()
{
    delete image;
}

void ReferenceImage::replace(ImgData *img)
{
    // Swapping nothing for nothing changes nothing, so no signal is sent.
    if (image || img)
        emit aboutToReplace();
    // Deleted only after the signal, so readers on other threads have been told to stop first.
    delete image;
    image = img;
}

bool ReferenceImage::load(const QString &fileName)
{
    // The name is kept even when loading fails, while the previous image stays.
    m_path = fileName;
    // An empty name (a setup saved without this image, an empty I0 list) names no file.
    ImgData *img = fileName.isEmpty() ? nullptr : newImgData(imgFileTypeOf(fileName));
    if (img) {
        img->filePath = fileName;
        if (!img->load()) {
            delete img;
            img = nullptr;
            // Only a file that failed to read is counted; an empty name adds no problem.
            RunProblems::instance().add(RunProblems::FileRefused);
        }
    }
    if (!img) {
        m_ok = false;
        emit changed();
        return false;
    }
    replace(img);
    m_ok = true;
    // A new image has not been checked against the projections yet.
    sizeRefused = false;
    derived = false;
    m_note.clear();
    emit changed();
    return true;
}

bool ReferenceImage::setDerived(ImgData *img, const QString &note)
{
    if (!img)
        return false;
    // Ownership of img is always taken: when a chosen image blocks it, img is deleted here.
    if (image && !derived) {
        delete img;
        return false;
    }
    replace(img);
    derived = true;
    sizeRefused = false;
    m_ok = true;
    m_note = note;
    emit changed();
    return true;
}

void ReferenceImage::dropDerived()
{
    // holdsDerived() needs both the flag and an image.
    if (!holdsDerived())
        return;
    replace(nullptr);
    derived = false;
    m_note.clear();
    emit changed();
}

void ReferenceImage::clear()
{
    replace(nullptr);
    m_path.clear();
    sizeRefused = false;
    derived = false;
    m_ok = false;
    m_note.clear();
    emit changed();
}

bool ReferenceImage::checkSize(int width, int height)
{
    // Nothing to compare, or the sizes agree: a refusal made earlier is lifted.
    if (!image || width <= 0 || height <= 0 || (image->width == width && image->height == height)) {
        if (sizeRefused) {
            m_ok = true;
            sizeRefused = false;
            emit changed();
        }
        return true;
    }
    // Checked again (the set finished loading, another image came) against the same size: the
    // refusal is in the log already.
    if (sizeRefused && refusedAgainst == QSize(width, height))
        return false;
    m_ok = false;
    sizeRefused = true;
    refusedAgainst = QSize(width, height);
    RunProblems::instance().add(RunProblems::FileRefused);
    logWithFile(QStringLiteral("%1 image size (%2, %3) differs from the projections (%4, %5) :")
                    .arg(m_what)
                    .arg(image->width)
                    .arg(image->height)
                    .arg(width)
                    .arg(height),
                image->filePath);
    emit changed();
    return false;
}
