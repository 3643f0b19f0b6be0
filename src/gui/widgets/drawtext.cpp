/*
 * Draws text centred on a point and turned about it by rotating the painter and placing the box in
 * the rotated frame. With fit, the text is measured once at 10 points and that size is scaled by
 * the smaller of the width and height ratios.
 */
#include "widgets/drawtext.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

DrawText::DrawText(QObject *parent) : QObject(parent) { }

QRectF DrawText::drawRotatedText(QPainter *p, double angle, QRectF box, const QFont &font,
                                 int flags, bool fit, const QString &text, double maxSize,
                                 bool fillBackground, const QColor &background)
{
    box = box.normalized();
    const double cx = box.x();
    const double cy = box.y();
    const double w = box.width();
    const double h = box.height();

    // The box centre expressed in the rotated frame, so that it lands on (cx, cy).
    const double a = -angle * 3.141592653 / 180;
    // Inverse rotation of (cx, cy); subtracting half the size centres the box there, since
    // drawText takes a top-left rectangle.
    const QRectF rotated(cx * std::cos(a) - cy * std::sin(a) - w / 2,
                         cx * std::sin(a) + cy * std::cos(a) - h / 2, w, h);

    // save and restore bracket the rotation and font change, so the caller's painter comes back
    // unchanged on both return paths.
    p->save();
    p->rotate(angle);
    QFont f = font;
    QRectF measured;
    if (fit) {
        f.setPointSizeF(10);
        p->setFont(f);
        measured = p->boundingRect(QRectF(0, 0, 5000, 5000), flags, text);
        const double rx = measured.width() > 0 ? w / measured.width() : 1;
        const double ry = measured.height() > 0 ? h / measured.height() : 1;
        // Example: text measuring 200x40 at 10 pt in a 100x40 box gives ratios 0.5 and 1, so 5 pt.
        double size = 10 * std::min(rx, ry);
        if (maxSize > 0 && maxSize < size)
            size = maxSize;
        if (!(size > 0)) { // an empty box holds no text
            p->restore();
            return measured;
        }
        f.setPointSizeF(size);
    }
    p->setFont(f);
    if (fillBackground)
        p->fillRect(rotated, background);
    p->drawText(rotated, flags, text);
    p->restore();
    return measured;
}
