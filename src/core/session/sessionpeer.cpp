// The peer link: offering the saved result files of a slice to the peer analysis program,
// asking it to run its analysis, and walking a slice range that way.
#include "session/session.h"

#include "io/resultfile.h"
#include "peer/orbisalink.h"
#include "recon/savesettings.h"

#include <QDebug>
#include <QDir>

#include <algorithm>

namespace {

// The absolute paths of the files of dir that match pattern, in name order.
QStringList filesMatching(const QDir &dir, const QString &pattern)
{
    QStringList files;
    for (const QFileInfo &fi : dir.entryInfoList({pattern}, QDir::Files, QDir::Name))
        files << fi.absoluteFilePath();
    return files;
}

} // namespace

void Session::setLinkStage(LinkStage s)
{
    if (m_linkStage == s)
        return;
    m_linkStage = s;
    emit linkStageChanged();
}

void Session::setCont2dA(bool on)
{
    if (on == cont2dA)
        return;
    cont2dA = on;
    emit continuousAnalysisChanged(on);
}

void Session::exec2dA()
{
    link->exec2dA(sliceNoText(m_settings->integer(Settings::SliceNo)));
}

void Session::toggleContinuousAnalysis()
{
    if (cont2dA) {
        setCont2dA(false); // the step in progress completes; nothing further is offered
        return;
    }
    setCont2dA(true);
    contFrom = m_settings->integer(Settings::SliceFrom);
    contTo = m_settings->integer(Settings::SliceTo);
    // A step that does not move forward would offer slices for ever, as in automatic runs.
    contStep = std::max(1, m_settings->integer(Settings::SliceStep));
    contSlice = contFrom;
    offerSliceToPeer(contFrom);
}

void Session::offerSliceToPeer(int slice)
{
    m_settings->set(Settings::SliceNo, slice);
    setLinkStage(LinkStage::FilesOffered);
    contSlice = slice;
    const QString no = sliceNoText(slice);
    const QString dir = m_settings->text(Settings::DataPath);
    // Nothing to offer: one line naming where the files were looked for, nothing to the peer,
    // and a continuous analysis ends there.
    const auto offerNothing = [this, &no](const QString &where) {
        qWarning().noquote() << QStringLiteral("Peer link: no saved data file of slice %1 in %2; "
                                               "nothing is offered")
                                    .arg(no, where);
        setLinkStage(LinkStage::Idle);
        setCont2dA(false);
    };
    if (dir.isEmpty()) {
        // An empty name would be the working directory, which holds no results of ours.
        offerNothing(QStringLiteral("(no data save directory)"));
        return;
    }
    const QString pattern = QStringLiteral("*-%1.dat").arg(no);
    const QDir base(dir);
    // Where the saver puts the slice's data files, as the switches stand now.
    const SubFolderRule rule = m_settings->subFolderRule();
    if (rule.sliceFolder()) {
        // The peer loads the folder's data files itself: only a folder that holds some.
        const QDir folder(rule.folders(dir, QString(), no).constLast());
        if (filesMatching(folder, QStringLiteral("*.dat")).isEmpty()) {
            offerNothing(QDir::toNativeSeparators(folder.absolutePath()));
            return;
        }
        link->loadFilesOfPattern(QDir::toNativeSeparators(folder.absolutePath())
                                 + QDir::separator());
        return;
    }
    QStringList files;
    if (!rule.subFolders) {
        files = filesMatching(base, pattern);
    } else {
        // The energy folders; "." and ".." are no energies (".." would offer the files of
        // another run).
        for (const QFileInfo &sub :
             base.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            files << filesMatching(QDir(sub.absoluteFilePath()), pattern);
    }
    if (files.isEmpty()) {
        offerNothing(QDir::toNativeSeparators(base.absolutePath()));
        return;
    }
    link->loadFiles(files);
}

void Session::peerStageStep()
{
    if (peerBusy || m_linkStage == LinkStage::Idle)
        return;
    const QString &done = link->lastDone;
    if (m_linkStage == LinkStage::FilesOffered) {
        if (done != QLatin1String("LOAD_I1_FILES_OF_PATTERN")
            && done != QLatin1String("LOAD_I1_FILES"))
            return;
        if (m_settings->on(Settings::With2DA) || cont2dA) {
            setLinkStage(LinkStage::AnalysisAsked);
            link->exec2dA(sliceNoText(contSlice));
        } else {
            setLinkStage(LinkStage::Idle);
        }
        return;
    }
    if (done != QLatin1String("ANALYZER_EXEC_2DA"))
        return;
    if (!cont2dA) {
        setLinkStage(LinkStage::Idle);
        return;
    }
    contSlice += contStep;
    if (contSlice > contTo)
        setCont2dA(false); // the stage stays "analysis asked" until the next offer or reconnection
    else
        offerSliceToPeer(contSlice);
}
