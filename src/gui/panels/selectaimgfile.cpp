#include "panels/selectaimgfile.h"

#include "support/log.h"
#include "support/runproblems.h"
#include "widgets/colorbar.h"
#include "widgets/imgdispwpv.h"
#include "io/imgdata.h"
#include "ui_selectaimgfilebase.h"

#include <QGridLayout>

#include <utility>

SelectAImgFile::SelectAImgFile(QWidget *parent)
    : SelectAFile(parent), base(std::make_unique<Ui::SelectAImgFileBase>()), disp(new ImgDispWPV)
{
    auto *frame = new QFrame(this);
    base->setupUi(frame);
    rowLayout()->addWidget(frame, 0, 5);
    initExpTime = expTime();

    // The base class declares clear() as a signal; the slot of the same name answers it.
    connect(this, &SelectAFile::fileSelected, this, &SelectAImgFile::loadImage);
    connect(this, &SelectAFile::clear, this, &SelectAImgFile::clear);
    connect(disp, &ImgDispWPV::newPosInvY, this, &SelectAImgFile::noticedNewPos);
    connect(base->ShowImg, &QCheckBox::toggled, this, &SelectAImgFile::showImg);
}

SelectAImgFile::~SelectAImgFile()
{
    if (disp && !disp->parent())
        delete disp;
    delete ownImg;
}

ImgDispWPV *SelectAImgFile::display() const
{
    return disp;
}

void SelectAImgFile::setImageSlot(ImgData **slot)
{
    if (!slot || slot == curImg)
        return;
    *slot = std::exchange(*curImg, nullptr);
    curImg = slot;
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
    ImgData *img = newImgData(imgFileTypeOf(fname));
    if (!img) {
        setStat(false);
        return;
    }
    img->filePath = fname;
    if (!img->load()) {
        setStat(false);
        delete img;
        RunProblems::instance().add(RunProblems::FileRefused);
        return;
    }
    emit aboutToReplaceImage();
    if (*curImg) {
        setStat(false);
        delete *curImg;
    }
    setStat(true);
    sizeRefused = false;
    derived = false;
    setPlaceholder(QString());
    *curImg = img;
    QImage picture;
    img->toImage(picture, *disp->cBar());
    disp->setImage(picture);
    // A newly loaded image is shown, even when the display was hidden.
    base->ShowImg->setChecked(true);
    disp->show();
}

bool SelectAImgFile::setDerivedImage(ImgData *img, const QString &note)
{
    if (!img)
        return false;
    if (*curImg && !derived) {
        delete img;
        return false;
    }
    emit aboutToReplaceImage();
    delete *curImg;
    *curImg = img;
    derived = true;
    sizeRefused = false;
    setPlaceholder(note);
    QImage picture;
    img->toImage(picture, *disp->cBar());
    disp->setImage(picture);
    return true;
}

void SelectAImgFile::dropDerivedImage()
{
    if (!holdsDerivedImage())
        return;
    emit aboutToReplaceImage();
    delete *curImg;
    *curImg = nullptr;
    derived = false;
    setPlaceholder(QString());
}

void SelectAImgFile::noticedNewPos(double x, double y)
{
    ImgData *img = *curImg;
    if (!img)
        return;
    double value = 0;
    if (x >= 0 && y >= 0 && x < img->width && y < img->height) {
        const int ix = int(x), iy = int(y);
        value = img->row(iy, img->rowBuf.data())[ix];
    }
    disp->setVal(value);
}

void SelectAImgFile::clear()
{
    if (*curImg)
        emit aboutToReplaceImage();
    delete *curImg;
    *curImg = nullptr;
    sizeRefused = false;
    derived = false;
    setPlaceholder(QString());
    setExpTime(initExpTime);
}

bool SelectAImgFile::checkImageSize(int width, int height, const QString &what)
{
    const ImgData *img = *curImg;
    if (!img || width <= 0 || height <= 0 || (img->width == width && img->height == height)) {
        if (sizeRefused)
            setStat(true);
        sizeRefused = false;
        return true;
    }
    // Checked again (the set finished loading, another image came) against the same size: the
    // refusal is in the log already.
    if (sizeRefused && refusedAgainst == QSize(width, height))
        return false;
    setStat(false);
    sizeRefused = true;
    refusedAgainst = QSize(width, height);
    RunProblems::instance().add(RunProblems::FileRefused);
    logWithFile(QStringLiteral("%1 image size (%2, %3) differs from the projections (%4, %5) :")
                    .arg(what)
                    .arg(img->width)
                    .arg(img->height)
                    .arg(width)
                    .arg(height),
                img->filePath);
    return false;
}

void SelectAImgFile::setExpTime(double time)
{
    base->ExpTimeLE->setText(QString::number(time, 'g', 6));
}

void SelectAImgFile::showImg(bool f)
{
    disp->setVisible(f);
}
