/*
 * Builds the main frame from its form, makes the two CT choices exclusive and ties the info
 * checkboxes to the panels they show. The batch slots only re-emit their calls as signals, and
 * closing emits finishing before the base class handles the event.
 */
#include "body.h"

#include "ui_body.h"

#include <QButtonGroup>
#include <QCloseEvent>

Body::Body(QWidget *parent) : QFrame(parent), ui(std::make_unique<Ui::Body>())
{
    ui->setupUi(this);

    ctSelection = new QButtonGroup(this);
    ctSelection->setExclusive(true);
    ctSelection->addButton(ui->SelectCt1);
    ctSelection->addButton(ui->SelectCt2);
    ui->SelectCt1->setChecked(true);

    connect(ui->ShowAdditionalInfo, &QCheckBox::toggled, this, &Body::setShowAdditionalInfo);
    connect(ui->ShowAdditionalAdditionalInfo, &QCheckBox::toggled, this,
            &Body::setShowAdditionalAdditionalInfo);
    // Applied once here, so the panels match the checkboxes' starting state before any toggle.
    setShowAdditionalInfo(ui->ShowAdditionalInfo->isChecked());
    setShowAdditionalAdditionalInfo(ui->ShowAdditionalAdditionalInfo->isChecked());
}

Body::~Body() = default;

void Body::batchLoad(const QString &fname)
{
    emit callBatchLoad(fname);
}

void Body::batchExec()
{
    emit callBatchExec();
}

void Body::setFixColorScale(bool f)
{
    ui->FixColorScale->setChecked(f);
}

void Body::setAutoSaveImage(bool f)
{
    ui->AutoSaveImage->setChecked(f);
}

void Body::setAutoSaveData(bool f)
{
    ui->AutoSaveData->setChecked(f);
}

void Body::setColorMin(double v)
{
    ui->ColorMin->setText(QString::number(v, 'g', 6));
}

void Body::setColorMax(double v)
{
    ui->ColorMax->setText(QString::number(v, 'g', 6));
}

void Body::closeEvent(QCloseEvent *event)
{
    emit finishing();
    QFrame::closeEvent(event);
}

void Body::setShowAdditionalInfo(bool f)
{
    ui->AdditionalInfo->setVisible(f);
    // Hiding the outer info also hides the checkbox for the inner panel, though that panel keeps
    // its own visibility.
    ui->ShowAdditionalAdditionalInfo->setVisible(f);
}

void Body::setShowAdditionalAdditionalInfo(bool f)
{
    ui->AdditionalAdditionalInfo->setVisible(f);
}
