// HDF5 scans: a file of any content is refused with one log line or read, frames, flats and
// darks, without a fault. The HDF5 library itself is not instrumented; the search runs through
// the layout checks and the reads of the scan.
#include "fuzzinput.h"
#include "io/h5scan.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A crash of the (uninstrumented) library is the check program's, as in the program.
    H5Scan::setCheckProgram(QStringLiteral(ZORVIK_H5CHECK));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzinput::writeFile(QStringLiteral("scan.h5"), data, size);
    H5Scan scan;
    if (!scan.open(path))
        return 0;
    std::vector<PixelBlock> frames;
    const int count = std::min(scan.projectionCount(), 3);
    scan.readProjections(0, count, {}, frames);
    scan.readProjections(0, count, {1, 2, true}, frames);
    PixelBlock mean;
    scan.meanOfFlats({}, mean);
    scan.meanOfDarks({0, 1, false}, mean);
    return 0;
}
