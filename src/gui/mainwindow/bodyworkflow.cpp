// Loading data sets, the raw image with its overlays and clicks, regions and colour scales of
// the reconstruction panels, and the I0 file of each data set of a series.
#include "mainwindow/body.h"

#include "automation/xafsbatch.h"
#include "widgets/chcoord.h"
#include "widgets/colorbar.h"
#include "widgets/dispb.h"
#include "widgets/rawdisp.h"
#include "io/h5scan.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "panels/selectaimgfile.h"
#include "panels/sinogram.h"
#include "panels/ctcalc.h"
#include "panels/ctcalc2ui.h"
#include "ui_body.h"

#include <QFileInfo>
#include <QPainter>
#include <QScopedValueRollback>

#include <memory>

bool Body::axisVertical() const
{
    return ui->procCtrl->rotAxIsV();
}

int Body::sliceOffset() const
{
    const ImgDatas *set = session->imageSet();
    return set->windowed() && set->windowIsRows() == axisVertical() ? set->lineOffset() : 0;
}

void Body::applyScanReferences()
{
    ImgDatas *set = session->imageSet();
    const auto hand = [](SelectAImgFile *panel, std::unique_ptr<ImgData> mean, const char *what,
                         const char *frames) {
        if (!mean)
            return;
        const QString file = QFileInfo(mean->filePath).fileName();
        const QString note = qstrcmp(frames, "flat") == 0
            ? tr("mean of the flat frames of %1").arg(file)
            : tr("mean of the dark frames of %1").arg(file);
        if (!panel->setDerivedImage(mean.release(), note)) {
            qWarning().noquote()
                << QStringLiteral("The %1 image chosen stays; the mean of the %2 frames of %3 is "
                                  "not used")
                       .arg(QLatin1String(what), QLatin1String(frames), file);
        }
    };
    hand(ui->I0ImgSel, set->takeFlatMean(), "I0", "flat");
    hand(ui->BGImgSel, set->takeDarkMean(), "Background", "dark");
    const std::vector<double> &angles = set->scanAngles();
    if (angles.empty())
        return;
    if (const std::optional<AngleSpan> span = evenlySpaced(angles)) {
        ui->procCtrl->setAngleOriginDeg(span->originDeg);
        ui->procCtrl->setDataSetRangeDeg(span->rangeDeg);
    } else {
        qWarning().noquote() << QStringLiteral("The %1 angles of the scan are not equally spaced; "
                                               "they are ignored: angle origin and range stay "
                                               "as set")
                                    .arg(angles.size());
    }
}

void Body::dataFilesSelected(QStringList files, bool clear)
{
    // The image set must not change under a running reconstruction.
    stopRunForNewData();
    if (!choosingSeriesSet) {
        emit dataSetChosen(0, 0, {});
    } else if (xafsBatch->isRunning()) {
        // Counted within the range of sets the run goes through.
        const int first = ui->SeqCalcFrom->value() - 1;
        emit dataSetChosen(ui->SelDDir->currentIndex() - first + 1, ui->SeqCalcTo->value() - first,
                           ui->SelDDir->currentTag());
    } else {
        emit dataSetChosen(ui->SelDDir->currentIndex() + 1, ui->SelDDir->count(),
                           ui->SelDDir->currentTag());
    }
    if (clear) {
        // A new data set may have another image size than the last one.
        session->imageSet()->clear();
        // References made from the last set's scan do not belong to the new one.
        ui->I0ImgSel->dropDerivedImage();
        ui->BGImgSel->dropDerivedImage();
        ui->seekCtrl->setMaximum(0);
        ui->seekCtrl->setValue(0);
        rawDisp->scaleSet = false;
    }
    int from = 0, to = -1;
    ui->CTFiles->rowWindow(from, to);
    session->imageSet()->setLineWindow(from, to, axisVertical());
    session->startLoading(files);
    emit askLoadNextDataFile();
}

void Body::loadNextDataFile()
{
    QString name;
    bool accepted = false;
    if (!session->loadNext(&name, &accepted)) {
        // Loading counts as going on until the set has been taken over, so that no command
        // line runs in between.
        if (session->isLoading())
            emit noticeFinishedLoadDataFiles();
        return;
    }
    if (accepted)
        ui->CTFiles->addFileName(name);
    emit askLoadNextDataFile();
}

void Body::finishedLoadDataFiles()
{
    // Files chosen again after the end of the last load was posted: the newer load ends later.
    if (!session->endLoading())
        return;
    const Session::LoadConditions c =
        session->conditionsOfLoadedSet(axisVertical(), ui->CTFiles->keepConditions());
    applyConditions(c);
    ProcCtrl *proc = ui->procCtrl;
    ImgDatas *imgDatas = session->imageSet();
    imgDatas->reportRefused();
    applyScanReferences();
    checkReferenceSizes();
    const int images = imgDatas->count();
    // The angular step is the range over the files selected: refused ones keep their angles.
    proc->setDataSetImages(imgDatas->selectedCount());
    ui->seekCtrl->setMaximum(std::max(0, images - 1));
    updateRawImage();
    sinogram->genSgmImage();
    if (c.regionEnd)
        setRegions(0, 0, *c.regionEnd, *c.regionEnd, false);
    emit finishedLoadingCTFiles();
    if (session->batchWait == Session::BatchWait::Load) {
        session->batchWait = Session::BatchWait::None;
        emit callBatchCheckEnd();
    }
    runDeferredLines();
}

void Body::applyConditions(const Session::LoadConditions &c)
{
    ProcCtrl *proc = ui->procCtrl;
    if (c.sliceFrom)
        proc->setSliceFrom(*c.sliceFrom);
    if (c.sliceTo)
        proc->setSliceTo(*c.sliceTo);
    // Slice and centre together: the sinogram follows each change, and a slice of the new
    // line with the centre of the old one (or the other way round) would not fit it.
    proc->setSliceNoAndCor(c.sliceNo.value_or(proc->sliceNo()), c.cor.value_or(proc->cor()));
}

void Body::rotationAxisChanged()
{
    // A setup restores one saved state as a whole: its axis line comes after its slice and
    // centre lines, which belong to that axis.
    if (!setupsLoading.isEmpty())
        return;
    const Session::LoadConditions c = session->conditionsOfNewAxis(axisVertical());
    if (!c.cor)
        return;
    if (!c.sliceFrom)
        ui->procCtrl->setSliceFrom(0);
    applyConditions(c);
    if (c.regionEnd)
        setRegions(0, 0, *c.regionEnd, *c.regionEnd, false);
}

QList<CtPanel *> Body::reconPanels() const
{
    QList<CtPanel *> panels{ctCalc};
    for (CtCalc2Ui *panel : ctCalc2Uis)
        panels << panel;
    return panels;
}

void Body::setRegions(double x0, double z0, double x1, double z1, bool calcFirst)
{
    for (CtPanel *panel : reconPanels()) {
        if (calcFirst) {
            panel->setCR(x0, z0, x1, z1);
            panel->setDR(x0, z0, x1, z1);
        } else {
            panel->setDR(x0, z0, x1, z1);
            panel->setCR(x0, z0, x1, z1);
        }
    }
}

void Body::updateRawImage()
{
    QImage picture;
    if (session->imageSet()->makeImage(ui->seekCtrl->value(), picture, *rawDisp->cBar()))
        rawDisp->setImage(picture);
}

void Body::newPosOnRawImg(double x, double y)
{
    const int index = ui->seekCtrl->value();
    const ImgDatas *imgDatas = session->imageSet();
    double value = 0;
    if (index >= 0 && index < imgDatas->count() && x >= 0 && y >= 0 && x < imgDatas->width
        && y < imgDatas->height) {
        ImgData *img = imgDatas->imgs.at(index);
        value = img->row(int(y), img->rowBuf.data())[int(x)];
    }
    rawDisp->setVal(value);
}

void Body::selectedAPointInRawImg(double x, double y, MouseC::MStat s)
{
    const bool v = axisVertical();
    if (s == MouseC::MS_R) {
        ui->procCtrl->setCor(v ? x : y);
    } else if (s == MouseC::MS_L) {
        const int slice = (v ? int(y) : int(x)) + sliceOffset();
        ui->procCtrl->setSliceNo(slice);
        if (ui->SendMsg2Orbisa->isChecked())
            offerSliceToPeer(slice);
    }
}

void Body::draw(QPainter *p)
{
    if (session->imageSet()->count() == 0)
        return;
    const ChCoord &c = *rawDisp->coord;
    const QRect area = rawDisp->dispB()->rect();
    const bool v = axisVertical();
    ProcCtrl *proc = ui->procCtrl;
    auto along = [&](QPen &pen, double at) {
        p->setPen(pen);
        if (v) {
            const int y = int(c.worldToScreenY(at));
            p->drawLine(area.left(), y, area.right(), y);
        } else {
            const int x = int(c.worldToScreenX(at));
            p->drawLine(x, area.top(), x, area.bottom());
        }
    };
    auto across = [&](QPen &pen, double at) {
        p->setPen(pen);
        if (v) {
            const int x = int(c.worldToScreenX(at));
            p->drawLine(x, area.top(), x, area.bottom());
        } else {
            const int y = int(c.worldToScreenY(at));
            p->drawLine(area.left(), y, area.right(), y);
        }
    };

    p->setPen(cursorPen);
    const MouseC &m = *rawDisp->mouse;
    p->drawLine(m.x, area.top(), m.x, area.bottom());
    p->drawLine(area.left(), m.y, area.right(), m.y);
    // Slices are numbered on the whole detector, the picture shows the loaded lines.
    const int offset = sliceOffset();
    along(slicePen, proc->sliceNo() - offset);
    along(rangePen, proc->sliceFrom() - offset);
    along(rangePen, proc->sliceTo() - offset);
    if (proc->followRecorded()) {
        // The axis the slices follow: its centre at the first and the last loaded line.
        const int last = (v ? session->imageSet()->height : session->imageSet()->width) - 1;
        const double c0 = proc->centreOf(offset), c1 = proc->centreOf(offset + last);
        p->setPen(corPen);
        if (v)
            p->drawLine(QPointF(c.worldToScreenX(c0), c.worldToScreenY(0)),
                        QPointF(c.worldToScreenX(c1), c.worldToScreenY(last)));
        else
            p->drawLine(QPointF(c.worldToScreenX(0), c.worldToScreenY(c0)),
                        QPointF(c.worldToScreenX(last), c.worldToScreenY(c1)));
    } else {
        across(corPen, proc->cor());
    }

    auto screenRect = [&](const QRectF &r) {
        const int x0 = int(c.worldToScreenX(r.left())), y0 = int(c.worldToScreenY(r.top()));
        const int x1 = int(c.worldToScreenX(r.right())), y1 = int(c.worldToScreenY(r.bottom()));
        return QRect(QPoint(std::min(x0, x1), std::min(y0, y1)),
                     QPoint(std::max(x0, x1), std::max(y0, y1)));
    };
    if (rawDisp->dragging) {
        p->setPen(draggingPen);
        p->drawRect(screenRect(rawDisp->selection));
    }
    if (rawDisp->selected) {
        p->setPen(selectionPen);
        p->drawRect(screenRect(rawDisp->selection));
    }
}

void Body::applySelection(QRectF r)
{
    // Across the axis the selection makes a square region, along it the slice range. Applied
    // once, when made: values typed afterwards stand.
    ProcCtrl *proc = ui->procCtrl;
    if (axisVertical()) {
        setRegions(r.x(), r.x(), r.x() + r.width(), r.x() + r.width(), true);
        proc->setSliceFrom(int(r.y()) + sliceOffset());
        proc->setSliceTo(int(r.y() + r.height()) + sliceOffset());
    } else {
        setRegions(r.y(), r.y(), r.y() + r.height(), r.y() + r.height(), true);
        proc->setSliceFrom(int(r.x()) + sliceOffset());
        proc->setSliceTo(int(r.x() + r.width()) + sliceOffset());
    }
}

void Body::dRUpdated(double rx0, double rz0, double rx1, double rz1)
{
    // The sender already holds the region; called directly (by a command), every panel is set.
    for (CtPanel *panel : reconPanels()) {
        if (panel != sender())
            panel->setDR(rx0, rz0, rx1, rz1);
    }
}

void Body::cRUpdated(double rx0, double rz0, double rx1, double rz1)
{
    for (CtPanel *panel : reconPanels()) {
        if (panel != sender())
            panel->setCR(rx0, rz0, rx1, rz1);
    }
}

double Body::colorMin()
{
    return ui->ColorMin->text().toDouble();
}

double Body::colorMax()
{
    return ui->ColorMax->text().toDouble();
}

void Body::fixColorScaleChanged()
{
    const bool f = ui->FixColorScale->isChecked();
    for (CtPanel *panel : reconPanels()) {
        panel->setFixColorScale(f);
        if (f)
            panel->setCBarMinMaxForced(colorMin(), colorMax());
    }
}

void Body::changedCtSel(QAbstractButton *)
{
    if (ui->SelectCt1->isChecked())
        ui->procCtrl->setAutoExec(false);
}

void Body::changedAutoExec()
{
    if (ui->procCtrl->autoExec())
        ui->SelectCt2->setChecked(true);
}

void Body::i0FilesSelected(QStringList files, bool)
{
    session->setI0Files(files);
    for (const QString &file : files)
        ui->SelI0Files->addFileName(file);
}

void Body::setI0FileFromList()
{
    const int best = session->nearestI0(ui->SelDDir->currentEnergy());
    const QStringList files = ui->SelI0Files->files();
    ui->I0ImgSel->fileSelected0(best < files.size() ? files.at(best) : QString());
}

void Body::prepareDataSet()
{
    setI0FileFromList();
    const QString tag = ui->SelDDir->currentTag();
    ui->SelectImageSaveDir->setAddTag(tag);
    ui->SelectDataSaveDir->setAddTag(tag);
}

void Body::selectedDir(QString dir, QStringList patterns)
{
    prepareDataSet();
    const QScopedValueRollback series(choosingSeriesSet, true);
    ui->CTFiles->loadDir(dir, patterns);
}

void Body::selectedFileInfoList(QFileInfoList fileInfoList)
{
    prepareDataSet();
    const QScopedValueRollback series(choosingSeriesSet, true);
    ui->CTFiles->loadFileInfos(fileInfoList);
}
