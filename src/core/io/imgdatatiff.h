#pragma once

#include "io/imgdata.h"

// Single-channel TIFF images of 8-, 16- or 32-bit unsigned integers or 32-bit floats, in strips
// or tiles, any compression libtiff decodes, either byte order; the first image of the file.
class ImgDataTiff : public InMemoryImgData
{
public:
    void clear() override;
    bool readProps(const QString &path, int &width, int &height) override;
    bool openData() override;
    int storedBytesPerPixel() const override { return PixelBlock::bytesPerPixel(format); }

private:
    PixelBlock::Format format = PixelBlock::Format::None;
};
