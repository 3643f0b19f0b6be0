/*
 * Shows what one CtCalc2 worker reports in the shared CT form. The single-slice controls are
 * hidden and a run-summary label is added. The worker's signals arrive queued and set the times,
 * slice number, forced colour range and picture. A change of the colour bar emits redrawWanted
 * with the bar's mapping. Hovering reads the worker's grid, but only while the worker is not busy.
 */
#include "panels/ctcalc2ui.h"

#include "ui_ctcalc.h"
#include "widgets/colorbar.h"
#include "widgets/imgdispwpv.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

CtCalc2Ui::CtCalc2Ui(QWidget *parent) : CtPanel(parent)
{
    // The form's own calculation controls serve the single-slice engine only: a worker computes
    // what the main window's Calc deals to it.
    ui->StartCalc->hide();
    ui->CalcAtOnce->hide();
    connect(disp, &ImgDispWPV::newPosInvY, this, &CtCalc2Ui::noticedNewPos);
    // The bar's change is not applied here; it is passed on through redrawWanted for the worker to
    // picture again.
    connect(disp, &ImgDispWCBar::newBar, this, &CtCalc2Ui::askForRedraw);
    runSummary = new QLabel(this);
    runSummary->setObjectName(QStringLiteral("RunSummary"));
    runSummary->setWordWrap(true);
    runSummary->setTextFormat(Qt::PlainText);
    ui->verticalLayout->addWidget(runSummary);
}

CtCalc2Ui::~CtCalc2Ui() = default;

void CtCalc2Ui::setWorker(CtCalc2 *w)
{
    // The pointer is stored before the null check, so setting null makes noticedNewPos ignore the
    // cursor.
    worker = w;
    if (!w)
        return;
    // Queued, so the slots run on this widget's thread. Slots of one signal run in connection
    // order, so sliceEnded sets endTime in showEndTime before showSpentT reads it.
    connect(w, &CtCalc2::sliceStarted, this, &CtCalc2Ui::showStartTime, Qt::QueuedConnection);
    connect(w, &CtCalc2::sliceStarted, this, &CtCalc2Ui::showSliceNo, Qt::QueuedConnection);
    connect(w, &CtCalc2::valueRangeFound, this, &CtCalc2Ui::setCBarMinMaxForced,
            Qt::QueuedConnection);
    connect(w, &CtCalc2::pictureMade, this, &CtCalc2Ui::setPicture, Qt::QueuedConnection);
    connect(w, &CtCalc2::sliceEnded, this, &CtCalc2Ui::showEndTime, Qt::QueuedConnection);
    connect(w, &CtCalc2::sliceEnded, this, &CtCalc2Ui::showSpentT, Qt::QueuedConnection);
}

ColorMapping CtCalc2Ui::mapping() const
{
    return colorBar->mapping();
}

bool CtCalc2Ui::mappingFixed() const
{
    return colorBar->isFixed();
}

void CtCalc2Ui::askForRedraw()
{
    emit redrawWanted(colorBar->mapping(), colorBar->isFixed());
}

void CtCalc2Ui::showStartTime()
{
    startTime = QDateTime::currentDateTime();
    showTime(ui->StartT, startTime);
}

void CtCalc2Ui::showEndTime()
{
    endTime = QDateTime::currentDateTime();
    showTime(ui->EndT, endTime);
}

void CtCalc2Ui::showSpentT()
{
    // This relies on showEndTime having run first for the same slice.
    showSpent(ui->SpentT, startTime, endTime);
}

void CtCalc2Ui::showSliceNo(int no)
{
    ui->ShowSliceNo->setText(QString::number(no));
}

void CtCalc2Ui::newImage()
{
    disp->newImage();
    disp->update();
}

void CtCalc2Ui::saveImage(QString fname)
{
    disp->saveImage(fname);
}

void CtCalc2Ui::setPicture(QImage img, bool refresh)
{
    if (refresh) {
        disp->setImage(img);
        disp->update();
    } else {
        // The image is only stored; nothing repaints until a later refresh.
        disp->image = img; // shown at the next refresh
    }
}

void CtCalc2Ui::showSummary(const QString &text)
{
    runSummary->setText(text);
}

QString CtCalc2Ui::summary() const
{
    return runSummary->text();
}

void CtCalc2Ui::noticedNewPos(double x, double z)
{
    // The grid belongs to the worker's thread while it computes.
    if (!worker || worker->busy)
        return;
    const ReconGrid &grid = worker->grid();
    const int n = grid.size();
    // For a grid of 512, x = -0.5 reads column 0 and x = 512 is refused.
    if (!(x > -1 && x < n && z > -1 && z < n))
        return;
    disp->setVal(grid.at(int(x), int(z)));
}
