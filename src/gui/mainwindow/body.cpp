/*
 * Builds the main window around one Session and wires its panels to it. The constructor makes the
 * session and the displays, sets up the form, then places the panels in pop/dock frames, binds
 * controls to the session's settings, adds the CT2 worker tabs and connects the session's signals,
 * in that order, before replaying the configuration lines. Changes of settings reach the display
 * through one switch on the changed key. The centre scan dialog and the XANES window are made on
 * first request and reused after that, and the first requested showing sizes the window and puts
 * the pictures window beside it.
 */
#include "mainwindow/body.h"

#include "automation/batch.h"
#include "io/imgdatas.h"
#include "io/referenceimage.h"
#include "mainwindow/corscandialog.h"
#include "mainwindow/messageline.h"
#include "mainwindow/pictureswindow.h"
#include "panels/ctcalc.h"
#include "panels/ctcalc2ui.h"
#include "panels/ctdisp.h"
#include "panels/ctview.h"
#include "panels/sinogram.h"
#include "panels/xaneswindow.h"
#include "peer/orbisalink.h"
#include "recon/ctcalc2.h"
#include "recon/singleslice.h"
#include "recon/workerpool.h"
#include "spectra/xanesrun.h"
#include "support/configstore.h"
#include "support/messagelog.h"
#include "ui_body.h"
#include "widgets/closablebase.h"
#include "widgets/colorbar.h"
#include "widgets/imgdispwpv.h"
#include "widgets/placement.h"
#include "widgets/popdockbase.h"
#include "widgets/rawdisp.h"
#include "widgets/readout.h"
#include "widgets/settingsbinding.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

namespace {

// Run start and end times, with milliseconds.
const QString timeFormat = QStringLiteral("hh:mm:ss.zzz");
// Background styles: idle and running colour the Calc, SeqCalc and Cont2DA buttons, busy and free
// the peer's busy indicator.
const QString idleStyle = QStringLiteral("background-color: rgb(213, 245, 255);");
const QString runningStyle = QStringLiteral("background-color: rgb(255, 255, 128);");
const QString busyStyle = QStringLiteral("background-color: rgb(255, 192, 192);");
const QString freeStyle = QStringLiteral("background-color: rgb(211, 255, 241);");

} // namespace

Body::Body(QWidget *parent) : QFrame(parent), ui(std::make_unique<Ui::Body>())
{
    // Registers the type under this name so that signals carrying it can cross queued connections.
    qRegisterMetaType<MouseC::MStat>("MouseC::MStat");
    // Made first and parented to the frame: the panels made below take its image set, volume view
    // and settings.
    session = new Session(-1, this);
    // These panels start without a parent; adding them to a pop/dock frame's layout in buildPanels
    // re-parents them.
    rawDisp = new RawDisp;
    sinogram = new Sinogram;
    ctCalc = new CtCalc;
    ctDisp = new CtDisp;
    ctView = new CtView(dataRoot(), nullptr, session->volumeView());
    setupDialog = new QFileDialog(this);

    // The form must exist before buildPanels and the other steps, which reach its widgets through
    // ui.
    ui->setupUi(this);
    buildPanels();
    bindSettings();
    buildWorkerTabs();
    connectSession();
    // Last, after every binding and connection is in place, so whatever the replayed lines change
    // shows in the controls.
    session->replayConfigLines();
}

Body::~Body() = default;

ImgDatas *Body::imageSet() const
{
    return session->imageSet();
}

const QList<CtCalc2 *> &Body::workers() const
{
    return session->workerPool()->workers();
}

void Body::buildPanels()
{
    // Owned here; showPicture and showEvent use it to bring pages forward and to place the
    // pictures beside the main window.
    picturesWindow = std::make_unique<PicturesWindow>(ui->ImgsPopDocBase, ui->ImgsTab);
    ui->SelectImageSaveDir->setMode(1);
    ui->SelectImageSaveDir->showNameAndTag(true);
    ui->SelectDataSaveDir->setMode(1);
    ui->SelectDataSaveDir->showNameAndTag(true);
    // TIFFs are named as the data files (their name and tag), so that each lies beside its twin.
    ui->SelectTiffSaveDir->setMode(1);
    ui->SelI0Files->setSimpleMode(true);
    // The title is 32 spaces: blank text of fixed length.
    ui->SelI0Files->setTitle(QString(32, u' '));
    ui->SelI0Files->setSelectText(tr("Sel. I0 File Set"));
    ui->I0ofRawImage_->setTitle(tr("I0 of Raw Image"));
    ui->I0ofI0Image_->setTitle(tr("I0 of I0 Image"));
    ReadOut::fit(ui->ColorMin);
    ReadOut::fit(ui->ColorMax);
    buildOptions();

    // Pens for the raw image overlays; the Cor pen is dashed 10 on, 3 off, 4 on, 3 off, in units
    // of the pen width.
    cursorPen = QPen(QColor(255, 255, 0));
    slicePen = QPen(QColor(255, 232, 232));
    rangePen = QPen(QColor(255, 200, 200));
    corPen = QPen(QColor(255, 232, 232));
    corPen.setDashPattern({10, 3, 4, 3});
    draggingPen = QPen(QColor(255, 0, 0));
    selectionPen = QPen(QColor(232, 255, 0));

    // Each page pairs a pop/dock frame with its content; QT_TR_NOOP only marks the titles, and
    // tr() in the loop translates them.
    const struct
    {
        PopDockBase *base;
        QWidget *content;
        const char *title;
    } pages[] = {
        {ui->RawImgBase, rawDisp, QT_TR_NOOP("Measured Raw Image")},
        {ui->SinogramImgBase, sinogram, QT_TR_NOOP("Check Sinogram")},
        {ui->CtImgBase, ctCalc, QT_TR_NOOP("CT Reconstruction")},
        {ui->I0ImgBase, ui->I0ImgSel->display(), QT_TR_NOOP("I0 Image")},
        {ui->BGImgBase, ui->BGImgSel->display(), QT_TR_NOOP("BG Image")},
        {ui->CtImgsBase, ctDisp, QT_TR_NOOP("CT images")},
        {ui->CtViewBase, ctView, QT_TR_NOOP("Reconstructed Body View")},
    };
    for (const auto &p : pages) {
        p.base->popBase()->setWindowTitle(tr(p.title));
        // No frame is popped yet, so every content goes into its frame's docked layout.
        p.base->setContent(p.content);
    }
    rawDisp->setVisible(true);
    sinogram->setImgDatas(session->imageSet());
    sinogram->setProcCtrl(ui->procCtrl);
    ctCalc->setEngine(session->singleSlice(), session->settings());
    ui->LastMessage->setLog(MessageLog::instance());
    // Setup files are *.cfg; the *.* filter lets any other file be chosen.
    setupDialog->setNameFilters({QStringLiteral("*.cfg"), QStringLiteral("*.*")});
    setupDialog->setDirectory(dataRoot());
    // One dialog serves both buttons; setupDialogSaves, set by showSetupDialog, tells the
    // fileSelected handler whether to save or load.
    connect(ui->SaveSetup, &QPushButton::clicked, this, [this] { showSetupDialog(true); });
    connect(ui->LoadSetup, &QPushButton::clicked, this, [this] { showSetupDialog(false); });
    connect(setupDialog, &QFileDialog::fileSelected, this, [this](const QString &fname) {
        if (setupDialogSaves)
            session->saveSetup(fname);
        else
            session->loadSetup(fname);
    });
}

void Body::bindSettings()
{
    using K = Settings::Key;
    // Each binding below ties a control to one or more keys of this settings object.
    Settings *st = session->settings();
    ui->procCtrl->setSettings(st);
    ui->CTFiles->setSession(session, false);
    ui->SelI0Files->setSession(session, true);
    ui->SelectImageSaveDir->bind(st, K::ImagePath, K::ImageName, K::ImageTag);
    ui->SelectDataSaveDir->bind(st, K::DataPath, K::DataName, K::DataTag);
    ui->SelectTiffSaveDir->bind(st, K::TiffPath);
    ui->SelDDir->setSession(session);
    ui->I0ofRawImage_->bind(st, K::RawI0Value, K::RawI0FromXafs, K::RawI0XafsFile,
                            K::RawI0EnergyPattern);
    ui->I0ofI0Image_->bind(st, K::I0I0Value, K::I0I0FromXafs, K::I0I0XafsFile,
                           K::I0I0EnergyPattern);
    // The I0 and background images get the same wiring: the panel loads and clears its image
    // through the session, and any change of the image regenerates the sinogram.
    const auto reference = [this, st](SelectAImgFile *panel, ReferenceImage *image, K expTime) {
        panel->setReference(
            image, [this, image](const QString &name) { session->loadReference(image, name); },
            [this, image] { session->clearReference(image); }, st, expTime);
        connect(image, &ReferenceImage::changed, sinogram, &Sinogram::genSgmImage);
    };
    reference(ui->I0ImgSel, session->i0Image(), K::I0ExpTime);
    reference(ui->BGImgSel, session->backgroundImage(), K::BgExpTime);
    // Check boxes, each bound to one boolean key.
    for (const auto &[key, box] : {std::pair{K::AutoSaveImage, ui->AutoSaveImage},
                                   {K::AutoSaveData, ui->AutoSaveData},
                                   {K::AutoSaveTiff, ui->AutoSaveTiff},
                                   {K::SubFolders, ui->SaveInSubFolders},
                                   {K::SubOfEnergy, ui->SubOfEnergy},
                                   {K::SubOfSlice, ui->SubOfSlice},
                                   {K::FixColorScale, ui->FixColorScale},
                                   {K::ShowCalcRes, ui->ShowCalcRes},
                                   {K::ShowAdditionalInfo, ui->ShowAdditionalInfo},
                                   {K::ShowMoreInfo, ui->ShowAdditionalAdditionalInfo},
                                   {K::SendMsg, ui->SendMsg2Orbisa},
                                   {K::With2DA, ui->With2DA},
                                   {K::KeepRangeOnNewSet, ui->keepOnNewSet}})
        Bind::toggle(st, key, box);
    Bind::toggle(st, K::EngineCt2, ui->SelectCt2, ui->SelectCt1);
    // Line edits bound to keys held as text; setColour writes the colour limits the same way, as
    // text with six significant digits.
    for (const auto &[key, field] : {std::pair{K::UpperLimit, ui->DataUpperLimit},
                                     {K::LowerLimit, ui->DataLowerLimit},
                                     {K::DataOffset, ui->DataOffset},
                                     {K::ColorMin, ui->ColorMin},
                                     {K::ColorMax, ui->ColorMax}})
        Bind::text(st, key, field);
    Bind::spinBox(st, K::DataDigits, ui->DataDigits);
    Bind::spinBox(st, K::SeqFrom, ui->SeqCalcFrom);
    Bind::spinBox(st, K::SeqTo, ui->SeqCalcTo);
    // The seek control writes its index into the settings; the SeekIndex case below writes it back
    // only when it differs, so the round trip stops there.
    connect(ui->seekCtrl, &SeekCtrl::newIndex, st,
            [st](int index) { st->set(K::SeekIndex, index); });
    // A single slice chosen by hand is no slice range.
    connect(ui->SelectCt1, &QAbstractButton::clicked, st, [st] { st->set(K::AutoExec, false); });

    // ShowAdditionalInfo governs the extra info box and the check box for more info alike, so the
    // more-info box can be switched only while the first is shown.
    const auto showInfo = [this, st] {
        ui->AdditionalInfo->setVisible(st->on(K::ShowAdditionalInfo));
        ui->ShowAdditionalAdditionalInfo->setVisible(st->on(K::ShowAdditionalInfo));
        ui->AdditionalAdditionalInfo->setVisible(st->on(K::ShowMoreInfo));
    };
    // Applied once for the settings as they stand now, then again on each change below.
    showInfo();
    showOptionsSummary();
    // One handler for every changed key; keys not listed here leave the window as it is.
    connect(st, &Settings::changed, this, [this, st, showInfo](Settings::Key key) {
        switch (key) {
        case K::FilterPaddingChoice:
        case K::FilterWindowChoice:
        case K::RingRemoval:
        case K::PrecisionChoice:
        case K::Multi:
        case K::MultiTimes:
        case K::RowFrom:
        case K::RowTo:
        case K::DataDigits:
        case K::AutoSaveTiff:
            showOptionsSummary();
            break;
        case K::ShowAdditionalInfo:
        case K::ShowMoreInfo:
            showInfo();
            break;
        case K::FixColorScale:
        case K::ColorMin:
        case K::ColorMax:
            showFixedColourScale();
            break;
        case K::SeekIndex:
            // Without the guard, setValue would emit newIndex again and set the key once more.
            if (ui->seekCtrl->value() != st->integer(K::SeekIndex))
                ui->seekCtrl->setValue(st->integer(K::SeekIndex));
            // Each seek index change shows the raw image at that index.
            updateRawImage();
            break;
        case K::SliceNo:
        case K::SliceFrom:
        case K::SliceTo:
        case K::Cor:
        case K::RotAxisVertical:
        case K::FollowRecorded:
        case K::RecSlice1:
        case K::RecCor1:
        case K::RecSlice2:
        case K::RecCor2:
            // Slice and centre keys move only the overlays, so this case repaints the raw display
            // and rebuilds no image.
            rawDisp->update();
            break;
        default:
            break;
        }
    });
}

void Body::buildWorkerTabs()
{
    WorkerPool *pool = session->workerPool();
    const int workers = pool->size();
    // The "show_all_ct2_images" entry, "0" when absent, equal to 1 gives every worker a tab of its
    // own; any other value shows only the first worker.
    const bool showAll = ConfigStore::instance()
                             .value(QStringLiteral("show_all_ct2_images"), QStringLiteral("0"))
                             .toInt()
        == 1;
    // Workers are numbered from 1 in titles and from 0 in the pool, hence k - 1.
    for (int k = 1; k <= workers; ++k) {
        auto *page = new QWidget;
        auto *layout = new QGridLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *dock = new PopDockBase(page);
        layout->addWidget(dock, 0, 0);
        auto *panel = new CtCalc2Ui;
        panel->setSettings(session->settings());
        panel->setWorker(pool->workers().at(k - 1));
        // With all shown each page is appended as "CT2 k"; otherwise the single page is inserted
        // at tab index 3 as "CT2".
        if (k == 1 || showAll) {
            if (showAll)
                ui->ImgsTab->addTab(page, tr("CT2 %1").arg(k));
            else
                ui->ImgsTab->insertTab(3, page, tr("CT2"));
            dock->popBase()->setWindowTitle(tr("CT Calc2 %1").arg(k));
            dock->setContent(panel);
            // workerPages holds just the shown pages, in worker order: the first alone, or all of
            // them, so showPicture's index matches the worker's pool index.
            workerPages << page;
        } else {
            // Not shown, but owned by the page like the others.
            panel->setParent(page);
            // Parented to the frame so that it is deleted with it, and hidden since it sits in no
            // tab.
            page->setParent(this);
            page->hide();
        }
        // Every panel, shown or hidden, receives the pool's summaries.
        connect(pool, &WorkerPool::summary, panel, &CtCalc2Ui::showSummary);
        connect(panel, &CtCalc2Ui::redrawWanted, pool,
                [pool, k](const ColorMapping &mapping, bool fixed) {
                    pool->redraw(k - 1, mapping, fixed);
                });
        ctCalc2Uis << panel;
    }
    // The first worker panel's colour bar maps the pictures of every run.
    if (!ctCalc2Uis.isEmpty()) {
        CtCalc2Ui *first = ctCalc2Uis.first();
        connect(first, &CtCalc2Ui::redrawWanted, session, &Session::setPictureMapping);
        // The session takes the first panel's current mapping now, and each later one through
        // redrawWanted.
        session->setPictureMapping(first->mapping(), first->mappingFixed());
    }
    // The thread limit follows the worker count.
    ui->procCtrl->setMaxThreads(workers);
}

void Body::connectSession()
{
    Settings *st = session->settings();
    connect(session, &Session::imageSetCleared, this, [this] {
        // With no images left the seek range is 0 to 0, and scaleSet false lets the raw display
        // set its scale afresh for the next image.
        ui->seekCtrl->setMaximum(0);
        ui->seekCtrl->setValue(0);
        rawDisp->scaleSet = false;
    });
    connect(session, &Session::dataSetLoaded, this, [this, st] {
        // count - 1 is the last valid index, kept at 0 or above: 181 images give 0 to 180, an
        // empty set gives 0.
        ui->seekCtrl->setMaximum(std::max(0, session->imageSet()->count() - 1));
        ui->seekCtrl->setValue(st->integer(Settings::SeekIndex));
        updateRawImage();
        sinogram->genSgmImage();
    });
    // qOverload<>() selects the update() overload that takes no arguments.
    connect(session->imageSet(), &ImgDatas::imageUpdated, rawDisp, qOverload<>(&QWidget::update));
    connect(session, &Session::calcStarted, this, &Body::showRunStarted);
    connect(session, &Session::calcFinished, this, [this] {
        showRunEnded();
        emit calcFinished();
    });
    connect(session, &Session::progress, this, [this](double percent) {
        // One decimal: 42.37 shows as "42.4 %".
        ui->ProgPerCent->setText(QStringLiteral("%1 %").arg(QString::number(percent, 'f', 1)));
    });
    connect(session, &Session::pictureReady, ctDisp, &CtDisp::addImg);
    connect(session, &Session::lineCompleted, this, &Body::callBatchCheckEnd);
    connect(session, &Session::pictureWanted, this, &Body::showPicture);
    connect(session, &Session::sequentialRunChanged, this, [this](bool running) {
        ui->SeqCalc->setStyleSheet(running ? runningStyle : idleStyle);
    });
    connect(session, &Session::stage, this,
            [this](const QString &msg, qlonglong dEt, qlonglong total) {
                ui->ProgressMsg->setText(msg);
                // dEt / 100 is truncated, then / 10.0 keeps one decimal of dEt / 1000: 12345 gives
                // 123 and shows 12.3; total uses integer division, so 12345 shows 12.
                ui->DeltaET->setText(QString::number(int(dEt / 100) / 10.0, 'g', 6));
                ui->TotalET->setText(QString::number(total / 1000));
            });
    connectCentreScan();

    // The user's actions.
    const auto calc = [this] {
        session->toggleCalculation();
        if (session->isCalculating() || session->singleSlice()->isRunning())
            showPicture(session->params().calcCt1 ? Session::Picture::Ct1 : Session::Picture::Ct2,
                        -1);
    };
    connect(ui->CalcCT, &QPushButton::clicked, this, calc);
    connect(ctCalc, &CtCalc::askToStartCalc, this, calc);
    connect(ui->SeqCalc, &QPushButton::clicked, session, &Session::startSequentialRun);
    connect(ui->XanesMaps, &QPushButton::clicked, this,
            [this] { showPicture(Session::Picture::Xanes, 0); });
    // Maps made by a batch line show up in their window, unless the window is hidden.
    connect(session->xanesRunner(), &XanesRunner::finished, this, [this] {
        if (isVisible())
            showPicture(Session::Picture::Xanes, 0);
    });
    connect(ui->procCtrl, &ProcCtrl::autoCorRequested, session, [this] { session->autoCor(); });
    connect(ui->procCtrl, &ProcCtrl::autoCorPairRequested, session,
            [this](int slice1, int slice2) { session->autoCorPair(slice1, slice2); });
    // The dialog proposes a range around the current slice's centre, then comes to the front.
    connect(ui->procCtrl, &ProcCtrl::corScanRequested, this, [this] {
        CorScanDialog *dialog = corScanDialog();
        dialog->proposeAround(ui->procCtrl->centreOf(ui->procCtrl->sliceNo()));
        dialog->show();
        dialog->raise();
    });

    // The raw image.
    connect(rawDisp, &DispAWLayout::drawImage2, this, &Body::draw);
    // Positions, colour-bar changes, clicks and completed selections on the raw image go to the
    // frame's raw-image slots.
    connect(rawDisp, &ImgDispWPV::newPosInvY, this, &Body::newPosOnRawImg);
    connect(rawDisp, &ImgDispWCBar::newBar, this, &Body::updateRawImage);
    connect(rawDisp, &ImgDisp::selectedAPoint, this, &Body::selectedAPointInRawImg);
    connect(rawDisp, &ImgDisp::selectionMade, this, &Body::applySelection);

    // The peer link.
    OrbisaLink *link = session->peerLink();
    // The link keeps a pointer to its button and styles it itself.
    link->linkButton = ui->Link2dOrbisa;
    link->setLinkButtonStyle();
    connect(ui->Link2dOrbisa, &QPushButton::clicked, link, &TcpClient::doConnect);
    connect(ui->Exec2DA, &QPushButton::clicked, session, &Session::exec2dA);
    connect(ui->Cont2DA, &QPushButton::clicked, session, &Session::toggleContinuousAnalysis);
    // A change of either state restyles both indicators together; the call below sets the starting
    // styles.
    connect(session, &Session::peerBusyChanged, this, &Body::styleLink);
    connect(session, &Session::continuousAnalysisChanged, this, &Body::styleLink);
    styleLink();
}

void Body::styleLink()
{
    ui->OBLIsBusy->setStyleSheet(session->peerIsBusy() ? busyStyle : freeStyle);
    ui->Cont2DA->setStyleSheet(session->continuousAnalysis() ? runningStyle : idleStyle);
}

void Body::connectCentreScan()
{
    connect(session, &Session::scanStarted, this, [this](double from, double to, double step) {
        // The old CT images and plot points go before any figure of the new scan arrives.
        ctDisp->clear();
        CorScanDialog *dialog = corScanDialog();
        dialog->plot()->clear();
        dialog->setRange(from, to, step);
        showPicture(Session::Picture::CtImages, 0);
        // A scan started from a batch file shows its plot too, unless the window is hidden; in
        // front of the pictures, which were just brought forward.
        if (isVisible()) {
            dialog->show();
            raiseWindow(dialog);
        }
    });
    connect(session, &Session::scanFigure, this, [this](int, double cor, double figure) {
        // One plot point per figure, at its centre value.
        corScanDialog()->plot()->addPoint(cor, figure);
    });
    connect(session, &Session::scanPicture, this, [this](int index, double cor, QImage img) {
        // The title carries the centre to six significant digits: 12.3456789 gives "Centre
        // 12.3457".
        ctDisp->addTitled(index, img, tr("Centre %1").arg(QString::number(cor, 'g', 6)));
    });
    connect(session, &Session::scanEnded, this, [this] { corScanDialog()->scanEnded(); });
}

CorScanDialog *Body::corScanDialog()
{
    // Made once and parented to the frame; later calls return the same dialog.
    if (corScan)
        return corScan;
    corScan = new CorScanDialog(this);
    corScan->resize(corScan->sizeHint());
    placeBeside(corScan, this);
    connect(corScan, &CorScanDialog::startRequested, session,
            [this](double from, double to, double step) { session->startCorScan(from, to, step); });
    // A chosen centre is written to the Cor setting, whose case in the settings handler repaints
    // the raw image overlays.
    connect(corScan, &CorScanDialog::centreChosen, this,
            [this](double cor) { session->settings()->set(Settings::Cor, cor); });
    return corScan;
}

void Body::showRunStarted()
{
    ui->CalcStartT->setText(session->runStart().toString(timeFormat));
    ui->CalcEndT->setText(QStringLiteral("--"));
    ui->CalcCT->setStyleSheet(runningStyle);
    // The CT images are cleared only when no centre scan runs; a scan clears them once in its
    // scanStarted handler.
    if (!session->scanning())
        ctDisp->clear();
    // Only a CT2 run resets the percentage readout; the progress handler updates it after that.
    if (session->params().calcCt2)
        ui->ProgPerCent->setText(QStringLiteral("0 %"));
}

void Body::showRunEnded()
{
    ui->CalcEndT->setText(session->runEnd().toString(timeFormat));
    ui->CalcSpentT->setText(
        QString::number(session->runStart().msecsTo(session->runEnd()) / 1000.0, 'g', 6));
    ui->CalcCT->setStyleSheet(idleStyle);
}

void Body::showFixedColourScale()
{
    const Settings *st = session->settings();
    const bool f = st->on(Settings::FixColorScale);
    // The CT1 panel and every worker panel, shown or hidden, take the same setting.
    QList<CtPanel *> panels{ctCalc};
    for (CtCalc2Ui *panel : std::as_const(ctCalc2Uis))
        panels << panel;
    for (CtPanel *panel : panels) {
        panel->setFixColorScale(f);
        // The forced limits are passed only while the scale is fixed.
        if (f)
            panel->setCBarMinMaxForced(st->real(Settings::ColorMin), st->real(Settings::ColorMax));
    }
}

void Body::showSetupDialog(bool save)
{
    setupDialogSaves = save;
    // The one shared dialog is reconfigured on each use: saving accepts any name, opening only an
    // existing file.
    setupDialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    setupDialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    setupDialog->show();
}

void Body::showPicture(Session::Picture picture, int index)
{
    using P = Session::Picture;
    // For Ct1 and Ct2 a negative index means a run's result; for Ct2 a non-negative index must be
    // below workerPages.size(), else nothing happens, so with one page shown only 0 works.
    switch (picture) {
    case P::Tab:
        ui->ImgsTab->setCurrentIndex(index);
        return;
    case P::Raw:
        ui->ImgsTab->setCurrentWidget(ui->RawImageTab);
        return;
    case P::Sinogram:
        ui->ImgsTab->setCurrentWidget(ui->SinogramTab);
        return;
    case P::I0:
        ui->ImgsTab->setCurrentWidget(ui->I0ImageTab);
        return;
    case P::Background:
        ui->ImgsTab->setCurrentWidget(ui->BGImageTab);
        return;
    case P::Ct1:
        if (index < 0) // the result of a run: its tab, or its own window when popped out
            picturesWindow->bringToFront(ui->CtImgBase);
        else
            ui->ImgsTab->setCurrentWidget(ui->CTImageTab);
        return;
    case P::Ct2:
        if (index < 0 && !workerPages.isEmpty())
            picturesWindow->bringToFront(workerPages.first()->findChild<PopDockBase *>());
        else if (index >= 0 && index < workerPages.size())
            ui->ImgsTab->setCurrentWidget(workerPages.at(index));
        return;
    case P::CtImages:
        picturesWindow->bringToFront(ui->CtImgsBase);
        return;
    case P::View3d:
        picturesWindow->bringToFront(ui->CtViewBase);
        return;
    case P::Xanes:
        xanesWindow()->show();
        xanesWindow()->raise();
        return;
    }
}

XanesWindow *Body::xanesWindow()
{
    // Made on first request, parented to the frame and placed beside it; later calls return the
    // same window.
    if (!xanes) {
        xanes = new XanesWindow(session, this);
        placeBeside(xanes, this);
    }
    return xanes;
}

void Body::closeEvent(QCloseEvent *event)
{
    // Listeners hear of it before the frame closes.
    emit finishing();
    QFrame::closeEvent(event);
}

void Body::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // The placement runs once, and only on a show the program asked for; spontaneous shows from
    // the window system return early.
    if (picturesPlaced || event->spontaneous())
        return;
    picturesPlaced = true;
    // The window starts at the smallest size that shows every control, or at the screen's
    // size where that is smaller; its layouts settle first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    fitControlsToScreen();
    layout()->activate();
    // The size is held at the minimum the layout allows, so this shrinks the window as far as it
    // can go.
    resize(1, 1);
    // The pictures window is sized from the frame's width, window frame included, then placed
    // beside it.
    picturesWindow->fitBeside(frameGeometry().width());
    picturesWindow->placeBeside(this);
    // The controls are fitted again whenever the window moves to another screen.
    if (QWindow *window = windowHandle())
        connect(window, &QWindow::screenChanged, this, &Body::fitControlsToScreen);
}
