// The slice files of the 3D view: result data files ("#ZRVK-CTImg") and slice text files
// ("## 240301"), whatever their headers claim.
#include "fuzzinput.h"
#include "volume/slicedata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzinput::writeFile(QStringLiteral("slice.dat"), data, size);
    SliceData slice;
#ifndef FUZZ_SLICE_TEXT
    if (readResultDataSlice(path, slice))
#else
    if (readSliceTextSlice(path, slice))
#endif
        slice.value(slice.width - 1, slice.height - 1);
    return 0;
}
