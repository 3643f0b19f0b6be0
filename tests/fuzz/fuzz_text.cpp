// The text field utilities every file reader and command line goes through.
#include "support/textutils.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString text = fuzzinput::textOf(data, size);
    QString item, comment;
    QString rest = text;
    // Takes items one after another, at most 1000 of them. The loop also stops when takeItem hands
    // back the rest unchanged, so an input from which no item can be taken cannot make it loop
    // forever.
    for (int i = 0; i < 1000 && !rest.isEmpty(); ++i) {
        const QString before = rest;
        rest = takeItem(rest, item);
        if (rest == before)
            break;
    }
    splitComment(text, comment);
    stripComment(text);
    isBlankLine(text);
    startsWithKey(text, QStringLiteral("key"));
    itemsAfter(text, QStringLiteral("Mode"));
    padRight(text, 25);
    cutContinuation(text);
    return 0;
}
