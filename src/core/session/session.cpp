#include "session/session.h"

#include "support/threadhandoff.h"
#include "io/engtag.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"

#include <QDebug>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <utility>

Session::Session(QObject *parent)
    : QObject(parent), imgDatas(new ImgDatas), imgDatasThread(new QThread)
{
    imgDatas->i0Img = &i0Image;
    imgDatas->bgImg = &bgImage;
    imgDatas->moveToThread(imgDatasThread);
    imgDatasThread->start();
}

Session::~Session()
{
    imgDatasThread->quit();
    imgDatasThread->wait();
    tookOverFromThread();
    delete imgDatasThread;
    delete imgDatas;
    delete i0Image;
    delete bgImage;
}

void Session::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(s);
}

void Session::startLoading(const QStringList &files)
{
    warnOfSeveralEnergies(files);
    pendingFiles = files;
    checkMemory = true;
    loadEndNoticed = false;
    setState(State::Loading);
}

void Session::warnOfSeveralEnergies(const QStringList &files)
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

bool Session::loadNext(QString *name, bool *accepted)
{
    ImgDatas::AddResult r;
    const bool inFile = imgDatas->addGoesOn();
    if (inFile) {
        *name = imgDatas->fileBeingAdded();
        r = imgDatas->continueAdd();
    } else {
        if (pendingFiles.isEmpty())
            return false;
        *name = pendingFiles.takeFirst();
        r = imgDatas->beginAdd(*name);
    }
    *accepted = r == ImgDatas::AddResult::Accepted;
    // The first image of a load tells the size of the others: when they would not fit in
    // memory, it is taken back and nothing more loads. (A multi-frame file checks its own size
    // before it reads a frame.)
    if (*accepted && !inFile && std::exchange(checkMemory, false)) {
        const ImgData *img = imgDatas->imgs.last();
        const qint64 each = qint64(img->width) * img->height * img->storedBytesPerPixel();
        const qint64 need = imgDatas->bytesHeld() + each * pendingFiles.size();
        const QString what = pendingFiles.isEmpty()
            ? *name
            : QStringLiteral("(%1 files from %2)").arg(pendingFiles.size() + 1).arg(*name);
        if (!imgDatas->fitsInMemory(need, what)) {
            imgDatas->dropLast();
            pendingFiles.clear();
            *accepted = false;
        }
    }
    if (r == ImgDatas::AddResult::GoesOn || inFile)
        emit loadProgress(r == ImgDatas::AddResult::GoesOn ? imgDatas->framesRead()
                                                           : imgDatas->framesTotal(),
                          imgDatas->framesTotal());
    return true;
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

Session::LoadConditions Session::conditionsOfLoadedSet(bool vertical, bool keep)
{
    // A set whose files were all refused has no geometry: everything stays as it is.
    if (imgDatas->count() == 0)
        return {};
    const int w = imgDatas->width;
    const int h = imgDatas->height;
    const int line = vertical ? w : h;
    if (keep && m_lineLength > 0 && line != m_lineLength) {
        qWarning().noquote() << QStringLiteral("The detector line of the new data set has %1 "
                                               "pixels, not %2: slice, centre of rotation and "
                                               "regions are set anew")
                                    .arg(line)
                                    .arg(m_lineLength);
        keep = false;
    }
    m_lineLength = line;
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

Session::LoadConditions Session::conditionsOfNewAxis(bool vertical)
{
    if (imgDatas->count() == 0)
        return {};
    qInfo().noquote() << QStringLiteral("Rotation axis %1: slice, slice range, centre of rotation "
                                        "and regions are set as for a new data set")
                             .arg(vertical ? QStringLiteral("vertical")
                                           : QStringLiteral("horizontal"));
    return conditionsOfLoadedSet(vertical, false);
}

bool Session::beginCalculation()
{
    if (m_state != State::Idle)
        return false;
    setState(State::Calculating);
    return true;
}

void Session::endCalculation()
{
    if (m_state == State::Calculating)
        setState(State::Idle);
}

QList<Session::DeferredLine> Session::takeDeferred()
{
    return std::exchange(deferred, {});
}

void Session::setI0Files(const QStringList &files)
{
    m_i0Energies.clear();
    for (const QString &file : files)
        m_i0Energies << engOf(energyTagOfFile(QFileInfo(file).fileName()));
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
