#include "volume/volumeset.h"

#include "support/threadhandoff.h"
#include "volume/slicedatas.h"

#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

// A number as its field shows it: six significant digits.
double shown(double x)
{
    return QString::number(x, 'g', 6).toDouble();
}

} // namespace

VolumeSet::VolumeSet(QObject *parent) : QObject(parent)
{
    look.rMin = 0;
    look.rMax = 0;
    look.lowPC = 0;
    look.highPC = 100;
    look.vColor = QColor(0, 127, 127);
    look.sColor = QColor(127, 0, 0);
    look.csDir = {0, 0, 0};
    m_datas = new SliceDatas;
    loader = new QThread(this);
    m_datas->moveToThread(loader);
    loader->start();
    connect(
        m_datas, &SliceDatas::loadedNewFile, this,
        [this](const QString &name) {
            m_files << name;
            emit fileAdded(name);
        },
        Qt::QueuedConnection);
    connect(m_datas, &SliceDatas::loadFilesFinished, this, &VolumeSet::noticeLoadFinished,
            Qt::QueuedConnection);
    connect(
        m_datas, &SliceDatas::cleared, this,
        [this] {
            m_files.clear();
            emit cleared();
        },
        Qt::QueuedConnection);
}

VolumeSet::~VolumeSet()
{
    loader->quit();
    loader->wait();
    tookOverFromThread();
    delete m_datas;
}

void VolumeSet::loadFiles(const QStringList &files)
{
    // Counted here, before the load is queued, so that nothing reads the data once it started.
    ++pendingLoads;
    handOffToThread();
    QMetaObject::invokeMethod(
        m_datas, [d = m_datas, files] { d->filesSelected(files); }, Qt::QueuedConnection);
}

void VolumeSet::noticeLoadFinished()
{
    // Loads chosen one after another finish in turn on the loader thread. Until the last one
    // has finished the loader still writes the data, and only the last one's data stay.
    if (pendingLoads > 0 && --pendingLoads > 0)
        return;
    look.rMin = shown(m_datas->dMin);
    look.rMax = shown(m_datas->dMax);
    // The percentages stay; the absolute limits follow the new range. An empty range has no
    // limits to follow: they stay as they are.
    if (rangeIsEmpty()) {
        logEmptyRange();
    } else {
        setMinThOnly(look.rMin + (look.rMax - look.rMin) * look.lowPC / 100);
        setMaxThOnly(look.rMin + (look.rMax - look.rMin) * look.highPC / 100);
    }
    emit changed();
    emit lookChanged();
    emit filesLoaded();
}

bool VolumeSet::rangeIsEmpty() const
{
    const double span = look.rMax - look.rMin;
    return span == 0 || !std::isfinite(span);
}

void VolumeSet::logEmptyRange() const
{
    qWarning().noquote() << QStringLiteral(
                                "Slice set: empty data range %1 .. %2, threshold fields left as "
                                "they are")
                                .arg(QString::number(look.rMin, 'g', 6),
                                     QString::number(look.rMax, 'g', 6));
}

// Converting between values and percentages divides by the span of the data range; an empty
// range (rMax = rMin, or the untouched range of a load without data) gives no number, and such
// a result is not written.
bool VolumeSet::thresholdIsNumber(double x) const
{
    if (std::isfinite(x))
        return true;
    logEmptyRange();
    return false;
}

void VolumeSet::setLowPCOnly(double x)
{
    if (thresholdIsNumber(x))
        look.lowPC = shown(x);
}

void VolumeSet::setHighPCOnly(double x)
{
    if (thresholdIsNumber(x))
        look.highPC = shown(x);
}

void VolumeSet::setMinThOnly(double x)
{
    if (thresholdIsNumber(x))
        m_minTh = shown(x);
}

void VolumeSet::setMaxThOnly(double x)
{
    if (thresholdIsNumber(x))
        m_maxTh = shown(x);
}

void VolumeSet::setLowPC(double pc)
{
    if (!thresholdIsNumber(pc))
        return;
    setLowPCOnly(pc);
    setMinThOnly(look.rMin + (look.rMax - look.rMin) * look.lowPC / 100);
    emit changed();
    emit lookChanged();
}

void VolumeSet::setHighPC(double pc)
{
    if (!thresholdIsNumber(pc))
        return;
    setHighPCOnly(pc);
    setMaxThOnly(look.rMin + (look.rMax - look.rMin) * look.highPC / 100);
    emit changed();
    emit lookChanged();
}

void VolumeSet::setMinTh(double value)
{
    if (!thresholdIsNumber(value))
        return;
    setMinThOnly(value);
    setLowPCOnly((m_minTh - look.rMin) / (look.rMax - look.rMin) * 100);
    emit changed();
    emit lookChanged();
}

void VolumeSet::setMaxTh(double value)
{
    if (!thresholdIsNumber(value))
        return;
    setMaxThOnly(value);
    setHighPCOnly((m_maxTh - look.rMin) / (look.rMax - look.rMin) * 100);
    emit changed();
    emit lookChanged();
}

void VolumeSet::setWindowPC(double low, double high)
{
    // Over an empty range the limits have nothing to follow and keep their numbers.
    if (rangeIsEmpty()) {
        setLowPCOnly(low);
        setHighPCOnly(high);
        logEmptyRange();
        emit changed();
        emit lookChanged();
        return;
    }
    setLowPC(low);
    setHighPC(high);
}

void VolumeSet::setShowFrame(bool f)
{
    if (look.showFrame == f)
        return;
    look.showFrame = f;
    emit changed();
    emit lookChanged();
}

void VolumeSet::setShowVolume(bool f)
{
    if (look.showVolume == f)
        return;
    look.showVolume = f;
    emit changed();
    emit lookChanged();
}

void VolumeSet::setShowCSection(bool f)
{
    if (look.showCSection == f)
        return;
    look.showCSection = f;
    emit changed();
    emit lookChanged();
}

void VolumeSet::setVColor(const QColor &c)
{
    look.vColor = c;
    emit changed();
    emit lookChanged();
}

void VolumeSet::setSColor(const QColor &c)
{
    look.sColor = c;
    emit changed();
    emit lookChanged();
}

void VolumeSet::setAlpha(int a)
{
    look.alpha = std::clamp(a, 0, 255);
    emit changed();
    emit lookChanged();
}

void VolumeSet::setCSlider(int position)
{
    const int p = std::clamp(position, -100, 100);
    if (look.cSlider == p)
        return;
    look.cSlider = p;
    emit changed();
    emit sectionChanged();
}

void VolumeSet::setCsFixDir(bool f)
{
    if (m_csFixDir == f)
        return;
    m_csFixDir = f;
    emit changed();
    emit sectionChanged();
}

void VolumeSet::followNz(const Vec3 &nz)
{
    if (!m_csFixDir)
        look.csDir = nz;
}
