#pragma once

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>

// Steps a sequential CT-XAFS run: load the first data set, reconstruct it, load the next, until
// the data-set panel has no more. It lives on a thread of its own and talks to the main window
// by queued signals; the stages are timed on one timer that both sides read.
class XafsBatch : public QObject
{
    Q_OBJECT

public:
    explicit XafsBatch(QObject *parent = nullptr);

    bool isRunning() const;

    // Milliseconds since the previous stage notice (from either thread), and since the start.
    qint64 takeInterval();
    qint64 elapsed() const;

public slots:
    void start();
    void loadedDataSet();
    void calcFinished();
    void noMoreSets();
    void finish();

signals:
    void stage(QString msg, qlonglong dEt);
    void starting();
    void setFirstImageSet();
    void setNextImageSet();
    void execCalculation();
    void finished();

private:
    void notice(const QString &msg);

    mutable QMutex mutex; // guards everything below: the main window reads the timer too
    bool running = false;
    QElapsedTimer timer;
    qint64 lastElapsed = 0;
};
