// The raw image: the projection shown, the value under the cursor, clicks that choose the slice
// and the centre, a dragged selection that sets regions and the slice range, and the overlays
// of slice, range and axis.
#include "mainwindow/body.h"

#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "ui_body.h"
#include "widgets/chcoord.h"
#include "widgets/colorbar.h"
#include "widgets/dispb.h"
#include "widgets/rawdisp.h"

#include <QPainter>

void Body::updateRawImage()
{
    QImage picture;
    const int index = session->settings()->integer(Settings::SeekIndex);
    if (session->imageSet()->makeImage(index, picture, *rawDisp->cBar()))
        rawDisp->setImage(picture);
}

void Body::newPosOnRawImg(double x, double y)
{
    const int index = session->settings()->integer(Settings::SeekIndex);
    const ImgDatas *imgDatas = session->imageSet();
    double value = 0;
    if (index >= 0 && index < imgDatas->count() && x >= 0 && y >= 0 && x < imgDatas->width
        && y < imgDatas->height) {
        ImgData *img = imgDatas->imgs.at(index);
        value = img->row(int(y), img->rowBuf.data())[int(x)];
    }
    rawDisp->setVal(value);
}

void Body::selectedAPointInRawImg(double x, double y, MouseC::MStat s)
{
    Settings *st = session->settings();
    const bool v = st->on(Settings::RotAxisVertical);
    if (s == MouseC::MS_R) {
        st->set(Settings::Cor, v ? x : y);
    } else if (s == MouseC::MS_L) {
        const int slice = (v ? int(y) : int(x)) + session->sliceOffset();
        st->set(Settings::SliceNo, slice);
        if (st->on(Settings::SendMsg))
            session->offerSliceToPeer(slice);
    }
}

void Body::applySelection(QRectF r)
{
    // Across the axis the selection makes a square region, along it the slice range. Applied
    // once, when made: values typed afterwards stand.
    Settings *st = session->settings();
    const int offset = session->sliceOffset();
    const bool v = st->on(Settings::RotAxisVertical);
    const double across0 = v ? r.x() : r.y();
    const double across1 = v ? r.x() + r.width() : r.y() + r.height();
    const double along0 = v ? r.y() : r.x();
    const double along1 = v ? r.y() + r.height() : r.x() + r.width();
    st->setCalcRegion(across0, across0, across1, across1);
    st->setDisplayRegion(across0, across0, across1, across1);
    st->set(Settings::SliceFrom, QString::number(int(along0) + offset));
    st->set(Settings::SliceTo, QString::number(int(along1) + offset));
}

void Body::draw(QPainter *p)
{
    const ImgDatas *set = session->imageSet();
    if (set->count() == 0)
        return;
    const Settings *st = session->settings();
    const ChCoord &c = *rawDisp->coord;
    const QRect area = rawDisp->dispB()->rect();
    const bool v = st->on(Settings::RotAxisVertical);
    // A line along the slices (a slice) or across them (the axis), at a world coordinate.
    const auto line = [&](const QPen &pen, double at, bool alongSlices) {
        p->setPen(pen);
        if (v == alongSlices) {
            const int y = int(c.worldToScreenY(at));
            p->drawLine(area.left(), y, area.right(), y);
        } else {
            const int x = int(c.worldToScreenX(at));
            p->drawLine(x, area.top(), x, area.bottom());
        }
    };

    p->setPen(cursorPen);
    const MouseC &m = *rawDisp->mouse;
    p->drawLine(m.x, area.top(), m.x, area.bottom());
    p->drawLine(area.left(), m.y, area.right(), m.y);
    // Slices are numbered on the whole detector, the picture shows the loaded lines.
    const int offset = session->sliceOffset();
    line(slicePen, st->integer(Settings::SliceNo) - offset, true);
    line(rangePen, st->integer(Settings::SliceFrom) - offset, true);
    line(rangePen, st->integer(Settings::SliceTo) - offset, true);
    if (st->on(Settings::FollowRecorded)) {
        // The axis the slices follow: its centre at the first and the last loaded line.
        const int last = (v ? set->height : set->width) - 1;
        const double c0 = st->centreOf(offset), c1 = st->centreOf(offset + last);
        p->setPen(corPen);
        if (v)
            p->drawLine(QPointF(c.worldToScreenX(c0), c.worldToScreenY(0)),
                        QPointF(c.worldToScreenX(c1), c.worldToScreenY(last)));
        else
            p->drawLine(QPointF(c.worldToScreenX(0), c.worldToScreenY(c0)),
                        QPointF(c.worldToScreenX(last), c.worldToScreenY(c1)));
    } else {
        line(corPen, st->real(Settings::Cor), false);
    }

    const auto screenRect = [&](const QRectF &r) {
        const int x0 = int(c.worldToScreenX(r.left())), y0 = int(c.worldToScreenY(r.top()));
        const int x1 = int(c.worldToScreenX(r.right())), y1 = int(c.worldToScreenY(r.bottom()));
        return QRect(QPoint(std::min(x0, x1), std::min(y0, y1)),
                     QPoint(std::max(x0, x1), std::max(y0, y1)));
    };
    if (rawDisp->dragging) {
        p->setPen(draggingPen);
        p->drawRect(screenRect(rawDisp->selection));
    }
    if (rawDisp->selected) {
        p->setPen(selectionPen);
        p->drawRect(screenRect(rawDisp->selection));
    }
}
