#include "mainwindow/body.h"

#include "automation/batch.h"
#include "automation/xafsbatch.h"
#include "io/imgdatas.h"
#include "mainwindow/messageline.h"
#include "panels/ctcalc.h"
#include "panels/ctcalc2ui.h"
#include "panels/ctdisp.h"
#include "panels/ctview.h"
#include "panels/sinogram.h"
#include "peer/orbisalink.h"
#include "recon/ctcalc2.h"
#include "recon/datasaver.h"
#include "recon/workerpool.h"
#include "support/configstore.h"
#include "support/messagelog.h"
#include "support/threadhandoff.h"
#include "ui_body.h"
#include "widgets/closablebase.h"
#include "widgets/colorbar.h"
#include "widgets/imgdispwpv.h"
#include "widgets/popdockbase.h"
#include "widgets/rawdisp.h"
#include "widgets/readout.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTabBar>
#include <QThread>

#include <algorithm>
#include <utility>

namespace {

// The picture window's size where the screen has room: a picture of about 900 pixels square.
constexpr int picturesWidth = 1000;
constexpr int picturesHeight = 1000;
// Docked, the pictures keep this height at least.
constexpr int dockedPicturesHeight = 500;

} // namespace

Body::Body(QWidget *parent) : QFrame(parent), ui(std::make_unique<Ui::Body>())
{
    qRegisterMetaType<CtCalc2 *>("CtCalc2*");
    qRegisterMetaType<MouseC::MStat>("MouseC::MStat");
    qRegisterMetaType<BatchCmd>("BatchCmd");

    setupDialog = new QFileDialog;
    batch = new Batch;
    xafsBatch = new XafsBatch;
    rawDisp = new RawDisp;
    sinogram = new Sinogram;
    session = new Session(this);
    ctCalc = new CtCalc(&session->params());
    ctDisp = new CtDisp;
    ctView = new CtView(dataRoot());
    orbisaLink = new OrbisaLink(this);

    ui->setupUi(this);
    // The picture tabs start in a window of their own.
    ui->ImgsPopDocBase->popBase()->setWindowTitle(QStringLiteral("zorvik Images"));
    ui->ImgsPopDocBase->setContent(ui->ImgsTab);
    ui->ImgsPopDocBase->setPopped(true);
    ui->SelectImageSaveDir->setMode(1);
    ui->SelectImageSaveDir->showNameAndTag(true);
    ui->SelectDataSaveDir->setMode(1);
    ui->SelectDataSaveDir->showNameAndTag(true);
    // TIFFs are named as the data files (their name and tag), so that each lies beside its twin.
    ui->SelectTiffSaveDir->setMode(1);
    ui->SelI0Files->setSimpleMode(true);
    ui->SelI0Files->setTitle(QString(32, u' '));
    ui->SelI0Files->setSelectText(tr("Sel. I0 File Set"));
    ReadOut::fit(ui->ColorMin);
    ReadOut::fit(ui->ColorMax);

    cursorPen = QPen(QColor(255, 255, 0));
    slicePen = QPen(QColor(255, 232, 232));
    rangePen = QPen(QColor(255, 200, 200));
    corPen = QPen(QColor(255, 232, 232));
    corPen.setDashPattern({10, 3, 4, 3});
    draggingPen = QPen(QColor(255, 0, 0));
    selectionPen = QPen(QColor(232, 255, 0));

    ImgDatas *imgDatas = session->imageSet();
    rawDisp->setVisible(true);
    sinogram->setImgDatas(imgDatas);
    // Before the sinogram follows an axis change, the values of the other axis are set anew.
    connect(ui->procCtrl, &ProcCtrl::rotAxUpdated, this, &Body::rotationAxisChanged);
    sinogram->setProcCtrl(ui->procCtrl);
    sinogram->genSgmImage();
    ctCalc->setSinogram(sinogram);

    connect(this, &Body::askLoadNextDataFile, this, &Body::loadNextDataFile, Qt::QueuedConnection);
    connect(this, &Body::noticeFinishedLoadDataFiles, this, &Body::finishedLoadDataFiles,
            Qt::QueuedConnection);
    connect(session, &Session::loadProgress, ui->CTFiles, &SelectDataFiles::showLoadProgress);
    connectBatchRunners();

    placeTabs();
    dataSaverThread = new QThread;
    dataSaver = new DataSaver;
    dataSaver->moveToThread(dataSaverThread);
    dataSaverThread->start();
    buildWorkers();

    ui->I0ImgSel->setImageSlot(session->i0Slot());
    ui->BGImgSel->setImageSlot(session->bgSlot());

    ctSelection = new QButtonGroup(this);
    ctSelection->addButton(ui->SelectCt1);
    ctSelection->addButton(ui->SelectCt2);
    ctSelection->setExclusive(true);
    ui->SelectCt1->setChecked(true);
    connectPanels();

    setShowAdditionalInfo(ui->ShowAdditionalInfo->isChecked());
    setShowAdditionalAdditionalInfo(ui->ShowAdditionalAdditionalInfo->isChecked());
    ui->I0ofRawImage_->setTitle(tr("I0 of Raw Image"));
    ui->I0ofI0Image_->setTitle(tr("I0 of I0 Image"));

    setupDialog->setNameFilters({QStringLiteral("*.cfg"), QStringLiteral("*.*")});
    setupDialog->setDirectory(dataRoot());
    connect(ui->SaveSetup, &QPushButton::clicked, this, &Body::showSaveSetupD);
    connect(ui->LoadSetup, &QPushButton::clicked, this, &Body::showLoadSetupD);
    connect(setupDialog, &QFileDialog::fileSelected, this, &Body::saveLoadFileSelected);

    setupOrbisaLink();
    ui->LastMessage->setLog(MessageLog::instance());

    ui->ImgsPopDocBase->setDockedMinimumHeight(dockedPicturesHeight);
    sizePicturesWindow();

    commands = CommandTable::forBody(this);
    replayConfigLines();
}

int Body::picturesTabsWidth() const
{
    const ClosableBase *win = ui->ImgsPopDocBase->popBase();
    // The tab bar shows every tab, without scroll buttons, at its full width; the tab widget
    // adds its frame and the window its margins.
    const QMargins m = win->layout()->contentsMargins();
    const int frame =
        ui->ImgsTab->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, ui->ImgsTab);
    return ui->ImgsTab->tabBar()->sizeHint().width() + 2 * frame + m.left() + m.right();
}

void Body::sizePicturesWindow()
{
    ClosableBase *win = ui->ImgsPopDocBase->popBase();
    const int tabs = picturesTabsWidth();
    int width = picturesWidth;
    int height = picturesHeight;
    if (const QScreen *screen = win->screen()) {
        // Beside the main window where the screen has room.
        const QSize avail = screen->availableGeometry().size();
        width = std::min(width, avail.width() - minimumSizeHint().width());
        height = std::min(height, avail.height());
    }
    win->resize(std::max(width, tabs), std::max(height, win->minimumSizeHint().height()));
}

void Body::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (picturesPlaced || event->spontaneous())
        return;
    picturesPlaced = true;
    ClosableBase *win = ui->ImgsPopDocBase->popBase();
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    // The main window takes its minimum size once shown; the pictures go right of it.
    const int right = frameGeometry().left() + frameGeometry().width() - width()
        + std::max(minimumWidth(), minimumSizeHint().width());
    // Narrower where the main window has grown since the pictures were sized, as long as every
    // tab stays in sight; else at the screen's right edge, over part of the main window.
    const int room = avail.right() + 1 - right;
    if (win->width() > room && room >= picturesTabsWidth())
        win->resize(room, win->height());
    win->move(std::min(right, avail.right() + 1 - win->width()), frameGeometry().top());
}

void Body::connectBatchRunners()
{
    batchThread = new QThread;
    batch->moveToThread(batchThread);
    batchThread->start();
    connect(this, &Body::callBatchLoad, batch, &Batch::batchLoad, Qt::QueuedConnection);
    connect(this, &Body::callBatchExec, batch, &Batch::batchExec, Qt::QueuedConnection);
    connect(this, &Body::callBatchCheckEnd, batch, &Batch::batchCheckEnd, Qt::QueuedConnection);
    connect(batch, &Batch::batchExCmd, this, &Body::batchExCmd, Qt::QueuedConnection);
    connect(this, &Body::batchCalcStart, this, &Body::startCalcCt);
    connect(this, &Body::batchCalcFinished, this, &Body::callBatchCheckEnd);
    connect(ctView, &CtView::sliceSetLoaded, this, &Body::sliceSetLoaded);

    xafsBatchThread = new QThread;
    xafsBatch->moveToThread(xafsBatchThread);
    xafsBatchThread->start();
    connect(ui->SelDDir, &SelectDataDir::newSets, this, &Body::newSets);
    connect(ui->SeqCalc, &QPushButton::clicked, xafsBatch, &XafsBatch::start, Qt::QueuedConnection);
    connect(xafsBatch, &XafsBatch::starting, this, &Body::startingSeqCalc, Qt::QueuedConnection);
    connect(xafsBatch, &XafsBatch::setFirstImageSet, this, &Body::setFirstImageSet,
            Qt::QueuedConnection);
    connect(this, &Body::setFirstSet, ui->SelDDir, &SelectDataDir::setFirstSet);
    connect(this, &Body::finishedLoadingCTFiles, xafsBatch, &XafsBatch::loadedDataSet,
            Qt::QueuedConnection);
    connect(xafsBatch, &XafsBatch::execCalculation, this, &Body::startCalcCt, Qt::QueuedConnection);
    connect(this, &Body::calcFinished, xafsBatch, &XafsBatch::calcFinished, Qt::QueuedConnection);
    connect(xafsBatch, &XafsBatch::setNextImageSet, this, &Body::setNextImageSet,
            Qt::QueuedConnection);
    connect(this, &Body::setNextSet, ui->SelDDir, &SelectDataDir::setNextSet);
    connect(ui->SelDDir, &SelectDataDir::noMoreSets, xafsBatch, &XafsBatch::noMoreSets,
            Qt::QueuedConnection);
    connect(xafsBatch, &XafsBatch::finished, this, &Body::finishedSeqCalc, Qt::QueuedConnection);
    connect(xafsBatch, &XafsBatch::stage, this, &Body::noticedStage, Qt::QueuedConnection);
    connect(this, &Body::stage, this,
            [this](const QString &msg, qulonglong dEt) { noticedStage(msg, qlonglong(dEt)); });
}

void Body::replayConfigLines()
{
    const ConfigStore &config = ConfigStore::instance();
    for (qsizetype i = 0; i < config.configLines.size(); ++i) {
        BatchCmd cmd = parseCommand(config.configLines.at(i));
        if (ConfigStore::isSettingKey(cmd.name))
            continue; // looked up where it is needed; no command
        cmd.origin = config.configLineOrigins.value(i);
        execLine(cmd, Session::Source::Replay);
    }
}

Body::~Body()
{
    // Workers finish the slice they compute; the saver then writes every request that is
    // queued before its thread ends, so no result is lost on the way out.
    delete pool;
    pool = nullptr;
    delete session; // ends the image set's thread
    session = nullptr;
    QMetaObject::invokeMethod(
        dataSaver, [] {}, Qt::BlockingQueuedConnection);
    for (QThread *t : {dataSaverThread, batchThread, xafsBatchThread}) {
        t->quit();
        t->wait();
    }
    tookOverFromThread();
    delete dataSaver;
    delete dataSaverThread;
    delete batch;
    delete batchThread;
    delete xafsBatch;
    delete xafsBatchThread;
    delete setupDialog;
}

ImgDatas *Body::imageSet() const
{
    return session->imageSet();
}

const QList<CtCalc2 *> &Body::workers() const
{
    return pool->workers();
}

bool Body::isCalcRunning() const
{
    return session->isCalculating();
}

bool Body::isLoading() const
{
    return session->isLoading();
}

const CalcParams &Body::calcParams() const
{
    return session->params();
}

void Body::placeTabs()
{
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
        if (p.content)
            p.base->setContent(p.content);
    }
}

void Body::buildWorkers()
{
    const int workers = std::max(0, QThread::idealThreadCount());
    pool = new WorkerPool(workers);
    pool->setImageSet(session->imageSet());
    pool->connectSaver(dataSaver);
    connect(pool, &WorkerPool::pictureReady, this, &Body::ctImage);
    connect(pool, &WorkerPool::progress, this, &Body::showProgress);
    connect(pool, &WorkerPool::finished, this, &Body::stopCalcCt);
    connect(pool, &WorkerPool::summary, this, [this] {
        if (std::exchange(batchAwaitsSummary, false))
            emit batchCalcFinished();
    });

    const bool showAll = ConfigStore::instance()
                             .value(QStringLiteral("show_all_ct2_images"), QStringLiteral("0"))
                             .toInt()
        == 1;
    for (int k = 1; k <= workers; ++k) {
        auto *page = new QWidget;
        auto *layout = new QGridLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *dock = new PopDockBase(page);
        layout->addWidget(dock, 0, 0);
        CtCalc2 *worker = pool->workers().at(k - 1);
        auto *panel = new CtCalc2Ui;
        panel->setWorker(worker);
        if (k == 1 || showAll) {
            if (showAll)
                ui->ImgsTab->addTab(page, tr("CT2 %1").arg(k));
            else
                ui->ImgsTab->insertTab(3, page, tr("CT2"));
            dock->popBase()->setWindowTitle(tr("CT Calc2 %1").arg(k));
            dock->setContent(panel);
            workerPages << page;
        } else {
            // Not shown, but owned by the page like the others.
            panel->setParent(page);
            page->setParent(this);
            page->hide();
        }

        connect(pool, &WorkerPool::summary, panel, &CtCalc2Ui::showSummary);
        connect(panel, &CtCalc2Ui::cRUpdated, this, &Body::cRUpdated, Qt::DirectConnection);
        connect(panel, &CtCalc2Ui::redrawWanted, pool,
                [this, k](const ColorMapping &mapping, bool fixed) {
                    pool->redraw(k - 1, mapping, fixed);
                });
        connect(panel, &CtCalc2Ui::dRUpdated, this, &Body::dRUpdated, Qt::DirectConnection);
        ctCalc2Uis << panel;
    }
    ui->procCtrl->setMaxThreads(workers);
    ui->procCtrl->setThreads(initialThreadCount(workers));
}

void Body::connectPanels()
{
    connect(ui->CTFiles, &SelectDataFiles::filesSelected, this, &Body::dataFilesSelected);
    connect(ui->SelI0Files, &SelectDataFiles::filesSelected, this, &Body::i0FilesSelected);
    connect(rawDisp, &DispAWLayout::drawImage2, this, &Body::draw);
    connect(rawDisp, &ImgDispWPV::newPosInvY, this, &Body::newPosOnRawImg);
    connect(rawDisp, &ImgDispWCBar::newBar, this, &Body::updateRawImage);
    connect(rawDisp, &ImgDisp::selectedAPoint, this, &Body::selectedAPointInRawImg);
    connect(rawDisp, &ImgDisp::selectionMade, this, &Body::applySelection);
    connect(ui->seekCtrl, &SeekCtrl::newIndex, this, &Body::updateRawImage);
    connect(session->imageSet(), &ImgDatas::imageUpdated, rawDisp, qOverload<>(&QWidget::update));
    connect(ctCalc, &CtCalc::askToStartCalc, this, &Body::toggleCalcCt);
    connect(ui->CalcCT, &QPushButton::clicked, this, &Body::toggleCalcCt);
    connect(ctCalc, &CtCalc::cRUpdated, this, &Body::cRUpdated);
    connect(ctCalc, &CtCalc::dRUpdated, this, &Body::dRUpdated);
    connect(ctCalc, &CtCalc::calcFinished, this, &Body::ctCalcFinished);
    for (auto signal : {&ProcCtrl::rotAxUpdated, &ProcCtrl::sliceNoUpdated, &ProcCtrl::corUpdated,
                        &ProcCtrl::centreRuleUpdated})
        connect(ui->procCtrl, signal, rawDisp, qOverload<>(&QWidget::update));
    connect(ui->procCtrl, &ProcCtrl::autoExecUpdated, this, &Body::changedAutoExec);
    connect(ui->procCtrl, &ProcCtrl::autoCorRequested, this, [this] { autoCor(); });
    connect(ui->procCtrl, &ProcCtrl::corScanRequested, this, &Body::showCorScan);
    connect(ui->procCtrl, &ProcCtrl::autoCorPairRequested, this,
            [this](int slice1, int slice2) { autoCorPair(slice1, slice2); });
    connect(ctSelection, &QButtonGroup::buttonClicked, this, &Body::changedCtSel);
    connect(ui->ShowAdditionalInfo, &QCheckBox::toggled, this, &Body::setShowAdditionalInfo);
    connect(ui->ShowAdditionalAdditionalInfo, &QCheckBox::toggled, this,
            &Body::setShowAdditionalAdditionalInfo);
    connect(ui->FixColorScale, &QCheckBox::toggled, this, &Body::fixColorScaleChanged);
    connect(ui->ColorMin, &QLineEdit::editingFinished, this, &Body::fixColorScaleChanged);
    connect(ui->ColorMax, &QLineEdit::editingFinished, this, &Body::fixColorScaleChanged);
    connect(ui->SelDDir, &SelectDataDir::selected, this, &Body::selectedDir);
    connect(ui->SelDDir, &SelectDataDir::selectedFileInfoList, this, &Body::selectedFileInfoList);

    // Replacing the I0 or background image stops a run that reads it, and the sinogram
    // follows the new image.
    for (SelectAImgFile *panel : {ui->I0ImgSel, ui->BGImgSel}) {
        connect(panel, &SelectAImgFile::aboutToReplaceImage, this, &Body::stopRunForNewData);
        connect(panel, &SelectAFile::fileSelected, sinogram, &Sinogram::genSgmImage);
        connect(panel, &SelectAFile::clear, sinogram, &Sinogram::genSgmImage);
        connect(panel, &SelectAFile::fileSelected, this,
                [this, panel] { checkReferenceSize(panel); });
    }
}

void Body::batchLoad(const QString &fname)
{
    emit callBatchLoad(fname);
}

void Body::batchExec()
{
    emit callBatchExec();
}

bool Body::configurationWorkPending() const
{
    return !session->isIdle() || session->hasDeferred() || pool->summaryPending()
        || ctCalc->isRunning();
}

void Body::batchExecAfterConfiguration()
{
    if (!configurationWorkPending()) {
        batchExec();
        return;
    }
    qInfo().noquote() << QStringLiteral(
        "The batch run starts when the configuration's loads and reconstructions have ended");
    batchAwaitsConfiguration = true;
    // Checked after each change has been followed through (deferred lines started, the
    // saver's answers in), hence queued.
    connect(session, &Session::stateChanged, this, &Body::startBatchIfConfigurationDone,
            Qt::QueuedConnection);
    connect(pool, &WorkerPool::summary, this, &Body::startBatchIfConfigurationDone,
            Qt::QueuedConnection);
    connect(ctCalc, &CtCalc::calcFinished, this, &Body::startBatchIfConfigurationDone,
            Qt::QueuedConnection);
}

void Body::startBatchIfConfigurationDone()
{
    if (!batchAwaitsConfiguration || configurationWorkPending())
        return;
    batchAwaitsConfiguration = false;
    batchExec();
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
    ReadOut::show(ui->ColorMin, QString::number(v, 'g', 6));
}

void Body::setColorMax(double v)
{
    ReadOut::show(ui->ColorMax, QString::number(v, 'g', 6));
}

void Body::closeEvent(QCloseEvent *event)
{
    emit finishing();
    QFrame::closeEvent(event);
}

void Body::setShowAdditionalInfo(bool f)
{
    ui->AdditionalInfo->setVisible(f);
    ui->ShowAdditionalAdditionalInfo->setVisible(f);
}

void Body::setShowAdditionalAdditionalInfo(bool f)
{
    ui->AdditionalAdditionalInfo->setVisible(f);
}
