#pragma once

#include <QImage>

// Saved pictures say 96 dots per inch whatever the platform (a QImage takes the screen's
// resolution when there is one and Qt's own default without), so that a run with a window and
// one without write the same bytes.
inline QImage withFileResolution(QImage picture)
{
    constexpr int dotsPerMeter = 3780; // 96 dots per inch
    picture.setDotsPerMeterX(dotsPerMeter);
    picture.setDotsPerMeterY(dotsPerMeter);
    return picture;
}
