#pragma once

// Debian's Qt is not built with ThreadSanitizer, so the sanitizer does not see the locks inside
// Qt's event queues or QThread::wait(): what a queued call hands to another thread, or what a
// finished thread leaves behind, would look like a race. In a ThreadSanitizer build every signal
// emission and every event delivery meet at one common point (tests/tsanhooks.cpp installs
// that); these two mark the hand-overs Qt's signals do not carry. Other builds compile them to
// nothing.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
inline char threadHandOffPoint;
// Before a queued call that is not a signal (QMetaObject::invokeMethod).
inline void handOffToThread()
{
    __tsan_release(&threadHandOffPoint);
}
// After QThread::wait() returned.
inline void tookOverFromThread()
{
    __tsan_acquire(&threadHandOffPoint);
}
#else
inline void handOffToThread() { }
inline void tookOverFromThread() { }
#endif
