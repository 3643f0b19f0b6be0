#pragma once

#include "panels/ctpanel.h"
#include "recon/ctcalc2.h"

#include <QImage>

class QLabel;

// The panel of one reconstruction worker: its picture, times and regions. It shows what its
// worker reports (queued calls) and asks for a new picture when its colour bar changes.
class CtCalc2Ui : public CtPanel
{
    Q_OBJECT

public:
    explicit CtCalc2Ui(QWidget *parent = nullptr);
    ~CtCalc2Ui() override;

    // Shows what the worker computes (its typed signals, queued to this thread).
    void setWorker(CtCalc2 *w);
    // The mapping of the colour bar, and whether it is fixed.
    ColorMapping mapping() const;
    bool mappingFixed() const;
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
    // The colour bar changed: the worker should picture its last slice again with it.
    void redrawWanted(ColorMapping mapping, bool fixed);

private slots:
    void noticedNewPos(double x, double z);
    void askForRedraw();

private:
    CtCalc2 *worker = nullptr;
    QLabel *runSummary = nullptr;
    QDateTime startTime;
    QDateTime endTime;
};
