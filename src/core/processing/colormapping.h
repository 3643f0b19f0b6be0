#pragma once

#include <QMetaType>

// The value-to-grey mapping of a colour bar, as a plain value: a value range [minV, maxV] and a
// contrast window [lo, hi] of value fractions inside it. The colour bar holds one and hands out
// copies, so image models and reconstruction workers on other threads convert without touching
// a widget.
struct ColorMapping
{
    double minV = 0; // data value at value fraction 0
    double maxV = 1; // data value at value fraction 1
    double lo = 0; // value fraction mapped to grey 0
    double hi = 1; // value fraction mapped to grey 256 (clamped to 255)

    // Grey level 0..255 of a data value. The factor is 256, so grey 255 begins at
    // lo + 255/256 (hi - lo). A value that is not a number is black.
    int valueToGray(double v) const { return fractionToGray((v - minV) / (maxV - minV)); }

    // Grey level of a value fraction t, as the bar's ramp paints it.
    int fractionToGray(double t) const
    {
        const double g = (t - lo) * 256.0 / (hi - lo);
        if (!(g > 0)) // also NaN, from an empty range or window
            return 0;
        if (g >= 255)
            return 255;
        return int(g);
    }

    friend bool operator==(const ColorMapping &, const ColorMapping &) = default;
};

Q_DECLARE_METATYPE(ColorMapping)

// What an owner of data needs of a colour bar to make its grey picture: the current mapping,
// and the value range to overwrite with the data's extrema unless the user fixed it.
class ColorScale
{
public:
    virtual ~ColorScale() = default;
    virtual bool isFixed() const = 0;
    virtual void setMinV(double v) = 0;
    virtual void setMaxV(double v) = 0;
    virtual ColorMapping mapping() const = 0;
};

// A colour scale without a widget, for headless use and tests.
class PlainColorScale : public ColorScale
{
public:
    ColorMapping map;
    bool fixed = false;

    bool isFixed() const override { return fixed; }
    void setMinV(double v) override { map.minV = v; }
    void setMaxV(double v) override { map.maxV = v; }
    ColorMapping mapping() const override { return map; }
};
