// The command set: every automated setting (batch lines, configuration lines, setups) goes
// through execLine, which looks its word up in the command table and sets the panel controls
// as a user would.
#include "mainwindow/body.h"

#include "support/runproblems.h"
#include "automation/batch.h"
#include "panels/ctview.h"
#include "volume/slicedatas.h"
#include "panels/slicesctrl.h"

#include <QDebug>

#include <algorithm>

void Body::batchExCmd(BatchCmd cmd)
{
    execLine(cmd, Session::Source::Batch);
}

namespace {

// A conditional line whose condition did not hold reaches the command set as it stands, does
// nothing and, like every line, leaves the flag set.
bool failedCondition(const QString &word)
{
    return word == QLatin1String(":ifok") || word == QLatin1String(":ifng");
}

} // namespace

QString Body::lineProblem(const BatchCmd &cmd, const Batch &file) const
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

QStringList Body::checkBatchFile(const QString &fname) const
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

void Body::refuseLine(const BatchCmd &cmd, const QString &why)
{
    const QString where = cmd.origin.isEmpty() ? QString() : cmd.origin + QStringLiteral(": ");
    qWarning().noquote() << where + why;
    RunProblems::instance().add(RunProblems::LineFailed);
}

void Body::execLine(const BatchCmd &cmd, Session::Source source)
{
    // Every line waits while files load, whatever its source: a reconstruction must never see
    // a half-loaded set, and settings apply to the set that is in.
    if (session->isLoading()) {
        session->defer(cmd, source, setupsLoading);
        return;
    }
    const bool batchLine = source == Session::Source::Batch;
    const QString word = cmd.name.toLower();
    if (const QString problem = lineProblem(cmd, *batch); !problem.isEmpty()) {
        refuseLine(cmd,
                   commands.find(word) ? problem + QStringLiteral("; the line is not carried out")
                                       : problem);
        if (batchLine) {
            batch->ok = false;
            emit callBatchCheckEnd();
        }
        return;
    }
    if (word == QLatin1String("calc_exec")) {
        // A batch line completes when the reconstruction it starts has ended.
        if (batchLine)
            session->batchWait = Session::BatchWait::Calculation;
        emit batchCalcStart();
        return;
    }
    if (word == QLatin1String("ct_cor_scan")) {
        // A batch line completes when the scan has ended, or at once when it cannot start.
        const CommandArgs a(cmd.args);
        if (batchLine)
            session->batchWait = Session::BatchWait::Calculation;
        if (startCorScan(a.real(0), a.real(1), a.real(2)))
            return;
        if (!batchLine)
            return;
        session->batchWait = Session::BatchWait::None;
        batch->ok = false;
        emit callBatchCheckEnd();
        return;
    }
    if (const Command *row = commands.find(word))
        row->set(CommandArgs(cmd.args));
    if (!batchLine)
        return; // configuration and setup lines are no lines of a batch run
    // Loading started by the line (files are read one per event-loop turn) completes it when
    // the last file is in; anything else completes at once.
    if (session->isLoading()
        && (word == QLatin1String("images_load") || word == QLatin1String("seq_exec_set"))) {
        session->batchWait = Session::BatchWait::Load;
        return;
    }
    // Slices load on the threads of their sets; the line completes when all of them are in.
    if (word == QLatin1String("view3d_load") && ctView->loading()) {
        session->batchWait = Session::BatchWait::SliceSets;
        view3dLoadSet = cmd.args.value(0).toInt();
        return;
    }
    emit callBatchCheckEnd();
}

void Body::sliceSetLoaded()
{
    if (session->batchWait == Session::BatchWait::SliceSets && !ctView->loading()) {
        session->batchWait = Session::BatchWait::None;
        // Files that matched but gave no slice leave an empty set: a failure for the run.
        const QList<SlicesCtrl *> &sets = ctView->sliceSets();
        if (view3dLoadSet >= 1 && view3dLoadSet <= sets.size()
            && !sets.at(view3dLoadSet - 1)->datas()->hasData) {
            qWarning().noquote()
                << QStringLiteral("3D view: slice set %1 holds no slice").arg(view3dLoadSet);
            batch->ok = false;
        }
        emit callBatchCheckEnd();
    }
}

void Body::runDeferredLines()
{
    // A line that starts loading again makes the rest wait once more, in order.
    const QList<Session::DeferredLine> waiting = session->takeDeferred();
    for (const Session::DeferredLine &line : waiting) {
        const QStringList outer = std::exchange(setupsLoading, line.setups);
        execLine(line.cmd, line.source);
        setupsLoading = outer;
    }
}
