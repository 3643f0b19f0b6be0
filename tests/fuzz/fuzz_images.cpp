// Projection image readers: a file of any content is refused or read without a fault, and a
// read image gives every row.
#include "fuzzinput.h"
#include "io/imgdataitex.h"
#include "io/imgdatatiff.h"

#include <vector>

#ifndef FUZZ_TIFF
using Reader = ImgDataITEX;
static const char *const fileName = "image.img";
#else
using Reader = ImgDataTiff;
static const char *const fileName = "image.tif";
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader image;
    image.filePath = fuzzinput::writeFile(QString::fromLatin1(fileName), data, size);
    if (!image.load())
        return 0;
    std::vector<double> row(static_cast<size_t>(image.width));
    double sum = 0;
    for (int y = 0; y < image.height; ++y)
        sum += image.row(y, row.data())[image.width - 1];
    return sum == 12345.678 ? 1 : 0; // keeps the reads
}
