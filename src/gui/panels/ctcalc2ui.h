#pragma once

#include "recon/ctcalc2.h"
#include "panels/ctpanel.h"

#include <QImage>

class QLabel;

// The panel of one reconstruction worker: its picture, times and regions. It keeps the copy of
// region and colour mapping that its worker reads, and takes the worker's queued calls.
class CtCalc2Ui : public CtPanel
{
    Q_OBJECT

public:
    explicit CtCalc2Ui(QWidget *parent = nullptr);
    ~CtCalc2Ui() override;

    // Shows what the worker computes (its typed signals, queued to this thread), gives it the
    // copy of region and mapping it reads, and has it redraw when the colour bar changes.
    void setWorker(CtCalc2 *w);
    WorkerView *view() { return &shared; }
    // The summary shown of the pool's last run.
    QString summary() const;

public slots:
    void showStartTime();
    void showEndTime();
    void showSpentT();
    void showSliceNo(int no);
    void newImage();
    void saveImage(QString fname);
    // The worker's picture; shown at once when refresh is set.
    void setPicture(QImage img, bool refresh);
    // The summary of the last run of the pool ("N of M slices computed, K saved").
    void showSummary(const QString &text);

signals:
    void newBar();

private slots:
    void noticedNewPos(double x, double z);
    void copyMapping();

private:
    void regionChanged() override;
    void colorBarForced() override { copyMapping(); }

    CtCalc2 *worker = nullptr;
    WorkerView shared;
    QLabel *runSummary = nullptr;
    QDateTime startTime;
    QDateTime endTime;
};
