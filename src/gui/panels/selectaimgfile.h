#pragma once

#include "panels/selectafile.h"

#include <QSize>

#include <QPointer>

#include <memory>

class ImgData;
class ImgDispWPV;
namespace Ui {
class SelectAImgFileBase;
}

// A file panel that loads its file as an image, shows it in its own display (which the main
// window places) and carries an exposure time. The image is kept where the owner of the data
// says (setImageSlot), and the image set reads it there.
class SelectAImgFile : public SelectAFile
{
    Q_OBJECT

public:
    explicit SelectAImgFile(QWidget *parent = nullptr);
    ~SelectAImgFile() override;

    ImgData *image() const { return *curImg; }
    // Where the current image is kept; the image set refers to it.
    ImgData **imgSlot() { return curImg; }
    // Keeps the image in `slot` from now on (the current one moves there); whoever holds the
    // slot deletes what is left in it at the end.
    void setImageSlot(ImgData **slot);
    // The display, without parent until the owner places it (the owner then deletes it).
    ImgDispWPV *display() const;
    double expTime() const;
    // Marks the field red, as for an unreadable file, while the image is not of the size of
    // the projections (width x height) and says so in the log, naming the file; green again
    // once the sizes agree. Without image or projections nothing is checked. `what` names the
    // image in the message ("I0", "Background"). False when the size differs.
    bool checkImageSize(int width, int height, const QString &what);
    // Takes over an image made from the data set (the mean of the flat frames of a scan) as the
    // current one, with `note` shown in the empty path field; an image chosen by file name stays
    // and the made one is deleted. True when it was taken.
    bool setDerivedImage(ImgData *img, const QString &note);
    // Whether the current image was made from a data set rather than chosen by file name.
    bool holdsDerivedImage() const { return derived && *curImg; }
    // Forgets an image made from a data set (a chosen one stays).
    void dropDerivedImage();

public slots:
    void noticedNewPos(double x, double y);
    void clear();
    void setExpTime(double time);

signals:
    // The current image is about to change; whoever reads it on another thread must stop.
    void aboutToReplaceImage();

private slots:
    void loadImage(const QString &fname);
    void showImg(bool f);

private:
    std::unique_ptr<Ui::SelectAImgFileBase> base;
    QPointer<ImgDispWPV> disp;
    ImgData *ownImg = nullptr;
    ImgData **curImg = &ownImg;
    double initExpTime = 0.05;
    bool sizeRefused = false;
    bool derived = false;
    QSize refusedAgainst; // the projection size of the last refusal
};
