// XANES maps of a reconstructed series: the job the settings describe, its start and its end.
#include "session/session.h"

#include "session/settings.h"
#include "spectra/xanesrun.h"
#include "support/runproblems.h"

#include <QDebug>

// Builds the job only from the current settings. The last slice is raised to at least the first,
// so the defaults (XanesSlice 0, XanesSliceTo -1) give the single slice 0 to 0. Threads is at
// least 1 even when the setting holds 0 or a negative number.
XanesJob Session::xanesJob() const
{
    using K = Settings;
    const Settings &st = *m_settings;
    XanesJob job;
    job.dir = st.text(K::XanesDir);
    job.pattern = st.text(K::XanesPattern);
    job.sliceFrom = st.integer(K::XanesSlice);
    job.sliceTo = std::max(job.sliceFrom, st.integer(K::XanesSliceTo));
    job.params = st.xanesParams();
    const QStringList refs = st.value(K::XanesReferences).toStringList();
    // XanesReferences is a flat list of name, file pairs: a trailing name with no file after it is
    // skipped.
    for (qsizetype k = 0; k + 1 < refs.size(); k += 2) {
        job.referenceNames << refs.at(k);
        job.referenceFiles << refs.at(k + 1);
    }
    job.align = st.on(K::XanesAlign);
    job.align3d = st.on(K::XanesAlign3d);
    job.alignReference = st.real(K::XanesAlignReference);
    job.shiftsFile = st.text(K::XanesShiftsFile);
    job.saveDir = st.text(K::XanesSavePath);
    job.dataOffset = st.real(K::DataOffset);
    job.threads = std::max(1, st.integer(K::Threads));
    return job;
}

bool Session::startXanes(bool toFiles)
{
    const XanesJob job = xanesJob();
    QString why;
    // The checks run in this order and only the first reason found is reported. A busy XANES run
    // counts only after the job itself has passed its own checks.
    if (job.dir.isEmpty())
        why = QStringLiteral("no series chosen (xanes_files)");
    else if (!(job.params.edge > 0))
        why = QStringLiteral("no edge energy (xanes_edge)");
    else if (toFiles && job.saveDir.isEmpty())
        why = QStringLiteral("no folder for the maps (xanes_save_path)");
    else if (xanes->busy())
        why = QStringLiteral("the maps before are still being made");
    // A refused start never reaches xanes->start, so no xanesFinished follows from it.
    if (!why.isEmpty()) {
        qWarning().noquote() << QStringLiteral("No XANES maps: %1").arg(why);
        return false;
    }
    qInfo().noquote()
        << QStringLiteral("XANES maps of slice %1 of %2 (%3)")
               .arg(job.sliceFrom == job.sliceTo
                        ? QString::number(job.sliceFrom)
                        : QStringLiteral("%1 to %2").arg(job.sliceFrom).arg(job.sliceTo),
                    job.dir, job.pattern);
    // What the caller gets is xanes->start's own answer, so a start refused there also returns
    // false.
    return xanes->start(job);
}

void Session::xanesFinished(const XanesResult &result)
{
    if (result.ok) {
        const XanesMaps &m = result.shown.maps;
        qInfo().noquote() << QStringLiteral("XANES maps: %1 energies, %2 of %3 points masked, "
                                            "%4 files written")
                                 .arg(result.shown.energies.size())
                                 .arg(m.maskedCount)
                                 .arg(qint64(m.width) * m.height)
                                 .arg(result.written.size());
    } else {
        qWarning().noquote() << QStringLiteral("No XANES maps: %1").arg(result.error);
    }
    // A batch line waiting for the maps ends here: a failed result is recorded as a run problem
    // and fails the line before it is completed, and a success just completes it.
    if (batchWait == BatchWait::Xanes) {
        batchWait = BatchWait::None;
        if (!result.ok) {
            RunProblems::instance().add(RunProblems::LineFailed);
            failLine();
        }
        completeLine();
    }
}
