#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QRectF>

class QPainter;

// Paints text into a box rotated about its centre, shrinking or growing the font to fit.
class DrawText : public QObject
{
    Q_OBJECT

public:
    explicit DrawText(QObject *parent = nullptr);

    // box: x, y are the centre of the text box on the unrotated painter, width and height its
    // size along and across the text. angle in degrees, clockwise on screen. With fit the point
    // size is fitted to the box and capped at maxSize when maxSize is positive. Returns the
    // text's bounding rectangle measured at 10 points when fitting, else an empty rectangle.
    QRectF drawRotatedText(QPainter *p, double angle, QRectF box, const QFont &font, int flags,
                           bool fit, const QString &text, double maxSize = 0,
                           bool fillBackground = false, const QColor &background = Qt::white);
};
