#pragma once

#include <QString>

class ConfigStore;
class QTranslator;

// What the command line and the configuration file ask of the start-up, looked up after the
// configuration file has been read (so options may also be written there).
struct StartupOptions
{
    bool noTranslation = false; // "-e"
    bool loadBatch = false; // "-b"
    QString batchFile;
    bool execBatch = false; // "-x"
    bool noWindow = false; // "-nw"
    bool quitAfterBatch = false; // "-q"
};

// "config.cfg", or the value of "-c", or the value of "-config" when that is given too.
QString configFileName(const ConfigStore &store);

// Sets dataRoot from the key "DataRoot" and then from "-d", which overrides it.
void applyDataRoot(const ConfigStore &store);

StartupOptions startupOptions(const ConfigStore &store);

// Loads the embedded Japanese catalogue into `translator` and installs it, unless "-e".
// The translator is installed even when loading fails: texts then stay in English.
void installTranslation(QTranslator &translator, const StartupOptions &options);

// Text printed for "-h", "-help" and "--help".
QString usageText();
