#pragma once

#include <QMetaType>

// A point or direction in the volume coordinates of the 3D view; travels in its signals.
struct Vec3
{
    double x = 0;
    double y = 0;
    double z = 0;
};

Q_DECLARE_METATYPE(Vec3)
