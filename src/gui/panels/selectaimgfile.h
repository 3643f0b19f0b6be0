#pragma once

#include "panels/selectafile.h"

#include <QPointer>
#include <functional>

class ImgData;
class ImgDispWPV;
class ReferenceImage;
namespace Ui {
class SelectAImgFileBase;
}

// A file panel that shows an I0 or background image: its file (green when usable, red when it
// could not be read or has another size than the projections), what a made image is, the image
// in its own display (which the main window places) and an exposure time. It is a view of a
// ReferenceImage: of its own, or of the session's once setReference() is called.
class SelectAImgFile : public SelectAFile
{
    Q_OBJECT

public:
    explicit SelectAImgFile(QWidget *parent = nullptr);
    ~SelectAImgFile() override;

    ReferenceImage *reference() const { return ref; }
    const ImgData *image() const;
    // Shows `image` from now on; choosing and clearing go through `load` and `clearIt` (the
    // session's, which stop a run that reads the image first); the exposure time is a setting.
    void setReference(ReferenceImage *image, std::function<void(const QString &)> load,
                      std::function<void()> clearIt, Settings *settings, Settings::Key expTime);
    // The display, without parent until the owner places it (the owner then deletes it).
    ImgDispWPV *display() const;
    double expTime() const;

public slots:
    void noticedNewPos(double x, double y);
    void setExpTime(double time);

private slots:
    void showImg(bool f);

private:
    void showReference();

    std::unique_ptr<Ui::SelectAImgFileBase> base;
    QPointer<ImgDispWPV> disp;
    ReferenceImage *ref;
    const ImgData *shown = nullptr; // the image the display shows
    std::function<void(const QString &)> loader;
    std::function<void()> clearer;
    Settings *expSettings = nullptr;
    Settings::Key expKey = Settings::KeyCount;
};
