/*
 * Panel for the incident intensity of an image. Once bind has run, its fields mirror four
 * settings. The setters write through the settings when bound and straight into the widgets before
 * that, while the getters always read the widgets.
 */
#include "panels/i0ofimage.h"

#include "panels/selectafile.h"
#include "ui_i0ofimage.h"
#include "widgets/readout.h"
#include "widgets/settingsbinding.h"

I0ofImage::I0ofImage(QWidget *parent) : QFrame(parent), ui(std::make_unique<Ui::I0ofImage>())
{
    ui->setupUi(this);
    // Wide enough for the longest text setI0Val writes at six significant digits, e.g. 1234567.8
    // shown as this sample.
    ReadOut::fit(ui->I0Val, QStringLiteral("1.23457e+06"));
    ui->XafsFile->setMode(0);
}

I0ofImage::~I0ofImage() = default;

void I0ofImage::setTitle(const QString &title)
{
    ui->Title->setText(title);
}

void I0ofImage::bind(Settings *settings, Settings::Key value, Settings::Key fromXafs,
                     Settings::Key xafsFile, Settings::Key energyPattern)
{
    // The keys are kept so that the setters write the same settings the widgets are bound to.
    st = settings;
    valueKey = value;
    fromXafsKey = fromXafs;
    patternKey = energyPattern;
    Bind::text(st, value, ui->I0Val);
    Bind::toggle(st, fromXafs, ui->CalcFromXAFS);
    Bind::text(st, energyPattern, ui->EngPattern);
    ui->XafsFile->bind(st, xafsFile);
}

void I0ofImage::setI0Val(double v)
{
    if (st)
        st->set(valueKey, QString::number(v, 'g', 6));
    else
        ReadOut::show(ui->I0Val, QString::number(v, 'g', 6));
}

void I0ofImage::setCalcFromXafs(bool f)
{
    if (st)
        st->set(fromXafsKey, f);
    else
        ui->CalcFromXAFS->setChecked(f);
}

void I0ofImage::setEngPattern(const QString &text)
{
    if (st)
        st->set(patternKey, text);
    else
        ui->EngPattern->setText(text);
}

QString I0ofImage::i0Val() const
{
    return ui->I0Val->text();
}

bool I0ofImage::calcFromXafs() const
{
    return ui->CalcFromXAFS->isChecked();
}

QString I0ofImage::engPattern() const
{
    return ui->EngPattern->text();
}

SelectAFile *I0ofImage::xafsFile() const
{
    return ui->XafsFile;
}
