// XAFS scan files, from which the I0 of an image's energy is interpolated.
#include "fuzzinput.h"
#include "io/xafsscan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    XafsScan scan;
    if (scan.read(fuzzinput::writeFile(QStringLiteral("scan.dat"), data, size))) {
        scan.i0At(7112);
        scan.i0At(-1e300);
    }
    return 0;
}
