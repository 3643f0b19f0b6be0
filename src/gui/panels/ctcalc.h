#pragma once

#include "panels/ctpanel.h"
#include "recon/recongrid.h"

class SingleSlice;

// The "CT Calc" panel: a view of the single-slice engine (CT1), which reconstructs the current
// slice either at once on a thread of its own (the picture comes when the slice is done) or one
// projection per event-loop turn, the picture growing on the screen. The display region (DR) is
// the visible part of the picture; the calculation region (CR) the grid points computed.
class CtCalc : public CtPanel
{
    Q_OBJECT

public:
    explicit CtCalc(QWidget *parent = nullptr);
    ~CtCalc() override;

    // Shows what the engine computes; "At Once" and the regions are settings.
    void setEngine(SingleSlice *engine, Settings *settings);

    const ReconGrid &grid() const;
    bool isRunning() const;
    double resultMin() const { return resMin; }
    double resultMax() const { return resMax; }

public slots:
    // The panel's "Calc": asks the window to start or stop the reconstruction.
    void calcCt();
    void genResImage();

signals:
    void askToStartCalc();
    void calcFinished();
    // A projection was added (or the whole slice, at once): the picture shows it.
    void finishedCalcOne();

private slots:
    void noticedNewPos(double x, double z);

private:
    // The picture follows a range forced on the bar at once; the grid's own range is not taken.
    void colorBarForced() override { drawResImage(); }
    // The picture of the grid through the colour bar as it is now.
    void drawResImage();

    SingleSlice *engine = nullptr;
    QDateTime startTime;
    double resMin = 0;
    double resMax = 0;
};
