// Finding the centre of rotation: the automatic estimate of the current slice, and the pair of
// estimates that records a tilted axis.
#include "mainwindow/body.h"

#include "io/imgdatas.h"
#include "mainwindow/corscandialog.h"
#include "panels/ctdisp.h"
#include "panels/procctrl.h"
#include "recon/corsearch.h"
#include "recon/workerpool.h"
#include "session/session.h"
#include "ui_body.h"
#include "widgets/popdockbase.h"

#include <QApplication>
#include <QDebug>

#include <cmath>
#include <utility>

namespace {

// Centres are set and recorded to a hundredth of a pixel, as the log line shows them.
double hundredths(double v)
{
    return std::round(v * 100) / 100;
}

} // namespace

std::optional<double> Body::findCor(int slice)
{
    if (session->isLoading() || session->isCalculating()) {
        qWarning().noquote() << QStringLiteral(
            "The centre is found when no files load and no reconstruction runs");
        return std::nullopt;
    }
    if (session->imageSet()->count() == 0) {
        qWarning().noquote() << QStringLiteral("No data set to find the centre of");
        return std::nullopt;
    }
    CalcParams params;
    ui->procCtrl->fillCalcParams(params, false, false);
    // Well under a second at beamline sizes: computed at once, as the user waits for it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const CorEstimate estimate = estimateSliceCor(*session->imageSet(), params, slice);
    QApplication::restoreOverrideCursor();
    const QString line = autoCorLine(estimate, slice);
    if (!estimate.found) {
        qWarning().noquote() << line;
        return std::nullopt;
    }
    qInfo().noquote() << line;
    return hundredths(estimate.centre);
}

bool Body::autoCor()
{
    const std::optional<double> cor = findCor(ui->procCtrl->sliceNo());
    if (!cor)
        return false;
    ui->procCtrl->setCor(*cor);
    session->initCor = false;
    return true;
}

bool Body::autoCorPair(int slice1, int slice2)
{
    // Both lines are logged, even when the first estimate already failed.
    const std::optional<double> cor1 = findCor(slice1);
    const std::optional<double> cor2 = findCor(slice2);
    if (!cor1 || !cor2)
        return false;
    ui->procCtrl->setRecordedCoR1(slice1, *cor1);
    ui->procCtrl->setRecordedCoR2(slice2, *cor2);
    // Recorded to be followed: the slices between get the centres of the tilted axis.
    if (slice1 != slice2)
        ui->procCtrl->setFollowRecorded(true);
    return true;
}

CorScanDialog *Body::corScanDialog()
{
    if (corScan)
        return corScan;
    corScan = new CorScanDialog(this);
    connect(corScan, &CorScanDialog::startRequested, this,
            [this](double from, double to, double step) { startCorScan(from, to, step); });
    connect(corScan, &CorScanDialog::centreChosen, this, [this](double cor) {
        ui->procCtrl->setCor(cor);
        session->initCor = false;
    });
    connect(pool, &WorkerPool::scanFigure, corScan->plot(),
            [this](int, double cor, double figure) { corScan->plot()->addPoint(cor, figure); });
    connect(pool, &WorkerPool::scanPicture, this, [this](int index, double cor, QImage img) {
        ctDisp->addTitled(index, img, tr("Centre %1").arg(QString::number(cor, 'g', 6)));
    });
    connect(pool, &WorkerPool::finished, this, [this] {
        if (!std::exchange(scanning, false))
            return;
        corScan->scanEnded();
        const double best = corScan->plot()->best();
        if (!std::isnan(best))
            qInfo().noquote() << QStringLiteral("Centre scan : best centre %1")
                                     .arg(QString::number(best, 'g', 6));
    });
    return corScan;
}

void Body::showCorScan()
{
    CorScanDialog *dialog = corScanDialog();
    dialog->proposeAround(ui->procCtrl->centreOf(ui->procCtrl->sliceNo()));
    dialog->show();
    dialog->raise();
}

bool Body::startCorScan(double from, double to, double step)
{
    if (session->isLoading() || session->isCalculating()) {
        qWarning().noquote() << QStringLiteral(
            "A centre scan starts when no files load and no reconstruction runs");
        return false;
    }
    if (session->imageSet()->count() == 0 || pool->size() == 0) {
        qWarning().noquote() << QStringLiteral("No data set to scan the centre of");
        return false;
    }
    constexpr int mostCentres = 401;
    if (!(step > 0) || !(to >= from) || (to - from) / step >= mostCentres) {
        qWarning().noquote() << QStringLiteral(
                                    "No centre scan from %1 to %2 by %3: From must not exceed To, "
                                    "and the step must give 1 to %4 centres")
                                    .arg(from)
                                    .arg(to)
                                    .arg(step)
                                    .arg(mostCentres);
        return false;
    }
    QList<double> cors;
    // Computed from the index, so that the centres carry no summed rounding.
    for (int k = 0; from + k * step <= to + 1e-9 * step; ++k)
        cors << from + k * step;

    pool->waitForIdle();
    session->beginCalculation();
    CalcParams &params = session->params();
    ui->procCtrl->fillCalcParams(params, false, true);
    params.autoExec = false;
    ctDisp->clear();
    CorScanDialog *dialog = corScanDialog();
    dialog->plot()->clear();
    dialog->setRange(from, to, step);
    // A scan started from a batch file shows its plot too, unless the window is hidden (-nw).
    if (isVisible() && !dialog->isVisible())
        dialog->show();
    scanning = true;
    qInfo().noquote() << QStringLiteral("Centre scan : slice %1, %2 centres from %3 to %4")
                             .arg(params.sliceNo)
                             .arg(cors.size())
                             .arg(QString::number(cors.first(), 'g', 6),
                                  QString::number(cors.last(), 'g', 6));
    pool->startScan(runSnapshot(params), params.sliceNo, cors, true);
    showPicture(ui->CtImgsBase);
    return true;
}
