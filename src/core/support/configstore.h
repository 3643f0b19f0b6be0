#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The one store of command-line options and configuration-file entries. Both sources share it,
// so an option may also be written as a configuration line and the later one wins.
class ConfigStore
{
public:
    // The process-wide store, created on first use (before the application object) and alive
    // until exit.
    static ConfigStore &instance();

    // Adds an entry, or replaces value and rest of the entry with exactly this key in place.
    // The any-case index is updated in step under key.toUpper().
    void setEntry(const QString &key, const QString &value, const QString &rest);

    bool hasOption(const QString &key) const; // exact case
    QString optionValue(const QString &key, const QString &defaultValue = {}) const; // exact case
    QString value(const QString &key, const QString &defaultValue = {}) const; // any case
    QString restOf(const QString &key, const QString &defaultValue = {}) const; // any case

    // Options from the command line, program path included.
    void parseArgs(int argc, char **argv);
    void parseArgs(const QStringList &args);

    // Reads one configuration file; "INCLUDE" lines read other files in their place.
    void readFile(const QString &fileName);

    // The kept configuration lines, comments removed, in reading order; replayed as commands
    // when the main window has been built.
    QStringList configLines;
    // "FILE:LINE" of every kept line, in step with configLines.
    QStringList configLineOrigins;

    // Whether a key is one of the settings the program looks up rather than a command word:
    // "DataRoot", "show_all_ct2_images", "native_dialog", "2dOrbisa", "INCLUDE" (any letter
    // case) and the command-line options, which begin with "-".
    static bool isSettingKey(const QString &key);

private:
    struct Entry
    {
        QString key;
        QString value;
        QString rest;
    };
    static void setIn(QList<Entry> &list, const QString &key, const QString &value,
                      const QString &rest);
    static const Entry *findIn(const QList<Entry> &list, const QString &key);

    void readFile(const QString &fileName, QSet<QString> &openFiles);

    QList<Entry> entries;
    QList<Entry> upperCaseEntries;
};

// Starting directory of the file dialogs.
const QString &dataRoot();
void setDataRoot(const QString &dir);
