/*
 * Drives a sequential CT-XAFS run as a chain of stages: start arms the timer and asks for the
 * first data set, loadedDataSet asks for a calculation, calcFinished asks for the next set, and
 * noMoreSets or a second start ends the run. Every handler after start returns at once unless
 * running is set, so signals that arrive after finish are dropped.
 */
#include "automation/xafsbatch.h"

XafsBatch::XafsBatch(QObject *parent) : QObject(parent) { }

bool XafsBatch::isRunning() const
{
    QMutexLocker lock(&mutex);
    return running;
}

qint64 XafsBatch::takeInterval()
{
    QMutexLocker lock(&mutex);
    // Before the first start the timer is invalid and every interval reads as 0.
    if (!timer.isValid())
        return 0;
    const qint64 now = timer.elapsed();
    const qint64 interval = now - lastElapsed;
    lastElapsed = now;
    return interval;
}

qint64 XafsBatch::elapsed() const
{
    QMutexLocker lock(&mutex);
    return timer.isValid() ? timer.elapsed() : 0;
}

void XafsBatch::notice(const QString &msg)
{
    emit stage(msg, takeInterval());
}

void XafsBatch::start()
{
    {
        QMutexLocker lock(&mutex);
        if (!running) {
            running = true;
            timer.start();
            lastElapsed = 0;
        } else {
            // Released before finish, which takes the same non-recursive mutex itself and would
            // otherwise block forever.
            lock.unlock();
            finish(); // the button toggles
            return;
        }
    }
    emit starting();
    notice(tr("Data Loading"));
    emit setFirstImageSet();
}

void XafsBatch::loadedDataSet()
{
    if (!isRunning())
        return;
    notice(tr("Calculating"));
    emit execCalculation();
}

void XafsBatch::calcFinished()
{
    if (!isRunning())
        return;
    notice(tr("Finished Calc."));
    emit setNextImageSet();
}

void XafsBatch::noMoreSets()
{
    if (isRunning())
        finish();
}

void XafsBatch::finish()
{
    {
        QMutexLocker lock(&mutex);
        running = false;
    }
    notice(tr("Finished"));
    emit finished();
}
