/*
 * Collects slice pictures in slice-number order and shows the one chosen with the seek control.
 * Each addImg moves the seeker to the last entry, and the seeker's newIndex signal shows the entry
 * at that index.
 */
#include "ctdisp.h"

#include "display/imgdisp.h"
#include "display/seekctrl.h"
#include "ui_ctdisp.h"

#include <QCheckBox>

CtDisp::CtDisp(QWidget *parent) : QFrame(parent), ui(std::make_unique<Ui::CtDisp>())
{
    ui->setupUi(this);
    ui->gridLayout->addWidget(ui->dispA_->keepAspectBox(), 2, 0, Qt::AlignLeft);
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
}

void CtDisp::addImg(int no, const QImage &img)
{
    // Kept in slice order; a picture of a slice already present goes after the older one.
    qsizetype at = entries.size();
    // The scan runs back from the end, so ascending slices cost one step; with entries 3, 5, 7 and
    // a new 5, at stops at 2, after the existing 5.
    while (at > 0 && entries.at(at - 1).no > no)
        --at;
    entries.insert(at, Entry{no, img.copy()});
    const int last = int(entries.size()) - 1;
    ui->seeker_->setMaximum(last);
    // This jumps to the last index, not to the new entry's position.
    ui->seeker_->setValue(last);
}

void CtDisp::showImg(int idx)
{
    // Indices outside the entries are ignored.
    if (idx < 0 || idx >= entries.size())
        return;
    ui->dispA_->setImage(entries.at(idx).img.copy());
}

QList<QImage> CtDisp::getQImages() const
{
    QList<QImage> images;
    for (const Entry &e : entries)
        images << e.img.copy();
    return images;
}
