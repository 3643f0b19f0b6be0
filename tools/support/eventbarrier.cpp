#include "eventbarrier.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>

bool drainThreadsOf(const QList<QObject *> &objects)
{
    // A blocking call queues behind whatever each thread had to do, and its signals are posted
    // here before it returns.
    for (QObject *object : objects) {
        if (object->thread() != QThread::currentThread()
            && !QMetaObject::invokeMethod(
                object, [] {}, Qt::BlockingQueuedConnection))
            return false;
    }
    // A call posted to this thread now comes after everything posted here before, including
    // what the handlers of those events post in turn once they have run.
    bool reached = false;
    QObject receiver;
    QMetaObject::invokeMethod(
        &receiver, [&reached] { reached = true; }, Qt::QueuedConnection);
    const QDeadlineTimer deadline(60000);
    while (!reached && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Once more: what those events posted in their turn.
    reached = false;
    QMetaObject::invokeMethod(
        &receiver, [&reached] { reached = true; }, Qt::QueuedConnection);
    while (!reached && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return reached;
}
