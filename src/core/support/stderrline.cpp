#include "support/stderrline.h"

#include <cstdio>
#include <mutex>

namespace {
// Recursive: a writer handed to writeWith() may itself log (Qt's handler warns about its own
// trouble), and so come back here on the same thread.
std::recursive_mutex lineMutex;
bool lineOpen = false; // a line in place was written and not yet ended

void endOpenLine()
{
    if (lineOpen) {
        std::fputc('\n', stderr);
        lineOpen = false;
    }
}
} // namespace

void StderrLine::showInPlace(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::lock_guard lock(lineMutex);
    std::fprintf(stderr, "\r%s\033[K", bytes.constData());
    std::fflush(stderr);
    lineOpen = true;
}

void StderrLine::endInPlace()
{
    std::lock_guard lock(lineMutex);
    endOpenLine();
}

void StderrLine::print(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::lock_guard lock(lineMutex);
    endOpenLine();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

void StderrLine::writeWith(const std::function<void()> &write)
{
    std::lock_guard lock(lineMutex);
    endOpenLine();
    write();
}
