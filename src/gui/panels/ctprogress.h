#pragma once

#include <QObject>

// The stepping object of the single-slice panel. It lives on a thread of its own, so every
// signal it sends back is queued: each step of a calculation returns to the GUI event loop
// before the next one starts.
class CtProgress : public QObject
{
    Q_OBJECT

public:
    int total = 0; // projections of the current calculation
    int current = 0; // the projection being computed

public slots:
    void startCalcAll();
    void startCalcOneByOne();
    void calcNext();

signals:
    void calcAll();
    void calcOne(int pc);
    void finishedCalcOneByOne();
};
