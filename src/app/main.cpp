#include "support/clusterjob.h"
#include "support/configstore.h"
#include "support/messagelog.h"
#include "support/runproblems.h"
#include "support/runprogress.h"
#include "app/startup.h"
#include "support/stderrline.h"
#include "automation/batch.h"
#include "mainwindow/body.h"
#include "recon/workerpool.h"

#include <QApplication>
#include <QTranslator>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

// Without a window, standard error tells how the slice ranges go: a line in place on a
// terminal, lines of their own in a log.
void reportRangesOnStderr(Body &body)
{
    const bool terminal = isatty(STDERR_FILENO) == 1;
    auto progress = std::make_shared<RunProgress>(terminal);
    QObject::connect(&body, &Body::dataSetChosen, &body,
                     [progress](int number, int count, const QString &tag) {
                         progress->setDataSet(number, count, tag);
                     });
    QObject::connect(body.workerPool(), &WorkerPool::rangeProgress, &body,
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
    if (checkOnly)
        qputenv("QT_QPA_PLATFORM", "offscreen"); // nothing is shown
    else
        chooseHeadlessPlatform(config);

    // Warnings and errors from here on also reach the window's message line; installed before
    // the application object, whose platform set-up talks too.
    MessageLog::install();
    auto app = std::make_unique<QApplication>(argc, argv);
    auto translator = std::make_unique<QTranslator>();

    if (!checkOnly) // a check runs nothing, not even the configuration's lines
        config.readFile(configFileName(config));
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

    // In an MPI job each rank takes its share of the series or the slice range.
    ClusterJob &job = ClusterJob::instance();
    if (!checkOnly)
        job.start(&argc, &argv, options.noWindow, config.hasOption(QStringLiteral("-mpi")));

    auto body = std::make_unique<Body>();
    if (checkOnly) {
        const QStringList problems =
            body->checkBatchFile(config.optionValue(QStringLiteral("--check")));
        for (const QString &problem : problems)
            std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
        body.reset();
        return problems.isEmpty() ? 0 : 2;
    }
    QObject::connect(body.get(), &Body::finishing, app.get(), &QCoreApplication::quit);
    if (!options.noWindow) {
        body->show();
        body->resize(1, 1); // the layout raises it to its minimum size
    } else {
        reportRangesOnStderr(*body);
    }
    // With -q the runner's reports end the event loop: a batch file that cannot be read with
    // status 1 (also when the empty run that follows ends), the end of the run with 0.
    auto batchFailed = std::make_shared<bool>(false);
    if (options.quitAfterBatch) {
        QObject::connect(
            body->batchRunner(), &Batch::loadFailed, app.get(),
            [batchFailed] {
                *batchFailed = true;
                QCoreApplication::exit(1);
            },
            Qt::QueuedConnection);
        if (options.execBatch) {
            QObject::connect(
                body->batchRunner(), &Batch::finished, app.get(),
                [batchFailed] { QCoreApplication::exit(*batchFailed ? 1 : 0); },
                Qt::QueuedConnection);
        }
    }
    if (options.loadBatch)
        body->batchLoad(options.batchFile);
    if (options.execBatch)
        body->batchExecAfterConfiguration();

    int result = app->exec();
    body.reset(); // the saver writes what is queued; its failures are counted too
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
