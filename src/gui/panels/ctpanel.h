#pragma once

#include "recon/backproject.h"
#include "session/settings.h"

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
// the grid points computed) as four fields each, times and the slice number. The regions are
// settings shared by all panels; the panel shows and edits them.
class CtPanel : public QFrame
{
    Q_OBJECT

public:
    explicit CtPanel(QWidget *parent = nullptr);
    ~CtPanel() override;

    // Shows and edits the regions of `settings` from now on (at first its own).
    void setSettings(Settings *settings);
    // The CR as its four fields read now.
    CalcRegion calcRegion() const;
    // Whether a calculation region is set (else a slice takes its whole grid).
    bool crSet() const;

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
    // Writes "hh:mm:ss.zzz" of a time into the field.
    static void showTime(QLineEdit *field, const QDateTime &time);
    static void showSpent(QLineEdit *field, const QDateTime &from, const QDateTime &to);

    std::unique_ptr<Ui::CtCalc> ui;
    Settings *st;
    ColorBar *colorBar = nullptr;
    ImgDispWPV *disp = nullptr;

private:
    void showDR();
    void showCR();
};
