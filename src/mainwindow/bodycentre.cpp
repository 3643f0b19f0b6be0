// Finding the centre of rotation: the automatic estimate of the current slice, and the pair of
// estimates that records a tilted axis.
#include "body.h"

#include "input/imgdatas.h"
#include "processing/procctrl.h"
#include "recon/corsearch.h"
#include "session.h"
#include "ui_body.h"

#include <QApplication>
#include <QDebug>

#include <cmath>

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
    const QString line = autoCorLine(estimate);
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
    return true;
}
