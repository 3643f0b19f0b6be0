#pragma once

#include "io/imgdata.h"

// ITEX projection files: a 64-byte header, a comment of comma-separated properties, then the
// pixel block of unsigned 16- or 32-bit little-endian pixels.
class ImgDataITEX : public InMemoryImgData
{
public:
    void clear() override;
    bool readProps(const QString &path, int &width, int &height) override;
    bool openData() override;
    int storedBytesPerPixel() const override { return bytesPerPixel; }

    int pixelOffset = 0; // 64 + comment length
    int bytesPerPixel = 0; // 2 or 4
};
