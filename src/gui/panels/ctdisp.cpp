/*
 * Keeps the pictures of a calculation in entries sorted by slice number and shows one at a time
 * through a seek control, whose newIndex signal drives showImg. A caption row with the display's
 * keep-aspect box is added under the form's grid. Every picture is deep-copied when stored and
 * when shown.
 */
#include "panels/ctdisp.h"

#include "widgets/imgdisp.h"
#include "widgets/seekctrl.h"
#include "ui_ctdisp.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

CtDisp::CtDisp(QWidget *parent)
    : QFrame(parent), ui(std::make_unique<Ui::CtDisp>()), caption(new QLabel)
{
    ui->setupUi(this);
    caption->setObjectName(QStringLiteral("ShownSlice"));
    caption->setTextFormat(Qt::PlainText);
    auto *row = new QHBoxLayout;
    row->addWidget(caption);
    row->addStretch(1);
    row->addWidget(ui->dispA_->keepAspectBox());
    // The caption row goes into row 2 of the form's grid.
    ui->gridLayout->addLayout(row, 2, 0);
    connect(ui->seeker_, &SeekCtrl::newIndex, this, &CtDisp::showImg);
}

CtDisp::~CtDisp() = default;

ImgDisp *CtDisp::display() const
{
    return ui->dispA_;
}

SeekCtrl *CtDisp::seeker() const
{
    return ui->seeker_;
}

void CtDisp::clear()
{
    entries.clear();
    caption->clear();
}

void CtDisp::addImg(int no, const QImage &img, const QString &tag)
{
    // Slice 12 with tag "7112eV" becomes "Slice 12, 7112eV", and an empty tag gives "Slice 12".
    addTitled(no, img,
              tag.isEmpty() ? tr("Slice %1").arg(no) : tr("Slice %1, %2").arg(no).arg(tag));
}

void CtDisp::addTitled(int no, const QImage &img, const QString &title)
{
    // Kept in slice order; a picture of a slice already present goes after the older one.
    qsizetype at = entries.size();
    // With slices 3, 5, 5, 8, a new 5 passes back over 8 only and goes to index 3.
    while (at > 0 && entries.at(at - 1).no > no)
        --at;
    entries.insert(at, Entry{no, img.copy(), title});
    const int last = int(entries.size()) - 1;
    // The view moves to the last entry, which has the highest number and need not be the picture
    // just added.
    ui->seeker_->setMaximum(last);
    // The seeker reports only a change: the first picture of a run (at index 0) is shown here.
    if (ui->seeker_->value() == last)
        showImg(last);
    else
        ui->seeker_->setValue(last);
}

void CtDisp::showImg(int idx)
{
    // Indexes outside the list are ignored, so the shown picture and caption stay.
    if (idx < 0 || idx >= entries.size())
        return;
    const Entry &e = entries.at(idx);
    ui->dispA_->setImage(e.img.copy());
    caption->setText(e.caption);
}

QString CtDisp::shownCaption() const
{
    return caption->text();
}

QList<QImage> CtDisp::getQImages() const
{
    QList<QImage> images;
    for (const Entry &e : entries)
        images << e.img.copy();
    return images;
}
