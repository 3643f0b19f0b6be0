#pragma once

#include "recon/backproject.h"

#include <QDateTime>
#include <QFrame>
#include <QRectF>

#include <memory>

class ColorBar;
class ImgDispWPV;
class QLineEdit;
namespace Ui {
class CtCalc;
}

// The face shared by the single-slice panel and every worker panel: the reconstructed picture
// with its colour bar, the display region (DR, the visible part) and the calculation region (CR,
// the grid points computed) as four fields each, times and the slice number.
class CtPanel : public QFrame
{
    Q_OBJECT

public:
    explicit CtPanel(QWidget *parent = nullptr);
    ~CtPanel() override;

    // The CR as its four fields read now.
    CalcRegion calcRegion() const;
    bool crSet = false;

public slots:
    void setDR(double rx0, double rz0, double rx1, double rz1);
    void setCR(double rx0, double rz0, double rx1, double rz1);
    void setFixColorScale(bool f);
    void setCBarMinMaxForced(double min, double max);

signals:
    void dRUpdated(double rx0, double rz0, double rx1, double rz1);
    void cRUpdated(double rx0, double rz0, double rx1, double rz1);

protected slots:
    void noticedNewS(QRectF s);
    void setCRegion();

protected:
    // After the colour bar was forced to a range or a fixed scale.
    virtual void colorBarForced() { }
    // Writes "hh:mm:ss.zzz" of now into the field and returns the time.
    static QDateTime showNow(QLineEdit *field);
    static void showSpent(QLineEdit *field, const QDateTime &from, const QDateTime &to);

    std::unique_ptr<Ui::CtCalc> ui;
    ColorBar *colorBar = nullptr;
    ImgDispWPV *disp = nullptr;

private:
    // Writes four values into four fields; true when what reads back differs from before.
    static bool setRegionFields(QLineEdit *const (&fields)[4], const double (&v)[4]);
};
