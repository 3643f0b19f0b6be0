/*
 * Turns the merged command-line and configuration options into start-up decisions for main: the
 * configuration file to read, the data root of the file dialogs, the flags of StartupOptions, the
 * translation and the help text. main calls configFileName before the configuration file is read
 * and the others after it, so their options may also be written as lines of that file.
 */
#include "app/startup.h"

#include "support/configstore.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QtGlobal>

QString configFileName(const ConfigStore &store)
{
    QString name = QStringLiteral("config.cfg");
    if (store.hasOption(QStringLiteral("-c")))
        name = store.optionValue(QStringLiteral("-c"));
    // Checked after "-c" so that it wins: with "-c a.cfg -config b.cfg" the name is b.cfg, and
    // with neither option it stays config.cfg.
    if (store.hasOption(QStringLiteral("-config")))
        name = store.optionValue(QStringLiteral("-config"));
    return name;
}

void applyDataRoot(const ConfigStore &store)
{
    if (store.hasOption(QStringLiteral("DataRoot")))
        setDataRoot(store.optionValue(QStringLiteral("DataRoot")));
    // Applied second, so "-d" replaces the configuration's DataRoot; with neither key setDataRoot
    // is not called at all.
    if (store.hasOption(QStringLiteral("-d")))
        setDataRoot(store.optionValue(QStringLiteral("-d")));
}

StartupOptions startupOptions(const ConfigStore &store)
{
    StartupOptions options;
    options.noTranslation = store.hasOption(QStringLiteral("-e"));
    options.loadBatch = store.hasOption(QStringLiteral("-b"));
    // Read whether or not "-b" is present; main passes it on through startBatch only when
    // loadBatch is set.
    options.batchFile = store.optionValue(QStringLiteral("-b"));
    options.execBatch = store.hasOption(QStringLiteral("-x"));
    options.noWindow = store.hasOption(QStringLiteral("-nw"));
    options.quitAfterBatch = store.hasOption(QStringLiteral("-q"));
    return options;
}

void installTranslation(QTranslator &translator, const StartupOptions &options)
{
    if (options.noTranslation)
        return;
    if (!translator.load(QStringLiteral(":zorvik_ja_JP"), QCoreApplication::applicationDirPath()))
        qWarning().noquote() << QStringLiteral("Can't load translation : :zorvik_ja_JP");
    // Only a pointer is installed, so the translator must outlive its use; main keeps it until
    // after the event loop and destroys it before the application object.
    QCoreApplication::installTranslator(&translator);
}

QString usageText()
{
    // main prints this on standard output and returns 0 before the configuration file is read and
    // before any application object or translator exists, so the text is never translated.
    return QStringLiteral(
        "Usage: zorvik [options]\n"
        "\n"
        "Zorvik: CT reconstruction workbench for synchrotron beamlines.\n"
        "\n"
        "Options:\n"
        "  -c FILE, -config FILE  configuration file to read (default: config.cfg;\n"
        "                         -config wins over -c)\n"
        "  -d DIR                 starting directory of the file dialogs (overrides the\n"
        "                         configuration key DataRoot)\n"
        "  -e                     English interface (no translation)\n"
        "  -b FILE                load a batch file\n"
        "  -x                     run the batch file from its first line\n"
        "  -nw                    no window: run the session without building the main\n"
        "                         window (no display needed); the progress of slice ranges\n"
        "                         goes to standard error\n"
        "  -q                     quit when the batch run started by -x ends: exit status 0\n"
        "                         when every line ran, every file loaded and every result\n"
        "                         was written, else 2 with a summary on standard error;\n"
        "                         1 at once when the batch file of -b cannot be read\n"
        "  --check FILE           report the problems of a batch file without running it\n"
        "                         (exit status 0 when clean, 2 otherwise)\n"
        "  -mpi                   share the run among the ranks of an MPI job even when no\n"
        "                         launcher's environment is seen (with -nw it is automatic)\n"
        "  -h, -help, --help      print this text and exit\n"
        "\n"
        "Options may also be written as lines of the configuration file.\n"
        "An unattended run: zorvik -nw -b run.bat -x -q\n");
}
