// Linked into every program of a ThreadSanitizer build. Qt's queued connections pass their
// arguments through a queue whose lock the sanitizer cannot see; here every signal emission
// releases, and every event delivered acquires, one common point, so that what was sent before
// an emission counts as handed over to the receiving thread. This orders more than Qt does (any
// emission before any later delivery), so a race hidden behind unrelated signals can go unseen;
// races within our own locks, atomics and threads stay checked.
#include "support/threadhandoff.h"

#include <QObject>

// Qt's hook for signal spies (exported by QtCore; its header is private).
struct QSignalSpyCallbackSet
{
    using BeginCallback = void (*)(QObject *caller, int index, void **argv);
    using EndCallback = void (*)(QObject *caller, int index);
    BeginCallback signalBegin;
    BeginCallback slotBegin;
    EndCallback signalEnd;
    EndCallback slotEnd;
};
void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet *callbacks);

namespace {

void emitted(QObject *, int, void **)
{
    handOffToThread();
}

bool delivering(void **)
{
    tookOverFromThread();
    return false; // the event is delivered as usual
}

QSignalSpyCallbackSet callbacks{emitted, nullptr, nullptr, nullptr};

const bool installed = [] {
    qt_register_signal_spy_callbacks(&callbacks);
    return QInternal::registerCallback(QInternal::EventNotifyCallback, delivering);
}();

} // namespace
