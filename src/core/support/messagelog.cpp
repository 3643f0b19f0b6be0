#include "support/messagelog.h"
#include "support/stderrline.h"

#include <QMetaObject>

namespace {
QtMessageHandler previousHandler = nullptr;
// A message given while the handler runs (by Qt itself, say) is passed on but not collected.
thread_local bool inHandler = false;

// Debug lines (each batch command, the peer's traffic) only when asked for.
bool debugWanted()
{
    static const bool wanted = qEnvironmentVariableIntValue("ZORVIK_DEBUG") != 0;
    return wanted;
}

} // namespace

bool MessageLog::isPlatformNoise(const QString &text)
{
    // What Qt says of the platform it runs on, not of the run: the offscreen platform of
    // headless runs cannot size, move or reparent windows, and a root shell has no runtime
    // directory. None of it concerns a user.
    static const QLatin1String noise[] = {
        QLatin1String("This plugin does not support"),
        QLatin1String("setParent!"),
        QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"),
        QLatin1String("QStandardPaths: wrong permissions on runtime directory"),
    };
    for (const QLatin1String &start : noise) {
        if (text.startsWith(start))
            return true;
    }
    return false;
}

QString MessageLog::Entry::line() const
{
    return time.toString(QStringLiteral("hh:mm:ss")) + u' ' + text;
}

MessageLog::MessageLog()
{
    qRegisterMetaType<MessageLog::Entry>("MessageLog::Entry");
    connect(this, &MessageLog::arrived, this, &MessageLog::added, Qt::QueuedConnection);
}

MessageLog *MessageLog::instance()
{
    // Never deleted: messages may come until the very end of the process.
    static MessageLog *log = [] {
        auto *l = new MessageLog;
        previousHandler = qInstallMessageHandler(&MessageLog::handler);
        return l;
    }();
    return log;
}

void MessageLog::install()
{
    instance();
}

void MessageLog::handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if ((type == QtDebugMsg && !debugWanted()) || isPlatformNoise(text))
        return;
    if (!inHandler) {
        inHandler = true;
        instance()->add(type, text);
        inHandler = false;
    }
    // The line a headless run keeps in place on a terminal ends before the message is written.
    if (previousHandler)
        StderrLine::writeWith([&] { previousHandler(type, context, text); });
}

void MessageLog::add(QtMsgType type, const QString &text)
{
    if (type == QtDebugMsg)
        return;
    const Entry entry{QDateTime::currentDateTime(), type, text};
    {
        QMutexLocker lock(&mutex);
        entries.append(entry);
        if (entries.size() > historySize)
            entries.remove(0, entries.size() - historySize);
    }
    emit arrived(entry);
}

QList<MessageLog::Entry> MessageLog::history() const
{
    QMutexLocker lock(&mutex);
    return entries;
}

void MessageLog::clear()
{
    QMutexLocker lock(&mutex);
    entries.clear();
}
