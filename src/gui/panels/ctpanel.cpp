/*
 * Base of the CT panels: it sets up the CtCalc form, its display and colour bar, and keeps the
 * display-region (DR) and calculation-region (CR) fields in step with a Settings object. Edits,
 * zooms and "Set CR" write the region into the settings. The settings' changed signal then calls
 * showDR or showCR, which update the fields and emit dRUpdated or cRUpdated only when a value
 * differs. Subclasses react to a forced colour range through colorBarForced.
 */
#include "panels/ctpanel.h"

#include "ui_ctcalc.h"
#include "widgets/colorbar.h"
#include "widgets/dispb.h"
#include "widgets/imgdispwpv.h"
#include "widgets/readout.h"

#include <cmath>

namespace {

double fieldValue(const QLineEdit *field)
{
    // Text that does not parse as a number reads as 0.
    return field->text().toDouble();
}

bool sameValue(double a, double b)
{
    // NaN never equals itself, so two NaNs are treated as the same value here, or they would
    // always count as a change.
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

CtPanel::CtPanel(QWidget *parent)
    : QFrame(parent), ui(std::make_unique<Ui::CtCalc>()), st(new Settings(this))
{
    ui->setupUi(this);
    disp = ui->DispCt;
    // Region corners are image pixels, fractional once zoomed.
    for (QLineEdit *field :
         {ui->Drx0, ui->Drz0, ui->Drx1, ui->Drz1, ui->Crx0, ui->Crz0, ui->Crx1, ui->Crz1})
        ReadOut::fit(field, QStringLiteral("-1023.75"));
    colorBar = disp->cBar();
    connect(ui->SetCRegion, &QPushButton::clicked, this, &CtPanel::setCRegion);
    connect(disp, &ImgDisp::newS, this, &CtPanel::noticedNewS);
    // A typed region corner is the calculation region of the next run.
    for (QLineEdit *field : {ui->Crx0, ui->Crz0, ui->Crx1, ui->Crz1})
        connect(field, &QLineEdit::editingFinished, this, [this] {
            const CalcRegion r = calcRegion();
            setCR(r.x0, r.z0, r.x1, r.z1);
        });
    // The panel's own Settings is used until setSettings is called with another.
    setSettings(st);
}

CtPanel::~CtPanel() = default;

void CtPanel::setSettings(Settings *settings)
{
    // Only the panel's own Settings is deleted, and only when a different one replaces it.
    if (st && st->parent() == this && settings != st)
        delete st;
    st = settings;
    connect(st, &Settings::changed, this, [this](Settings::Key key) {
        // These ranges rely on the display keys running from DispRegionSet to DispZ1, and the
        // calculation keys from CalcRegionSet to CalcZ1, in the key order.
        if (key >= Settings::DispRegionSet && key <= Settings::DispZ1)
            showDR();
        else if (key >= Settings::CalcRegionSet && key <= Settings::CalcZ1)
            showCR();
    });
    showDR();
    showCR();
}

CalcRegion CtPanel::calcRegion() const
{
    return {fieldValue(ui->Crx0), fieldValue(ui->Crz0), fieldValue(ui->Crx1), fieldValue(ui->Crz1)};
}

bool CtPanel::crSet() const
{
    return st->on(Settings::CalcRegionSet);
}

namespace {

// Writes the values into the fields; true when what reads back differs from before.
bool setRegionFields(QLineEdit *const (&fields)[4], const double (&v)[4])
{
    double before[4];
    for (int i = 0; i < 4; ++i)
        before[i] = fieldValue(fields[i]);
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
        ReadOut::show(fields[i], QString::number(v[i], 'g', 6));
        // Every field is written even after a change is found; only the comparison is skipped.
        // Values are compared as parsed numbers, so rewriting "12" as "12" is no change.
        changed = changed || !sameValue(fieldValue(fields[i]), before[i]);
    }
    return changed;
}

} // namespace

void CtPanel::showDR()
{
    if (!st->on(Settings::DispRegionSet))
        return;
    const CalcRegion r = st->displayRegion();
    // An unchanged region ends here, so a value echoed back from the settings neither resets the
    // display's scale nor emits again.
    if (!setRegionFields({ui->Drx0, ui->Drz0, ui->Drx1, ui->Drz1}, {r.x0, r.z0, r.x1, r.z1}))
        return;
    // Corners (10, 20) and (110, 70) give the rectangle at (10, 20), 100 wide and 50 high.
    disp->s = QRectF(r.x0, r.z0, r.x1 - r.x0, r.z1 - r.z0);
    disp->scaleSet = true;
    disp->dispB()->update();
    emit dRUpdated(r.x0, r.z0, r.x1, r.z1);
}

void CtPanel::showCR()
{
    const CalcRegion r{st->real(Settings::CalcX0), st->real(Settings::CalcZ0),
                       st->real(Settings::CalcX1), st->real(Settings::CalcZ1)};
    if (!setRegionFields({ui->Crx0, ui->Crz0, ui->Crx1, ui->Crz1}, {r.x0, r.z0, r.x1, r.z1}))
        return;
    emit cRUpdated(r.x0, r.z0, r.x1, r.z1);
}

void CtPanel::setDR(double rx0, double rz0, double rx1, double rz1)
{
    st->setDisplayRegion(rx0, rz0, rx1, rz1);
}

void CtPanel::setCR(double rx0, double rz0, double rx1, double rz1)
{
    st->setCalcRegion(rx0, rz0, rx1, rz1);
}

void CtPanel::noticedNewS(QRectF s)
{
    setDR(s.x(), s.y(), s.x() + s.width(), s.y() + s.height());
}

void CtPanel::setCRegion()
{
    // Rounding outward keeps the whole display region inside the calculation region: 10.4 to 99.6
    // becomes 10 to 100.
    setCR(std::floor(fieldValue(ui->Drx0)), std::floor(fieldValue(ui->Drz0)),
          std::ceil(fieldValue(ui->Drx1)), std::ceil(fieldValue(ui->Drz1)));
}

void CtPanel::setFixColorScale(bool f)
{
    colorBar->setFixColorScale(f);
    colorBarForced();
}

void CtPanel::setCBarMinMaxForced(double min, double max)
{
    colorBar->setMinV(min);
    colorBar->setMaxV(max);
    colorBarForced();
}

void CtPanel::showTime(QLineEdit *field, const QDateTime &time)
{
    field->setText(time.toString(QStringLiteral("hh:mm:ss.zzz")));
}

void CtPanel::showSpent(QLineEdit *field, const QDateTime &from, const QDateTime &to)
{
    // 1500 ms between the two times shows as "1.5".
    field->setText(QString::number(from.msecsTo(to) / 1000.0, 'g', 6));
}
