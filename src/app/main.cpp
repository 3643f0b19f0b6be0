#include "app/startup.h"
#include "automation/batch.h"
#include "mainwindow/body.h"
#include "recon/workerpool.h"
#include "session/session.h"
#include "support/clusterjob.h"
#include "support/configstore.h"
#include "support/messagelog.h"
#include "support/runproblems.h"
#include "support/runprogress.h"
#include "support/stderrline.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTranslator>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

// Without a window, standard error tells how the slice ranges go: a line in place on a
// terminal, lines of their own in a log.
void reportRangesOnStderr(Session &session)
{
    const bool terminal = isatty(STDERR_FILENO) == 1;
    auto progress = std::make_shared<RunProgress>(terminal);
    QObject::connect(&session, &Session::dataSetChosen, &session,
                     [progress](int number, int count, const QString &tag) {
                         progress->setDataSet(number, count, tag);
                     });
    QObject::connect(session.workerPool(), &WorkerPool::rangeProgress, &session,
                     [progress, terminal](int finished, int total) {
                         switch (progress->update(finished, total)) {
                         case RunProgress::Output::None:
                             break;
                         case RunProgress::Output::InPlace:
                             StderrLine::showInPlace(progress->line());
                             break;
                         case RunProgress::Output::Line:
                             if (terminal) {
                                 StderrLine::showInPlace(progress->line());
                                 StderrLine::endInPlace();
                             } else {
                                 StderrLine::print(progress->line());
                             }
                             break;
                         }
                     });
}

// With -q the runner's reports end the event loop: a batch file that cannot be read with
// status 1 (also when the empty run that follows ends), the end of the run with 0.
void quitWithBatch(Session &session, const StartupOptions &options)
{
    if (!options.quitAfterBatch)
        return;
    auto batchFailed = std::make_shared<bool>(false);
    QObject::connect(
        session.batchRunner(), &Batch::loadFailed, QCoreApplication::instance(),
        [batchFailed] {
            *batchFailed = true;
            QCoreApplication::exit(1);
        },
        Qt::QueuedConnection);
    if (options.execBatch) {
        QObject::connect(
            session.batchRunner(), &Batch::finished, QCoreApplication::instance(),
            [batchFailed] { QCoreApplication::exit(*batchFailed ? 1 : 0); }, Qt::QueuedConnection);
    }
}

void startBatch(Session &session, const StartupOptions &options)
{
    if (options.loadBatch)
        session.batchLoad(options.batchFile);
    if (options.execBatch)
        session.batchExecAfterConfiguration();
}

} // namespace

int main(int argc, char *argv[])
{
    ConfigStore &config = ConfigStore::instance();
    config.parseArgs(argc, argv);
    for (const char *help : {"-h", "-help", "--help"}) {
        if (config.hasOption(QString::fromLatin1(help))) {
            std::fputs(usageText().toLocal8Bit().constData(), stdout);
            return 0;
        }
    }
    const bool checkOnly = config.hasOption(QStringLiteral("--check"));

    // Warnings and errors from here on also reach the window's message line; installed before
    // the application object, whose platform set-up talks too.
    MessageLog::install();
    if (!checkOnly) // a check runs nothing, not even the configuration's lines
        config.readFile(configFileName(config));
    // A check, a run without a window and every rank of an MPI job need the core alone: no
    // window system, no platform plugin. "-nw" may be a line of the configuration too.
    const bool headless = checkOnly || config.hasOption(QStringLiteral("-nw"));
    std::unique_ptr<QCoreApplication> app;
    if (headless)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    auto translator = std::make_unique<QTranslator>();
    applyDataRoot(config);
    const StartupOptions options = startupOptions(config);
    installTranslation(*translator, options);
    if (!checkOnly && options.quitAfterBatch && !options.loadBatch) {
        // Nothing would ever end the event loop.
        std::fputs("zorvik: -q quits when the batch run of -b FILE -x ends; without -b there is "
                   "no run to wait for\n",
                   stderr);
        return 2;
    }

    if (checkOnly) {
        const Session session(1);
        const QStringList problems =
            session.checkBatchFile(config.optionValue(QStringLiteral("--check")));
        for (const QString &problem : problems)
            std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
        return problems.isEmpty() ? 0 : 2;
    }

    // In an MPI job each rank takes its share of the series or the slice range.
    ClusterJob &job = ClusterJob::instance();
    job.start(&argc, &argv, options.noWindow, config.hasOption(QStringLiteral("-mpi")));

    std::unique_ptr<Session> headlessSession;
    std::unique_ptr<Body> body;
    Session *session = nullptr;
    if (headless) {
        headlessSession = std::make_unique<Session>();
        session = headlessSession.get();
        session->replayConfigLines();
        reportRangesOnStderr(*session);
    } else {
        body = std::make_unique<Body>(); // replays the configuration's lines
        session = body->reconSession();
        QObject::connect(body.get(), &Body::finishing, app.get(), &QCoreApplication::quit);
        body->show();
    }
    quitWithBatch(*session, options);
    startBatch(*session, options);

    int result = app->exec();
    // The saver writes what is queued; its failures are counted too.
    body.reset();
    headlessSession.reset();
    // An unattended run tells its shell whether everything went well.
    if (options.quitAfterBatch && result == 0 && RunProblems::instance().any()) {
        StderrLine::print(QStringLiteral("zorvik: ") + RunProblems::instance().summary());
        result = 2;
    }
    if (job.active()) {
        const RunProblems &tally = RunProblems::instance();
        result = job.finish({result, tally.slicesComputed(), tally.slicesSaved(),
                             tally.count(RunProblems::FileRefused),
                             tally.count(RunProblems::ResultNotWritten),
                             tally.count(RunProblems::LineFailed)});
    }
    translator.reset();
    app.reset();
    return result;
}
