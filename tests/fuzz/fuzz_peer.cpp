// What the peer analysis program sends: bytes in pieces of any size, cut into lines, and the
// "ISBUSY" reports among them. The first byte of the input sets where the pieces end.
#include "fuzzinput.h"
#include "peer/orbisalink.h"

namespace {

class Link : public OrbisaLink
{
public:
    using OrbisaLink::takeIncoming;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzinput::workDir();
    if (size == 0)
        return 0;
    Link link;
    const size_t piece = size_t(data[0]) + 1;
    for (size_t at = 1; at < size; at += piece) {
        const size_t n = std::min(piece, size - at);
        link.takeIncoming(QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(n)));
    }
    return link.linkBusy ? 1 : 0;
}
