// Loading a data set: choosing its files, reading them one per event-loop turn into the image
// set, what a loaded set initialises, the I0 and background images, and the I0 file of each
// data set of a series.
#include "session/session.h"

#include "automation/xafsbatch.h"
#include "io/engtag.h"
#include "io/h5scan.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "io/referenceimage.h"
#include "io/seriesdirectory.h"
#include "io/xafsscan.h"
#include "recon/singleslice.h"
#include "recon/workerpool.h"
#include "support/clusterjob.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace {

// The files of dir that match one of the patterns, by name whatever the case.
QStringList filesOf(const QString &dir, const QStringList &patterns)
{
    QStringList files;
    const QFileInfoList entries = QDir(dir).entryInfoList(
        patterns, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &fi : entries)
        files << fi.absoluteFilePath();
    return files;
}

} // namespace

int Session::sliceOffset() const
{
    const bool vertical = m_settings->on(Settings::RotAxisVertical);
    return imgDatas->windowed() && imgDatas->windowIsRows() == vertical ? imgDatas->lineOffset()
                                                                        : 0;
}

QString Session::dataSetTag() const
{
    const QStringList tags = energyTagsOf(m_dataFiles);
    return tags.size() == 1 ? tags.first() : m_settings->text(Settings::DataTag);
}

void Session::loadDataDir(const QString &dir, const QStringList &patterns)
{
    if (m_settings->on(Settings::LoadNewFiles))
        clearDataFiles();
    chooseDataFiles(filesOf(dir, patterns));
}

void Session::chooseDataFiles(const QStringList &files)
{
    const bool newFile = m_settings->on(Settings::LoadNewFiles);
    if (newFile)
        clearDataFiles();
    if (!m_settings->on(Settings::Multi) || files.isEmpty()) {
        loadFiles(files, newFile);
        return;
    }
    // "Multi.": the first file stands for a whole data set of identical projections.
    const int times = m_settings->integer(Settings::MultiTimes);
    QStringList copies;
    for (int i = 0; i < times; ++i)
        copies << files.first();
    loadFiles(copies, newFile);
}

void Session::clearDataFiles()
{
    m_dataFiles.clear();
    emit dataFilesCleared();
}

void Session::loadI0Dir(const QString &dir, const QStringList &patterns)
{
    chooseI0Files(filesOf(dir, patterns));
}

void Session::chooseI0Files(const QStringList &files)
{
    m_i0Files = files;
    m_i0Energies.clear();
    for (const QString &file : files)
        m_i0Energies << engOf(energyTagOfFile(QFileInfo(file).fileName()));
    emit i0FilesChanged(m_i0Files);
}

int Session::nearestI0(double energy) const
{
    int best = 0;
    for (int k = 1; k < m_i0Energies.size(); ++k) {
        if (std::abs(m_i0Energies.at(k) - energy) < std::abs(m_i0Energies.at(best) - energy))
            best = k;
    }
    return best;
}

void Session::prepareDataSet()
{
    const int best = nearestI0(m_series->currentEnergy());
    loadReference(i0, best < m_i0Files.size() ? m_i0Files.at(best) : QString());
    const QString tag = m_series->currentTag();
    m_settings->set(Settings::ImageTag, tag);
    m_settings->set(Settings::DataTag, tag);
}

void Session::seriesSelected(const QStringList &files)
{
    const QScopedValueRollback series(choosingSeriesSet, true);
    chooseDataFiles(files);
}

void Session::loadReference(ReferenceImage *image, const QString &fileName)
{
    image->load(fileName);
    checkReferenceSizes();
    applyIncidentRatio();
}

void Session::clearReference(ReferenceImage *image)
{
    image->clear();
    m_settings->reset(image == i0 ? Settings::I0ExpTime : Settings::BgExpTime);
}

void Session::checkReferenceSizes()
{
    const bool loaded = imgDatas->count() > 0;
    for (ReferenceImage *image : {i0, bg}) {
        // A set cut to a window of detector lines takes reference images of the whole detector
        // too.
        const ImgData *img = image->current();
        const bool whole = imgDatas->windowed() && img && img->width == imgDatas->fullWidth
            && img->height == imgDatas->fullHeight;
        image->checkSize(loaded ? (whole ? imgDatas->fullWidth : imgDatas->width) : 0,
                         loaded ? (whole ? imgDatas->fullHeight : imgDatas->height) : 0);
    }
}

void Session::applyIncidentRatio()
{
    // Workers of a stopped run, or a slice computed at once, may still read the set: the next
    // start sets it, after they have finished.
    if (isCalculating() || pool->anyBusy() || ct1->isRunning())
        return;
    auto energyOf = [](const QString &tag) {
        return isEnergyTag(tag) ? engOf(tag) : std::numeric_limits<double>::quiet_NaN();
    };
    const double rawEnergy = energyOf(dataSetTag());
    const ImgData *i0Image = i0->current();
    double i0Energy = i0Image ? energyOf(energyTagOfFile(QFileInfo(i0Image->filePath).fileName()))
                              : std::numeric_limits<double>::quiet_NaN();
    // An I0 image whose name carries no energy belongs to the projections' energy.
    if (!std::isfinite(i0Energy))
        i0Energy = rawEnergy;
    using K = Settings;
    const Settings &st = *m_settings;
    QString problem;
    const double raw = incidentIntensity(st.text(K::RawI0Value), st.on(K::RawI0FromXafs),
                                         st.text(K::RawI0XafsFile), rawEnergy, &problem);
    const double ref = std::isfinite(raw)
        ? incidentIntensity(st.text(K::I0I0Value), st.on(K::I0I0FromXafs), st.text(K::I0I0XafsFile),
                            i0Energy, &problem)
        : raw;
    double ratio = raw / ref;
    if (!std::isfinite(ratio) || !(ratio > 0)) {
        qWarning().noquote() << QStringLiteral("No incident-intensity correction: %1").arg(problem);
        ratio = 1.0;
    }
    if (ratio == imgDatas->incidentRatio)
        return;
    imgDatas->incidentRatio = ratio;
    if (ratio == 1.0) {
        qInfo().noquote() << QStringLiteral("Incident intensities equal: no correction");
        return;
    }
    qInfo().noquote() << QStringLiteral("Incident intensity of the projections %1, of the I0 "
                                        "image %2: every absorbance %3 %4")
                             .arg(QString::number(raw, 'g', 6), QString::number(ref, 'g', 6),
                                  ratio > 1 ? QStringLiteral("+") : QStringLiteral("-"),
                                  QString::number(std::abs(std::log(ratio)), 'g', 6));
}

void Session::stopRunForNewData()
{
    if (!isCalculating() && !pool->anyBusy())
        return;
    // The set and its I0 and background are read by the workers: the run ends first, as the
    // Calc button ends it, and is not reported as complete.
    if (isCalculating()) {
        qWarning().noquote() << QStringLiteral(
            "Reconstruction stopped: new data are loading while it ran");
        stopCalculation();
    }
    pool->waitForIdle();
}

void Session::warnOfSeveralEnergies(const QStringList &files) const
{
    // Projections of a series chosen together make no tomogram: 1260 files of 7 energies are
    // not one set of 1260 angles.
    const QStringList tags = energyTagsOf(files);
    if (tags.size() < 2)
        return;
    const qsizetype shown = std::min<qsizetype>(tags.size(), 4);
    QString list = tags.first(shown).join(QStringLiteral(", "));
    if (shown < tags.size())
        list += QStringLiteral(", ...");
    qWarning().noquote() << QStringLiteral("The selected files belong to %1 energies (%2): a "
                                           "data set holds the projections of one energy")
                                .arg(tags.size())
                                .arg(list);
}

void Session::loadFiles(const QStringList &files, bool clear)
{
    // The image set must not change under a running reconstruction.
    stopRunForNewData();
    if (!choosingSeriesSet) {
        emit dataSetChosen(0, 0, {});
    } else if (xafs->isRunning()) {
        // Counted within the range of sets the run goes through.
        const int first = m_settings->integer(Settings::SeqFrom) - 1;
        emit dataSetChosen(m_series->currentIndex() - first + 1,
                           m_settings->integer(Settings::SeqTo) - first, m_series->currentTag());
    } else {
        emit dataSetChosen(m_series->currentIndex() + 1, m_series->count(), m_series->currentTag());
    }
    if (clear) {
        // A new data set may have another image size than the last one.
        imgDatas->clear();
        // References made from the last set's scan do not belong to the new one.
        i0->dropDerived();
        bg->dropDerived();
        m_settings->set(Settings::SeekIndex, 0);
        emit imageSetCleared();
    }
    bool okFrom = false, okTo = false;
    int from = m_settings->text(Settings::RowFrom).toInt(&okFrom);
    int to = m_settings->text(Settings::RowTo).toInt(&okTo);
    if (!okFrom || !okTo || from < 0 || to < from) {
        from = 0;
        to = -1;
    }
    imgDatas->setLineWindow(from, to, m_settings->on(Settings::RotAxisVertical));
    warnOfSeveralEnergies(files);
    pendingFiles = files;
    checkMemory = true;
    loadEndNoticed = false;
    setState(State::Loading);
    QMetaObject::invokeMethod(this, &Session::loadNextFile, Qt::QueuedConnection);
}

void Session::loadNextFile()
{
    // Loading counts as going on until the set has been taken over, so that no command line
    // runs in between.
    if (!isLoading())
        return;
    ImgDatas::AddResult r;
    const bool inFile = imgDatas->addGoesOn();
    QString name;
    if (inFile) {
        name = imgDatas->fileBeingAdded();
        r = imgDatas->continueAdd();
    } else {
        if (pendingFiles.isEmpty()) {
            QMetaObject::invokeMethod(this, &Session::finishLoading, Qt::QueuedConnection);
            return;
        }
        name = pendingFiles.takeFirst();
        r = imgDatas->beginAdd(name);
    }
    bool accepted = r == ImgDatas::AddResult::Accepted;
    // The first image of a load tells the size of the others: when they would not fit in
    // memory, it is taken back and nothing more loads. (A multi-frame file checks its own size
    // before it reads a frame.)
    if (accepted && !inFile && std::exchange(checkMemory, false)) {
        const ImgData *img = imgDatas->imgs.last();
        const qint64 each = qint64(img->width) * img->height * img->storedBytesPerPixel();
        const qint64 need = imgDatas->bytesHeld() + each * pendingFiles.size();
        const QString what = pendingFiles.isEmpty()
            ? name
            : QStringLiteral("(%1 files from %2)").arg(pendingFiles.size() + 1).arg(name);
        if (!imgDatas->fitsInMemory(need, what)) {
            imgDatas->dropLast();
            pendingFiles.clear();
            accepted = false;
        }
    }
    if (r == ImgDatas::AddResult::GoesOn || inFile)
        emit loadProgress(r == ImgDatas::AddResult::GoesOn ? imgDatas->framesRead()
                                                           : imgDatas->framesTotal(),
                          imgDatas->framesTotal());
    if (accepted) {
        m_dataFiles << name;
        emit dataFileAdded(name);
    }
    QMetaObject::invokeMethod(this, &Session::loadNextFile, Qt::QueuedConnection);
}

bool Session::endLoading()
{
    // A second chain of load requests notices the end only once.
    if (m_state != State::Loading || loadEndNoticed || !pendingFiles.isEmpty()
        || imgDatas->addGoesOn())
        return false;
    loadEndNoticed = true;
    setState(State::Idle);
    return true;
}

void Session::finishLoading()
{
    // Files chosen again after the end of the last load was posted: the newer load ends later.
    if (!endLoading())
        return;
    const LoadConditions c = conditionsOfLoadedSet(m_settings->on(Settings::RotAxisVertical),
                                                   m_settings->on(Settings::KeepConditions));
    applyConditions(c);
    imgDatas->reportRefused();
    applyScanReferences();
    checkReferenceSizes();
    applyIncidentRatio();
    // The angular step is the range over the files selected: refused ones keep their angles.
    m_settings->set(Settings::DataSetImages, QString::number(imgDatas->selectedCount()));
    m_settings->set(Settings::SeekIndex,
                    std::clamp(m_settings->integer(Settings::SeekIndex), 0,
                               std::max(0, imgDatas->count() - 1)));
    if (c.regionEnd) {
        m_settings->setDisplayRegion(0, 0, *c.regionEnd, *c.regionEnd);
        m_settings->setCalcRegion(0, 0, *c.regionEnd, *c.regionEnd);
    }
    emit dataSetLoaded();
    if (batchWait == BatchWait::Load) {
        batchWait = BatchWait::None;
        completeLine();
    }
    runDeferredLines();
}

Session::LoadConditions Session::conditionsOfLoadedSet(bool vertical, bool keep)
{
    // A set whose files were all refused has no geometry: everything stays as it is.
    if (imgDatas->count() == 0)
        return {};
    const int w = imgDatas->width;
    const int h = imgDatas->height;
    const int line = vertical ? w : h;
    if (keep && lineLength > 0 && line != lineLength) {
        qWarning().noquote() << QStringLiteral("The detector line of the new data set has %1 "
                                               "pixels, not %2: slice, centre of rotation and "
                                               "regions are set anew")
                                    .arg(line)
                                    .arg(lineLength);
        keep = false;
    }
    lineLength = line;
    // Slices are numbered on the whole detector: a set that holds a window of its lines
    // starts at the window's first line.
    const int offset =
        imgDatas->windowed() && imgDatas->windowIsRows() == vertical ? imgDatas->lineOffset() : 0;
    LoadConditions c;
    if (std::exchange(initSliceTo, false) || !keep) {
        c.sliceTo = offset + (vertical ? h : w) - 1;
        if (offset > 0)
            c.sliceFrom = offset;
    }
    if (std::exchange(initSliceNo, false) || !keep)
        c.sliceNo = offset + (vertical ? int(h * 0.5) : w / 2);
    // A horizontal axis always gets a whole number.
    if (std::exchange(initCor, false) || !keep)
        c.cor = vertical ? w * 0.5 : double(h / 2);
    if (std::exchange(initRegions, false) || !keep)
        c.regionEnd = line - 1;
    return c;
}

void Session::applyConditions(const LoadConditions &c)
{
    if (c.sliceFrom)
        m_settings->set(Settings::SliceFrom, QString::number(*c.sliceFrom));
    if (c.sliceTo)
        m_settings->set(Settings::SliceTo, QString::number(*c.sliceTo));
    // Slice and centre are set before either is announced: a slice of the new line with the
    // centre of the old one (or the other way round) would not fit it.
    const QSignalBlocker quiet(m_settings);
    const int sliceBefore = m_settings->integer(Settings::SliceNo);
    const double corBefore = m_settings->real(Settings::Cor);
    if (c.sliceNo)
        m_settings->set(Settings::SliceNo, *c.sliceNo);
    if (c.cor)
        m_settings->set(Settings::Cor, *c.cor);
    const bool sliceChanged = m_settings->integer(Settings::SliceNo) != sliceBefore;
    const bool corChanged = c.cor && !(*c.cor == corBefore);
    m_settings->blockSignals(false);
    if (sliceChanged)
        emit m_settings->changed(Settings::SliceNo);
    if (corChanged)
        emit m_settings->changed(Settings::Cor);
}

void Session::rotationAxisChanged()
{
    // A setup restores one saved state as a whole: its axis line comes after its slice and
    // centre lines, which belong to that axis.
    if (loadingSetup() || imgDatas->count() == 0)
        return;
    const bool vertical = m_settings->on(Settings::RotAxisVertical);
    qInfo().noquote() << QStringLiteral("Rotation axis %1: slice, slice range, centre of rotation "
                                        "and regions are set as for a new data set")
                             .arg(vertical ? QStringLiteral("vertical")
                                           : QStringLiteral("horizontal"));
    const LoadConditions c = conditionsOfLoadedSet(vertical, false);
    if (!c.sliceFrom)
        m_settings->set(Settings::SliceFrom, QStringLiteral("0"));
    applyConditions(c);
    if (c.regionEnd) {
        m_settings->setDisplayRegion(0, 0, *c.regionEnd, *c.regionEnd);
        m_settings->setCalcRegion(0, 0, *c.regionEnd, *c.regionEnd);
    }
}

void Session::applyScanReferences()
{
    const auto hand = [](ReferenceImage *image, std::unique_ptr<ImgData> mean, const char *frames) {
        if (!mean)
            return;
        const QString file = QFileInfo(mean->filePath).fileName();
        const QString note = qstrcmp(frames, "flat") == 0
            ? tr("mean of the flat frames of %1").arg(file)
            : tr("mean of the dark frames of %1").arg(file);
        if (!image->setDerived(mean.release(), note)) {
            qWarning().noquote()
                << QStringLiteral("The %1 image chosen stays; the mean of the %2 frames of %3 is "
                                  "not used")
                       .arg(image->what(), QLatin1String(frames), file);
        }
    };
    hand(i0, imgDatas->takeFlatMean(), "flat");
    hand(bg, imgDatas->takeDarkMean(), "dark");
    const std::vector<double> &angles = imgDatas->scanAngles();
    if (angles.empty())
        return;
    if (const std::optional<AngleSpan> span = evenlySpaced(angles)) {
        m_settings->set(Settings::AngleOrigin, QString::number(span->originDeg, 'g', 6));
        m_settings->set(Settings::DataSetRange, QString::number(span->rangeDeg, 'g', 6));
    } else {
        qWarning().noquote() << QStringLiteral("The %1 angles of the scan are not equally spaced; "
                                               "they are ignored: angle origin and range stay "
                                               "as set")
                                    .arg(angles.size());
    }
}
