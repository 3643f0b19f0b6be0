// The peer link of the main window: offering the saved result files of a slice to the peer
// analysis program, asking it to run its analysis, and walking a slice range that way.
#include "mainwindow/body.h"
#include "ui_body.h"

#include "peer/orbisalink.h"
#include "panels/procctrl.h"
#include "io/resultfile.h"
#include "recon/savesettings.h"

#include <QDebug>
#include <QDir>

#include <algorithm>

namespace {

const QString busyStyle = QStringLiteral("background-color: rgb(255, 192, 192);");
const QString freeStyle = QStringLiteral("background-color: rgb(211, 255, 241);");
const QString contOnStyle = QStringLiteral("background-color: rgb(255, 255, 128);");
const QString contOffStyle = QStringLiteral("background-color: rgb(213, 245, 255);");

// The absolute paths of the files of dir that match pattern, in name order.
QStringList filesMatching(const QDir &dir, const QString &pattern)
{
    QStringList files;
    for (const QFileInfo &fi : dir.entryInfoList({pattern}, QDir::Files, QDir::Name))
        files << fi.absoluteFilePath();
    return files;
}

} // namespace

void Body::setupOrbisaLink()
{
    orbisaLink->linkButton = ui->Link2dOrbisa;
    orbisaLink->setLinkButtonStyle();
    connect(ui->Link2dOrbisa, &QPushButton::clicked, orbisaLink, &TcpClient::doConnect);
    orbisaLink->doConnect();

    linkStage = 0;
    cont2dA = false;
    ui->Cont2DA->setStyleSheet(contOffStyle);
    peerBusy = false;
    ui->OBLIsBusy->setStyleSheet(freeStyle);
    contFrom = contTo = contSlice = 0;

    connect(orbisaLink, &OrbisaLink::connected, this, &Body::oblInitFlags);
    connect(orbisaLink, &OrbisaLink::changedIsBusy, this, &Body::oblChangedIsBusy);
    connect(this, &Body::oblLoadFilesOfPattern, orbisaLink, &OrbisaLink::loadFilesOfPattern);
    connect(this, &Body::oblLoadFiles, orbisaLink, &OrbisaLink::loadFiles);
    connect(this, &Body::oblStatChanged, this, &Body::oblStageCtrl);
    connect(ui->Exec2DA, &QPushButton::clicked, this, &Body::exec2dA0);
    connect(this, &Body::exec2dA, orbisaLink, &OrbisaLink::exec2dA);
    connect(ui->Cont2DA, &QPushButton::clicked, this, &Body::oblStartCont2dA);
}

void Body::setCont2dA(bool on)
{
    if (on == cont2dA)
        return;
    cont2dA = on;
    ui->Cont2DA->setStyleSheet(on ? contOnStyle : contOffStyle);
}

void Body::oblInitFlags()
{
    linkStage = 0;
    setCont2dA(false);
    if (peerBusy) {
        peerBusy = false;
        ui->OBLIsBusy->setStyleSheet(freeStyle);
        emit oblStatChanged();
    }
    contFrom = contTo = contSlice = 0;
}

void Body::oblChangedIsBusy(bool f)
{
    if (f == peerBusy)
        return;
    ui->OBLIsBusy->setStyleSheet(f ? busyStyle : freeStyle);
    peerBusy = f;
    emit oblStatChanged();
}

void Body::exec2dA0()
{
    emit exec2dA(sliceNoText(ui->procCtrl->sliceNo()));
}

void Body::oblStartCont2dA()
{
    if (cont2dA) {
        setCont2dA(false); // the step in progress completes; nothing further is offered
        return;
    }
    setCont2dA(true);
    ProcCtrl *proc = ui->procCtrl;
    contFrom = proc->sliceFrom();
    contTo = proc->sliceTo();
    // A step that does not move forward would offer slices for ever, as in automatic runs.
    contStep = std::max(1, proc->sliceStep());
    contSlice = contFrom;
    offerSliceToPeer(contFrom);
}

void Body::offerSliceToPeer(int slice)
{
    ui->procCtrl->setSliceNo(slice);
    linkStage = 1;
    contSlice = slice;
    const QString no = sliceNoText(slice);
    const QString dir = ui->SelectDataSaveDir->path();
    // Nothing to offer: one line naming where the files were looked for, nothing to the peer,
    // and a continuous analysis ends there.
    const auto offerNothing = [this, &no](const QString &where) {
        qWarning().noquote() << QStringLiteral("Peer link: no saved data file of slice %1 in %2; "
                                               "nothing is offered")
                                    .arg(no, where);
        linkStage = 0;
        setCont2dA(false);
    };
    if (dir.isEmpty()) {
        // An empty name would be the working directory, which holds no results of ours.
        offerNothing(QStringLiteral("(no data save directory)"));
        return;
    }
    const QString pattern = QStringLiteral("*-%1.dat").arg(no);
    const QDir base(dir);
    // Where the saver puts the slice's data files, as the boxes stand now.
    const SubFolderRule rule{ui->SaveInSubFolders->isChecked(), ui->SubOfEnergy->isChecked(),
                             ui->SubOfSlice->isChecked()};
    if (rule.sliceFolder()) {
        // The peer loads the folder's data files itself: only a folder that holds some.
        const QDir folder(rule.folders(dir, QString(), no).constLast());
        if (filesMatching(folder, QStringLiteral("*.dat")).isEmpty()) {
            offerNothing(QDir::toNativeSeparators(folder.absolutePath()));
            return;
        }
        emit oblLoadFilesOfPattern(QDir::toNativeSeparators(folder.absolutePath())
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
    emit oblLoadFiles(files);
}

void Body::oblStageCtrl()
{
    if (peerBusy || linkStage == 0)
        return;
    const QString &done = orbisaLink->lastDone;
    if (linkStage == 1) {
        if (done != QLatin1String("LOAD_I1_FILES_OF_PATTERN")
            && done != QLatin1String("LOAD_I1_FILES"))
            return;
        if (ui->With2DA->isChecked() || cont2dA) {
            linkStage = 2;
            emit exec2dA(sliceNoText(contSlice));
        } else {
            linkStage = 0;
        }
        return;
    }
    if (linkStage == 2) {
        if (done != QLatin1String("ANALYZER_EXEC_2DA"))
            return;
        if (!cont2dA) {
            linkStage = 0;
            return;
        }
        contSlice += contStep;
        if (contSlice > contTo)
            setCont2dA(false); // the stage stays 2 until the next offer or reconnection
        else
            offerSliceToPeer(contSlice);
    }
}
