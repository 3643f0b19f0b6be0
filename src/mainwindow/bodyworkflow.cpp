// Loading data sets, the raw image with its overlays and clicks, regions and colour scales of
// the reconstruction panels, and the I0 file of each data set of a series.
#include "body.h"

#include "display/chcoord.h"
#include "display/colorbar.h"
#include "display/dispb.h"
#include "display/rawdisp.h"
#include "input/engtag.h"
#include "input/imgdata.h"
#include "input/imgdatas.h"
#include "processing/sinogram.h"
#include "recon/ctcalc.h"
#include "recon/ctcalc2ui.h"
#include "ui_body.h"

#include <QPainter>

#include <cmath>

bool Body::axisVertical() const
{
    // Every geometric choice below swaps width and height on this flag.
    return ui->procCtrl->rotAxIsV();
}

void Body::dataFilesSelected(QStringList files, bool clear)
{
    if (clear) {
        // The wait comes before the set is cleared and its seek range and raw scale are reset.
        waitForIdleWorkers();
        // A new data set may have another image size than the last one.
        imgDatas->clear();
        ui->seekCtrl->setMaximum(0);
        ui->seekCtrl->setValue(0);
        rawDisp->scaleSet = false;
    }
    // Only one file is read per call. loadNextDataFile reads the next one on askLoadNextDataFile,
    // and loadEndNoticed is reset so this load's end is posted once.
    pendingFiles = files;
    loading = true;
    loadEndNoticed = false;
    emit askLoadNextDataFile();
}

void Body::loadNextDataFile()
{
    if (pendingFiles.isEmpty()) {
        // Loading counts as going on until the set has been taken over, so that no batch line
        // runs in between; a second chain of load requests notices the end only once.
        if (loading && !loadEndNoticed) {
            loadEndNoticed = true;
            emit noticeFinishedLoadDataFiles();
        }
        return;
    }
    const QString name = pendingFiles.takeFirst();
    waitForIdleWorkers();
    // A file that add refuses is skipped and is not listed in CTFiles; the chain goes on with the
    // next name.
    if (imgDatas->add(name))
        ui->CTFiles->addFileName(name);
    emit askLoadNextDataFile();
}

void Body::finishedLoadDataFiles()
{
    // Files chosen again after the end of the last load was posted: the newer load ends later.
    if (!loadEndNoticed || !pendingFiles.isEmpty())
        return;
    const bool keep = ui->CTFiles->keepConditions();
    const bool v = axisVertical();
    const int w = imgDatas->width;
    const int h = imgDatas->height;
    ProcCtrl *proc = ui->procCtrl;
    // Defaults apply on the first load or when conditions are not kept. For a vertical axis with w
    // = 2048 and h = 1024, the slice range ends at 1023, the slice is 512 and the centre is
    // 1024.0. For a horizontal axis they are 2047, 1024 and 512.
    if (initSliceTo || !keep) {
        proc->setSliceTo((v ? h : w) - 1);
        initSliceTo = false;
    }
    if (initSliceNo || !keep) {
        proc->setSliceNo(v ? int(h * 0.5) : w / 2);
        initSliceNo = false;
    }
    if (initCor || !keep) {
        // For odd sizes the two branches differ: with w = 1001 the vertical branch keeps 500.5,
        // while the horizontal one with h = 1001 takes double(1001 / 2) = 500.
        proc->setCor(v ? w * 0.5 : double(h / 2));
        initCor = false;
    }
    imgDatas->reportRefused();
    const int images = imgDatas->count();
    // The angular step is the range over the files selected: refused ones keep their angles.
    proc->setDataSetImages(imgDatas->selectedCount());
    // The clamp keeps the seek maximum at 0 when no image was accepted.
    ui->seekCtrl->setMaximum(std::max(0, images - 1));
    updateRawImage();
    sinogram->genSgmImage();
    if (initRegions || !keep) {
        // The default region is a square from 0 to the last pixel across the axis: width - 1 for a
        // vertical axis.
        const double n = (v ? w : h) - 1;
        setRegions(0, 0, n, n, false);
        initRegions = false;
    }
    // The flag is cleared before the deferred commands run, so batchExCmd does not defer them
    // again. The list is swapped out first, so if one of them starts a new load, the ones after it
    // are deferred into the emptied list in their order.
    loading = false;
    emit finishedLoadingCTFiles();
    if (completeWhenLoaded) {
        completeWhenLoaded = false;
        emit callBatchCheckEnd();
    }
    const QList<BatchCmd> waiting = std::exchange(deferredCmds, {});
    for (const BatchCmd &cmd : waiting)
        batchExCmd(cmd);
}

QList<CtPanel *> Body::reconPanels() const
{
    // ctCalc comes first, then each CtCalc2Ui in list order.
    QList<CtPanel *> panels{ctCalc};
    for (CtCalc2Ui *panel : ctCalc2Uis)
        panels << panel;
    return panels;
}

void Body::setRegions(double x0, double z0, double x1, double z1, bool calcFirst)
{
    // calcFirst puts setCR before setDR on each panel; false puts setDR first.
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
    // The raw display is told of a new image only when makeImage succeeded for the current seek
    // index.
    if (imgDatas->makeImage(ui->seekCtrl->value(), rawDisp->image, *rawDisp->cBar()))
        rawDisp->newImage();
}

void Body::newPosOnRawImg(double x, double y)
{
    const int index = ui->seekCtrl->value();
    double value = 0;
    // Outside the image, or with the index out of range, the value shown stays 0. Coordinates are
    // truncated: x = 3.7 reads column 3.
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
    // A right click sets the centre from the coordinate across the axis, and a left click sets the
    // slice from the one along it. With a vertical axis, a right click at x = 1023.4 gives the
    // centre 1023.4 and a left click at y = 511.8 gives slice 511.
    if (s == MouseC::MS_R) {
        ui->procCtrl->setCor(v ? x : y);
    } else if (s == MouseC::MS_L) {
        ui->procCtrl->setSliceNo(v ? int(y) : int(x));
        // The peer link takes the slice number here once it exists.
    }
}

void Body::draw(QPainter *p)
{
    if (imgDatas->count() == 0)
        return;
    const ChCoord &c = *rawDisp->coord;
    const QRect area = rawDisp->dispB()->rect();
    const bool v = axisVertical();
    ProcCtrl *proc = ui->procCtrl;
    // With a vertical axis, "along" draws a horizontal line at a row, as for slice positions, and
    // "across" draws a vertical line at a column, as for the centre.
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
    // The mouse position is already in screen coordinates and is drawn without conversion.
    p->drawLine(m.x, area.top(), m.x, area.bottom());
    p->drawLine(area.left(), m.y, area.right(), m.y);
    along(slicePen, proc->sliceNo());
    along(rangePen, proc->sliceFrom());
    along(rangePen, proc->sliceTo());
    across(corPen, proc->cor());

    auto screenRect = [&](const QRectF &r) {
        const int x0 = int(c.worldToScreenX(r.left())), y0 = int(c.worldToScreenY(r.top()));
        const int x1 = int(c.worldToScreenX(r.right())), y1 = int(c.worldToScreenY(r.bottom()));
        // min and max order the corners, because the world-to-screen mapping may flip an axis.
        return QRect(QPoint(std::min(x0, x1), std::min(y0, y1)),
                     QPoint(std::max(x0, x1), std::max(y0, y1)));
    };
    if (rawDisp->dragging) {
        p->setPen(draggingPen);
        p->drawRect(screenRect(rawDisp->selection));
    }
    // While a selection exists, every repaint applies it again. With a vertical axis and the
    // selection x 100, y 200, w 300, h 50, the regions become 100 to 400 on both sides and the
    // slices 200 to 250.
    if (rawDisp->selected) {
        p->setPen(selectionPen);
        const QRectF r = rawDisp->selection;
        p->drawRect(screenRect(r));
        // Across the axis the selection makes a square region, along it the slice range.
        if (v) {
            setRegions(r.x(), r.x(), r.x() + r.width(), r.x() + r.width(), true);
            proc->setSliceFrom(int(r.y()));
            proc->setSliceTo(int(r.y() + r.height()));
        } else {
            setRegions(r.y(), r.y(), r.y() + r.height(), r.y() + r.height(), true);
            proc->setSliceFrom(int(r.x()));
            proc->setSliceTo(int(r.x() + r.width()));
        }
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
    // The same rule as dRUpdated: when there is no sender, every panel is set.
    for (CtPanel *panel : reconPanels()) {
        if (panel != sender())
            panel->setCR(rx0, rz0, rx1, rz1);
    }
}

double Body::colorMin()
{
    // Unparsable text in the field gives 0.
    return ui->ColorMin->text().toDouble();
}

double Body::colorMax()
{
    return ui->ColorMax->text().toDouble();
}

void Body::fixColorScaleChanged()
{
    const bool f = ui->FixColorScale->isChecked();
    // Unchecking only clears the flag on each panel; checking also forces the limits from the two
    // fields.
    for (CtPanel *panel : reconPanels()) {
        panel->setFixColorScale(f);
        if (f)
            panel->setCBarMinMaxForced(colorMin(), colorMax());
    }
}

void Body::changedCtSel(QAbstractButton *)
{
    // Choosing Ct1 turns automatic execution off, and turning it on in changedAutoExec selects
    // Ct2, so the two are never left on together.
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
    i0Energies.clear();
    for (const QString &file : files) {
        // i0Energies holds one energy per given file, in order, taken from the tag in the file's
        // name.
        i0Energies << engOf(engTagOf(file));
        ui->SelI0Files->addFileName(file);
    }
}

void Body::setI0FileFromList()
{
    const double e = ui->SelDDir->currentEnergy();
    int best = 0;
    // Finds the nearest energy; a tie keeps the earlier file. Energies 7100, 7120 and 7140 with
    // the current energy 7125 give index 1. With no energies, index 0 is used, and an empty name
    // is passed when there are no files.
    for (int k = 1; k < i0Energies.size(); ++k) {
        if (std::abs(i0Energies.at(k) - e) < std::abs(i0Energies.at(best) - e))
            best = k;
    }
    const QStringList files = ui->SelI0Files->files();
    ui->I0ImgSel->fileSelected0(best < files.size() ? files.at(best) : QString());
}

void Body::prepareDataSet()
{
    // Runs before the set's files are loaded, so that the I0 file and the save tags follow the
    // current set.
    setI0FileFromList();
    const QString tag = ui->SelDDir->currentTag();
    ui->SelectImageSaveDir->setAddTag(tag);
    ui->SelectDataSaveDir->setAddTag(tag);
}

void Body::selectedDir(QString dir, QStringList patterns)
{
    prepareDataSet();
    ui->CTFiles->loadDir(dir, patterns);
}

void Body::selectedFileInfoList(QFileInfoList fileInfoList)
{
    prepareDataSet();
    ui->CTFiles->loadFileInfos(fileInfoList);
}
