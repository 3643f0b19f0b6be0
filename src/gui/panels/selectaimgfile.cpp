/*
 * Shows a reference image beside the inherited file panel: the file's status and note, the picture
 * in a separate ImgDispWPV, the pixel value under the cursor and an exposure time. Choosing or
 * clearing a file runs loader and clearer. These start as calls on the panel's own ReferenceImage
 * and are replaced by setReference. The ReferenceImage's changed signal then drives showReference,
 * which updates the panel from the image's state.
 */
#include "panels/selectaimgfile.h"

#include "io/imgdata.h"
#include "io/referenceimage.h"
#include "ui_selectaimgfilebase.h"
#include "widgets/colorbar.h"
#include "widgets/imgdispwpv.h"
#include "widgets/settingsbinding.h"

#include <QCheckBox>

SelectAImgFile::SelectAImgFile(QWidget *parent)
    : SelectAFile(parent),
      base(std::make_unique<Ui::SelectAImgFileBase>()),
      disp(new ImgDispWPV),
      ref(new ReferenceImage(QStringLiteral("Image"), this))
{
    auto *frame = new QFrame(this);
    base->setupUi(frame);
    // The image controls go in column 5 of the inherited form row.
    rowLayout()->addWidget(frame, 0, 5);
    // The form's first exposure text is captured so that the default clearer can restore it on
    // Clear.
    const QString initialExpTime = base->ExpTimeLE->text();
    loader = [this](const QString &name) { ref->load(name); };
    clearer = [this, initialExpTime] {
        ref->clear();
        base->ExpTimeLE->setText(initialExpTime);
    };
    // The file chosen or cleared goes to the image; the panel shows what the image then is.
    connect(this, &SelectAFile::fileSelected, this, [this](const QString &name) { loader(name); });
    connect(this, &SelectAFile::clear, this, [this] { clearer(); });
    connect(disp, &ImgDispWPV::newPosInvY, this, &SelectAImgFile::noticedNewPos);
    connect(base->ShowImg, &QCheckBox::toggled, this, &SelectAImgFile::showImg);
    connect(ref, &ReferenceImage::changed, this, &SelectAImgFile::showReference);
}

SelectAImgFile::~SelectAImgFile()
{
    // The display has no parent until its owner places it, and only then is it deleted with that
    // owner, so an unplaced display is deleted here. QPointer is null if it was already deleted
    // elsewhere.
    if (disp && !disp->parent())
        delete disp;
}

void SelectAImgFile::setReference(ReferenceImage *image, std::function<void(const QString &)> load,
                                  std::function<void()> clearIt, Settings *settings,
                                  Settings::Key expTime)
{
    // Only an image parented to this panel is deleted; deleting it also ends its connection to
    // showReference.
    if (ref && ref->parent() == this)
        delete ref;
    ref = image;
    loader = std::move(load);
    clearer = std::move(clearIt);
    expSettings = settings;
    expKey = expTime;
    Bind::text(settings, expTime, base->ExpTimeLE);
    connect(ref, &ReferenceImage::changed, this, &SelectAImgFile::showReference);
    showReference();
}

const ImgData *SelectAImgFile::image() const
{
    return ref->current();
}

ImgDispWPV *SelectAImgFile::display() const
{
    return disp;
}

double SelectAImgFile::expTime() const
{
    return base->ExpTimeLE->text().toDouble();
}

void SelectAImgFile::showReference()
{
    setStat(ref->ok());
    setPlaceholder(ref->note());
    // The path field shows the file chosen; a made image leaves it empty, with its note.
    setPath(ref->holdsDerived() ? QString() : ref->path());
    ImgData *img = ref->current();
    // The picture is rebuilt only when the current image object changes; status, note and path
    // above are refreshed on every change.
    if (img == shown)
        return;
    shown = img;
    if (!img)
        return;
    QImage picture;
    img->toImage(picture, *disp->cBar());
    disp->setImage(picture);
    // A newly chosen image is shown, even when the display was hidden.
    if (!ref->holdsDerived()) {
        base->ShowImg->setChecked(true);
        disp->show();
    }
}

void SelectAImgFile::noticedNewPos(double x, double y)
{
    const ImgData *img = ref->current();
    if (!img)
        return;
    double value = 0;
    // Positions outside the image show 0. For example, x equal to the width, or y of -1, fails
    // this check.
    if (x >= 0 && y >= 0 && x < img->width && y < img->height) {
        std::vector<double> row(size_t(img->width));
        value = img->row(int(y), row.data())[int(x)];
    }
    disp->setVal(value);
}

void SelectAImgFile::setExpTime(double time)
{
    // Six significant digits: 0.0125 gives "0.0125", and 1234567 gives "1.23457e+06".
    const QString text = QString::number(time, 'g', 6);
    if (expSettings)
        expSettings->set(expKey, text);
    else
        base->ExpTimeLE->setText(text);
}

void SelectAImgFile::showImg(bool f)
{
    disp->setVisible(f);
}
