// The session's parts, its state, the command lines and setups. Loading is in sessionload.cpp,
// reconstruction and the centre in sessioncalc.cpp, the series in sessionseries.cpp, the peer
// link in sessionpeer.cpp.
#include "session/session.h"

#include "automation/batch.h"
#include "automation/xafsbatch.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "io/referenceimage.h"
#include "io/seriesdirectory.h"
#include "peer/orbisalink.h"
#include "recon/ctcalc2.h"
#include "recon/datasaver.h"
#include "recon/singleslice.h"
#include "recon/workerpool.h"
#include "spectra/xanesrun.h"
#include "support/configstore.h"
#include "support/log.h"
#include "support/runproblems.h"
#include "support/textutils.h"
#include "support/threadhandoff.h"
#include "volume/slicedatas.h"
#include "volume/volumeset.h"
#include "volume/volumeview.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <utility>

Session::Session(int workers, QObject *parent)
    : QObject(parent),
      m_settings(new Settings(this)),
      imgDatas(new ImgDatas(this)),
      i0(new ReferenceImage(QStringLiteral("I0"), this)),
      bg(new ReferenceImage(QStringLiteral("Background"), this)),
      saver(new DataSaver),
      saverThread(new QThread),
      pool(new WorkerPool(workers < 0 ? std::max(0, QThread::idealThreadCount()) : workers, this)),
      ct1(new SingleSlice(this)),
      m_series(new SeriesDirectory(this)),
      volume(new VolumeView(this)),
      link(new OrbisaLink(this)),
      xanes(new XanesRunner(this)),
      batch(new Batch(this)),
      xafs(new XafsBatch(this))
{
    qRegisterMetaType<BatchCmd>("BatchCmd");
    imgDatas->i0Img = i0->slot();
    imgDatas->bgImg = bg->slot();
    saver->moveToThread(saverThread);
    saverThread->start();
    pool->setImageSet(imgDatas);
    pool->connectSaver(saver);
    ct1->setImageSet(imgDatas);
    m_settings->set(Settings::Threads, initialThreadCount(pool->size()));
    commands = CommandTable::forSession(this);
    connectRunners();
    // The peer link connects at start, and keeps trying while it is wanted.
    link->doConnect();
}

Session::~Session()
{
    // Workers finish the slice they compute; the saver then writes every request that is
    // queued before its thread ends, so no result is lost on the way out.
    delete pool;
    pool = nullptr;
    QMetaObject::invokeMethod(
        saver, [] {}, Qt::BlockingQueuedConnection);
    saverThread->quit();
    saverThread->wait();
    tookOverFromThread();
    delete saver;
    delete saverThread;
}

void Session::connectRunners()
{
    // The batch runner and the run controller live on this thread: each step comes back
    // through the event loop.
    connect(
        batch, &Batch::batchExCmd, this,
        [this](const BatchCmd &cmd) { execLine(cmd, Source::Batch); }, Qt::QueuedConnection);
    connect(this, &Session::lineCompleted, batch, &Batch::batchCheckEnd, Qt::QueuedConnection);

    connect(xafs, &XafsBatch::starting, this, [this] { emit sequentialRunChanged(true); });
    connect(xafs, &XafsBatch::finished, this, [this] { emit sequentialRunChanged(false); });
    connect(xafs, &XafsBatch::stage, this,
            [this](const QString &msg, qlonglong dEt) { emit stage(msg, dEt, xafs->elapsed()); });
    connect(xafs, &XafsBatch::setFirstImageSet, this, [this] {
        emit stage(tr("Loading first Data Set"), xafs->takeInterval(), xafs->elapsed());
        m_series->setFirstSet(m_settings->integer(Settings::SeqFrom) - 1);
    });
    connect(xafs, &XafsBatch::setNextImageSet, this, [this] {
        emit stage(tr("Loading next Data Set"), xafs->takeInterval(), xafs->elapsed());
        m_series->setNextSet(m_settings->integer(Settings::SeqTo) - 1);
    });
    connect(this, &Session::dataSetLoaded, xafs, &XafsBatch::loadedDataSet, Qt::QueuedConnection);
    connect(xafs, &XafsBatch::execCalculation, this, &Session::startCalculation,
            Qt::QueuedConnection);
    connect(this, &Session::calcFinished, xafs, &XafsBatch::calcFinished, Qt::QueuedConnection);
    connect(m_series, &SeriesDirectory::noMoreSets, xafs, &XafsBatch::noMoreSets,
            Qt::QueuedConnection);
    connect(m_series, &SeriesDirectory::newSets, this, [this](int count) {
        if (m_settings->on(Settings::KeepRangeOnNewSet))
            return;
        m_settings->set(Settings::SeqFrom, 1);
        m_settings->set(Settings::SeqTo, std::max(1, count));
    });
    connect(m_series, &SeriesDirectory::selectedDir, this,
            [this](const QString &dir, const QStringList &patterns) {
                prepareDataSet();
                const QScopedValueRollback series(choosingSeriesSet, true);
                loadDataDir(dir, patterns);
            });
    connect(m_series, &SeriesDirectory::selectedFiles, this, [this](const QFileInfoList &list) {
        prepareDataSet();
        QStringList files;
        for (const QFileInfo &fi : list)
            files << fi.filePath();
        seriesSelected(files);
    });

    // Settings that start work, or that others follow.
    connect(m_settings, &Settings::changed, this, [this](Settings::Key key) {
        switch (key) {
        case Settings::RotAxisVertical:
            rotationAxisChanged();
            break;
        case Settings::AutoExec:
            // A slice range is reconstructed by the workers.
            if (m_settings->on(Settings::AutoExec))
                m_settings->set(Settings::EngineCt2, true);
            break;
        case Settings::KwzStandard:
            if (!m_settings->text(Settings::SeriesDir).isEmpty())
                scanSeriesDir(m_settings->text(Settings::SeriesDir));
            break;
        case Settings::RawI0Value:
        case Settings::RawI0FromXafs:
        case Settings::RawI0XafsFile:
        case Settings::I0I0Value:
        case Settings::I0I0FromXafs:
        case Settings::I0I0XafsFile:
            // A set being loaded takes it when it is in.
            if (!isLoading())
                applyIncidentRatio();
            break;
        default:
            break;
        }
    });

    connect(xanes, &XanesRunner::finished, this,
            [this](const std::shared_ptr<const XanesResult> &result) { xanesFinished(*result); });

    connect(pool, &WorkerPool::pictureReady, this,
            [this](int slice, const QImage &img) { emit pictureReady(slice, img, runTag); });
    connect(pool, &WorkerPool::progress, this, &Session::progress);
    connect(pool, &WorkerPool::finished, this, [this] {
        if (std::exchange(scanRun, false)) {
            if (scanAnyFigure)
                qInfo().noquote() << QStringLiteral("Centre scan : best centre %1")
                                         .arg(QString::number(scanBestCor, 'g', 6));
            emit scanEnded();
        }
        endCalculation();
    });
    connect(pool, &WorkerPool::summary, this, [this] {
        if (std::exchange(batchAwaitsSummary, false))
            completeLine();
    });
    connect(pool, &WorkerPool::scanPicture, this, &Session::scanPicture);
    connect(pool, &WorkerPool::scanFigure, this, [this](int index, double cor, double figure) {
        // The least figure is the sharpest; of equal ones the lowest centre.
        if (!scanAnyFigure || figure < scanLeast || (figure == scanLeast && cor < scanBestCor)) {
            scanLeast = figure;
            scanBestCor = cor;
            scanAnyFigure = true;
        }
        emit scanFigure(index, cor, figure);
    });
    // A slice without a region of the run used the whole grid: that is the region from now on.
    for (CtCalc2 *worker : pool->workers())
        connect(
            worker, &CtCalc2::calcRegionDefaulted, this,
            [this](double x0, double z0, double x1, double z1) {
                m_settings->setCalcRegion(x0, z0, x1, z1);
            },
            Qt::QueuedConnection);
    connect(ct1, &SingleSlice::regionDefaulted, this,
            [this](int n) { m_settings->setCalcRegion(0, 0, n, n); });
    connect(ct1, &SingleSlice::finished, this, [this] {
        // A single-slice calculation that ends after its run was stopped (by "Calc" or by new
        // data) ends no later run.
        if (isCalculating() && lastParams.calcCt1)
            endCalculation();
    });

    for (ReferenceImage *image : {i0, bg})
        connect(image, &ReferenceImage::aboutToReplace, this, &Session::stopRunForNewData);

    connect(
        volume, &VolumeView::setLoaded, this, [this] {
            if (batchWait != BatchWait::SliceSets || volume->loading())
                return;
            batchWait = BatchWait::None;
            // Files that matched but gave no slice leave an empty set: a failure for the run.
            const QList<VolumeSet *> &sets = volume->sets();
            if (view3dLoadSet >= 1 && view3dLoadSet <= sets.size()
                && !sets.at(view3dLoadSet - 1)->datas()->hasData) {
                qWarning().noquote()
                    << QStringLiteral("3D view: slice set %1 holds no slice").arg(view3dLoadSet);
                failLine();
            }
            completeLine();
        });

    connect(link, &OrbisaLink::connected, this, [this] {
        setLinkStage(LinkStage::Idle);
        setCont2dA(false);
        if (peerBusy) {
            peerBusy = false;
            emit peerBusyChanged(false);
            peerStageStep();
        }
        contFrom = contTo = contSlice = 0;
    });
    connect(link, &OrbisaLink::changedIsBusy, this, [this](bool f) {
        if (f == peerBusy)
            return;
        peerBusy = f;
        emit peerBusyChanged(f);
        peerStageStep();
    });
}

void Session::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(s);
}

void Session::failLine()
{
    batch->ok = false;
}

void Session::completeLine()
{
    emit lineCompleted();
}

void Session::showPicture(Picture picture, int index)
{
    emit pictureWanted(picture, index);
}

namespace {

// A conditional line whose condition did not hold reaches the command set as it stands, does
// nothing and, like every line, leaves the flag set.
bool failedCondition(const QString &word)
{
    return word == QLatin1String(":ifok") || word == QLatin1String(":ifng");
}

} // namespace

QString Session::lineProblem(const BatchCmd &cmd, const Batch &file) const
{
    const QString word = cmd.name.toLower();
    if (const Command *row = commands.find(word)) {
        const QString problem = row->argumentProblem(cmd.args);
        return problem.isEmpty() ? problem : cmd.name + QStringLiteral(": ") + problem;
    }
    if (word.isEmpty() || file.isLabel(cmd.name) || failedCondition(word))
        return {};
    return QStringLiteral("unknown command word \"%1\"").arg(cmd.name);
}

QStringList Session::checkBatchFile(const QString &fname) const
{
    Batch file;
    QStringList problems;
    bool unreadable = false;
    QObject::connect(&file, &Batch::loadFailed, [&] { unreadable = true; });
    file.batchLoad(fname);
    if (unreadable)
        return {QStringLiteral("%1: can't open the batch file").arg(fname)};
    const QStringList lines = file.loadedLines();
    for (int i = 0; i < lines.size(); ++i) {
        BatchCmd cmd = parseCommand(lines.at(i));
        while (cmd.name.compare(QLatin1String(":ifok"), Qt::CaseInsensitive) == 0
               || cmd.name.compare(QLatin1String(":ifng"), Qt::CaseInsensitive) == 0)
            cmd = conditionalCommand(cmd);
        static const QStringList scriptWords = {":goto", ":end", ":stop", ":echo"};
        if (scriptWords.contains(cmd.name.toLower()))
            continue; // the runner's words; their labels are checked below
        const QString problem = lineProblem(cmd, file);
        if (!problem.isEmpty())
            problems << file.originOf(i) + QStringLiteral(": ") + problem;
    }
    problems += file.scriptProblems();
    // In the order of the file: every text begins with "FILE:LINE: ".
    const qsizetype numberAt = fname.size() + 1;
    std::stable_sort(problems.begin(), problems.end(),
                     [numberAt](const QString &a, const QString &b) {
                         return QStringView(a).mid(numberAt).toString().section(u':', 0, 0).toInt()
                             < QStringView(b).mid(numberAt).toString().section(u':', 0, 0).toInt();
                     });
    return problems;
}

void Session::refuseLine(const BatchCmd &cmd, const QString &why) const
{
    const QString where = cmd.origin.isEmpty() ? QString() : cmd.origin + QStringLiteral(": ");
    qWarning().noquote() << where + why;
    RunProblems::instance().add(RunProblems::LineFailed);
}

void Session::defer(const BatchCmd &cmd, Source source)
{
    deferred.append({cmd, source, setupsLoading});
}

void Session::execLine(const BatchCmd &cmd, Source source)
{
    // Every line waits while files load, whatever its source: a reconstruction must never see
    // a half-loaded set, and settings apply to the set that is in.
    if (isLoading()) {
        defer(cmd, source);
        return;
    }
    const bool batchLine = source == Source::Batch;
    const QString word = cmd.name.toLower();
    if (const QString problem = lineProblem(cmd, *batch); !problem.isEmpty()) {
        refuseLine(cmd,
                   commands.find(word) ? problem + QStringLiteral("; the line is not carried out")
                                       : problem);
        if (batchLine) {
            failLine();
            completeLine();
        }
        return;
    }
    if (word == QLatin1String("calc_exec")) {
        // A batch line completes when the reconstruction it starts has ended.
        if (batchLine)
            batchWait = BatchWait::Calculation;
        startCalculation();
        return;
    }
    if (word == QLatin1String("xanes_exec")) {
        if (!startXanes(batchLine)) {
            if (batchLine) {
                RunProblems::instance().add(RunProblems::LineFailed);
                failLine();
                completeLine();
            }
            return;
        }
        if (batchLine)
            batchWait = BatchWait::Xanes;
        return;
    }
    if (word == QLatin1String("ct_cor_scan")) {
        // A batch line completes when the scan has ended, or at once when it cannot start.
        const CommandArgs a(cmd.args);
        if (batchLine)
            batchWait = BatchWait::Calculation;
        if (startCorScan(a.real(0), a.real(1), a.real(2)))
            return;
        if (!batchLine)
            return;
        batchWait = BatchWait::None;
        failLine();
        completeLine();
        return;
    }
    if (const Command *row = commands.find(word))
        row->set(CommandArgs(cmd.args));
    if (!batchLine)
        return; // configuration and setup lines are no lines of a batch run
    // Loading started by the line (files are read one per event-loop turn) completes it when
    // the last file is in; anything else completes at once.
    if (isLoading()
        && (word == QLatin1String("images_load") || word == QLatin1String("seq_exec_set"))) {
        batchWait = BatchWait::Load;
        return;
    }
    // Slices load on the threads of their sets; the line completes when all of them are in.
    if (word == QLatin1String("view3d_load") && volume->loading()) {
        batchWait = BatchWait::SliceSets;
        view3dLoadSet = cmd.args.value(0).toInt();
        return;
    }
    completeLine();
}

void Session::runDeferredLines()
{
    // A line that starts loading again makes the rest wait once more, in order.
    const QList<DeferredLine> waiting = std::exchange(deferred, {});
    for (const DeferredLine &line : waiting) {
        const QStringList outer = std::exchange(setupsLoading, line.setups);
        execLine(line.cmd, line.source);
        setupsLoading = outer;
    }
}

void Session::replayConfigLines()
{
    const ConfigStore &config = ConfigStore::instance();
    for (qsizetype i = 0; i < config.configLines.size(); ++i) {
        BatchCmd cmd = parseCommand(config.configLines.at(i));
        if (ConfigStore::isSettingKey(cmd.name))
            continue; // looked up where it is needed; no command
        cmd.origin = config.configLineOrigins.value(i);
        execLine(cmd, Source::Replay);
    }
}

void Session::batchLoad(const QString &fname)
{
    batch->batchLoad(fname);
}

void Session::batchExec()
{
    QMetaObject::invokeMethod(batch, &Batch::batchExec, Qt::QueuedConnection);
}

bool Session::configurationWorkPending() const
{
    return !isIdle() || !deferred.isEmpty() || pool->summaryPending() || ct1->isRunning();
}

void Session::batchExecAfterConfiguration()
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
    connect(this, &Session::stateChanged, this, &Session::startBatchIfConfigurationDone,
            Qt::QueuedConnection);
    connect(pool, &WorkerPool::summary, this, &Session::startBatchIfConfigurationDone,
            Qt::QueuedConnection);
    connect(ct1, &SingleSlice::finished, this, &Session::startBatchIfConfigurationDone,
            Qt::QueuedConnection);
}

void Session::startBatchIfConfigurationDone()
{
    if (!batchAwaitsConfiguration || configurationWorkPending())
        return;
    batchAwaitsConfiguration = false;
    batchExec();
}

bool Session::saveSetup(const QString &fname)
{
    QSaveFile file(fname);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        logWithFile(QStringLiteral("can't open save setup file : "), fname);
        return false;
    }
    QTextStream out(&file);
    commands.writeSetup(out);
    out.flush();
    if (!file.commit()) {
        logWithFile(QStringLiteral("can't open save setup file : "), fname);
        return false;
    }
    return true;
}

void Session::loadSetup(const QString &fname)
{
    QFile file(fname);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        logWithFile(QStringLiteral("can't open save setup file : "), fname);
        return;
    }
    // A setup that loads itself, directly or through another one, would never end.
    const QString canonical = QFileInfo(file).canonicalFilePath();
    if (setupsLoading.contains(canonical)) {
        logWithFile(QStringLiteral("setup file is being loaded already, not loaded again : "),
                    fname);
        return;
    }
    setupsLoading << canonical;
    QTextStream in(&file);
    QString line;
    int number = 0;
    while (in.readLineInto(&line)) {
        // A saved setup holds the settings beyond the classic ones (filter options, precision,
        // a centre that follows the recorded ones, the incident intensities) only where they
        // differ from the classic behaviour, so it stands for the classic ones where it holds
        // none.
        if (++number == 1 && line.startsWith(QLatin1String(savedSetupTitle))) {
            for (Settings::Key key :
                 {Settings::FilterPaddingChoice, Settings::FilterWindowChoice,
                  Settings::RingRemoval, Settings::FollowRecorded, Settings::PrecisionChoice,
                  Settings::RawI0Value, Settings::RawI0FromXafs, Settings::RawI0XafsFile,
                  Settings::RawI0EnergyPattern, Settings::I0I0Value, Settings::I0I0FromXafs,
                  Settings::I0I0XafsFile, Settings::I0I0EnergyPattern})
                m_settings->reset(key);
            for (int key = Settings::XanesDir; key <= Settings::XanesSavePath; ++key) {
                if (key != Settings::XanesReferences)
                    m_settings->reset(Settings::Key(key));
            }
        }
        // Section lines and commented rows are notes for the reader.
        BatchCmd cmd = parseCommand(stripComment(line));
        if (cmd.name.isEmpty())
            continue;
        cmd.origin = QStringLiteral("%1:%2").arg(fname).arg(number);
        execLine(cmd, Source::Replay);
    }
    setupsLoading.removeLast();
}
