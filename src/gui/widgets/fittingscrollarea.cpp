#include "widgets/fittingscrollarea.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QStyle>

FittingScrollArea::FittingScrollArea(QWidget *parent)
    : QScrollArea(parent), roomSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)
{
    setWidgetResizable(true);
}

void FittingScrollArea::setRoom(QSize room)
{
    room = room.expandedTo(QSize(0, 0));
    if (room == roomSize)
        return;
    roomSize = room;
    updateGeometry();
}

QSize FittingScrollArea::fitted(QSize content) const
{
    const int frame = 2 * frameWidth();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    QSize need = content + QSize(frame, frame);
    // A scroll bar in one direction takes room from the other.
    const bool vertical = need.height() > roomSize.height();
    if (vertical)
        need.rwidth() += bar;
    if (need.width() > roomSize.width()) {
        need.rheight() += bar;
        if (!vertical && need.height() > roomSize.height())
            need.rwidth() += bar;
    }
    return need.boundedTo(roomSize);
}

QSize FittingScrollArea::sizeHint() const
{
    const QWidget *content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    return fitted(content->sizeHint().expandedTo(content->minimumSize()));
}

QSize FittingScrollArea::minimumSizeHint() const
{
    const QWidget *content = widget();
    if (!content)
        return QScrollArea::minimumSizeHint();
    return fitted(content->minimumSizeHint().expandedTo(content->minimumSize()));
}

namespace {

// Layouts settle from the outside in, one posted request at a time, and a section shown for the
// first time may still report the hints its panels had before they were set up (a panel's
// hidden fields, say). Settled from the innermost out, every hint is the real one at once.
void settleFromInside(QWidget *w)
{
    for (QObject *child : w->children()) {
        auto *inner = qobject_cast<QWidget *>(child);
        if (inner && !inner->isWindow() && !inner->isHidden())
            settleFromInside(inner);
    }
    if (QLayout *layout = w->layout())
        layout->activate();
}

} // namespace

bool FittingScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // The content's hints changed (a frame shown or hidden): so do the area's, and the window
    // asks for them only once they are settled, so that it never grows for a passing hint.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        settleFromInside(widget());
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}
