/*
 * A file-chooser row that loads the chosen image, shows it in its own display and reports the
 * pixel value under the cursor. fileSelected triggers loadImage, which replaces curImg only after
 * the new file has loaded and emits aboutToReplaceImage first. clear() drops the image and
 * restores the exposure time read at construction.
 */
#include "selectaimgfile.h"

#include "display/colorbar.h"
#include "display/imgdispwpv.h"
#include "imgdata.h"
#include "ui_selectaimgfilebase.h"

#include <QGridLayout>

SelectAImgFile::SelectAImgFile(QWidget *parent)
    : SelectAFile(parent), base(std::make_unique<Ui::SelectAImgFileBase>()), disp(new ImgDispWPV)
{
    auto *frame = new QFrame(this);
    base->setupUi(frame);
    rowLayout()->addWidget(frame, 0, 5);
    // Read after setupUi, so it holds the form's starting text as a number.
    initExpTime = expTime();

    // The base class declares clear() as a signal; the slot of the same name answers it.
    connect(this, &SelectAFile::fileSelected, this, &SelectAImgFile::loadImage);
    connect(this, &SelectAFile::clear, this, &SelectAImgFile::clear);
    connect(disp, &ImgDispWPV::newPosInvY, this, &SelectAImgFile::noticedNewPos);
    connect(base->ShowImg, &QCheckBox::toggled, this, &SelectAImgFile::showImg);
}

SelectAImgFile::~SelectAImgFile()
{
    // Deleted here only while it has no parent, since a parent deletes its children itself.
    if (disp && !disp->parent())
        delete disp;
    delete curImg;
}

ImgDispWPV *SelectAImgFile::display() const
{
    return disp;
}

double SelectAImgFile::expTime() const
{
    return base->ExpTimeLE->text().toDouble();
}

void SelectAImgFile::loadImage(const QString &fname)
{
    // An empty name (a setup saved without this image, an empty I0 list) names no file.
    if (fname.isEmpty()) {
        setStat(false);
        return;
    }
    ImgData *img = ::create(fileType(fname));
    if (!img) {
        setStat(false);
        return;
    }
    img->filePath = fname;
    if (!img->load()) {
        setStat(false);
        delete img;
        return;
    }
    // Any failure above returns before this point, leaving the current image and its status as
    // they were.
    emit aboutToReplaceImage();
    if (curImg) {
        setStat(false);
        delete curImg;
    }
    setStat(true);
    curImg = img;
    QImage picture;
    curImg->toImage(picture, *disp->cBar());
    disp->setImage(picture);
    // A newly loaded image is shown, even when the display was hidden.
    base->ShowImg->setChecked(true);
    disp->show();
}

void SelectAImgFile::noticedNewPos(double x, double y)
{
    if (!curImg)
        return;
    double value = 0;
    // Positions outside the image show 0; inside, x and y are truncated to a pixel whose row is
    // read into rowBuf.
    if (x >= 0 && y >= 0 && x < curImg->width && y < curImg->height) {
        const int ix = int(x), iy = int(y);
        value = curImg->row(iy, curImg->rowBuf.data())[ix];
    }
    disp->setVal(value);
}

void SelectAImgFile::clear()
{
    if (curImg)
        emit aboutToReplaceImage();
    delete curImg;
    curImg = nullptr;
    setExpTime(initExpTime);
}

void SelectAImgFile::setExpTime(double time)
{
    base->ExpTimeLE->setText(QString::number(time, 'g', 6));
}

void SelectAImgFile::showImg(bool f)
{
    disp->setVisible(f);
}
