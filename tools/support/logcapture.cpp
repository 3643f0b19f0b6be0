/*
 * Redirects the Qt log into the innermost live LogCapture. Each capture remembers the capture and
 * handler it replaced and restores them when destroyed, so captures nest as long as they end in
 * reverse order.
 */
#include "logcapture.h"

#include <QMutex>
#include <QStringList>

namespace {
LogCapture *current = nullptr;
QMutex mutex; // messages may come from any thread
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&mutex);
    outer = current;
    current = this;
    previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&mutex);
    qInstallMessageHandler(previous);
    current = outer;
}

int LogCapture::count(QtMsgType type) const
{
    return int(texts(type).size());
}

QStringList LogCapture::texts(QtMsgType type) const
{
    QStringList list;
    for (const Message &m : messages)
        if (m.type == type)
            list << m.text;
    return list;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    QMutexLocker lock(&mutex);
    // Messages from any thread go to the innermost capture and are appended under the mutex.
    current->messages.append({type, text});
    // The last words before an abort are worth seeing.
    if (type == QtFatalMsg && current->previous)
        current->previous(type, context, text);
}
