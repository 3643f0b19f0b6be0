/*
 * Holds the program's settings as key, value and rest-of-line entries gathered from the command
 * line and config files. A second list, keyed by the upper-cased key, serves case-blind lookups.
 * parseArgs and readFile both go through setEntry, which writes both lists, so a later entry of a
 * key replaces an earlier one. readFile also records every non-blank line with its file and line
 * number and follows INCLUDE lines recursively. A process-wide data root, starting at the home
 * folder, is kept beside it.
 */
#include "support/configstore.h"

#include "support/textutils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

ConfigStore &ConfigStore::instance()
{
    static ConfigStore store;
    return store;
}

void ConfigStore::setIn(QList<Entry> &list, const QString &key, const QString &value,
                        const QString &rest)
{
    // Linear search; an existing key keeps its place in the list while its value and rest are
    // replaced.
    for (Entry &e : list) {
        if (e.key == key) {
            e.value = value;
            e.rest = rest;
            return;
        }
    }
    list.append({key, value, rest});
}

const ConfigStore::Entry *ConfigStore::findIn(const QList<Entry> &list, const QString &key)
{
    for (const Entry &e : list) {
        if (e.key == key)
            return &e;
    }
    // The pointer points into the list and is valid only until the list next changes.
    return nullptr;
}

void ConfigStore::setEntry(const QString &key, const QString &value, const QString &rest)
{
    setIn(entries, key, value, rest);
    // "DataRoot" and "DATAROOT" stay apart in entries but share one upper-case entry, so hasOption
    // and optionValue are case-exact while value and restOf are not.
    setIn(upperCaseEntries, key.toUpper(), value, rest);
}

bool ConfigStore::hasOption(const QString &key) const
{
    return findIn(entries, key) != nullptr;
}

QString ConfigStore::optionValue(const QString &key, const QString &defaultValue) const
{
    const Entry *e = findIn(entries, key);
    return e ? e->value : defaultValue;
}

QString ConfigStore::value(const QString &key, const QString &defaultValue) const
{
    const Entry *e = findIn(upperCaseEntries, key.toUpper());
    return e ? e->value : defaultValue;
}

QString ConfigStore::restOf(const QString &key, const QString &defaultValue) const
{
    const Entry *e = findIn(upperCaseEntries, key.toUpper());
    return e ? e->rest : defaultValue;
}

void ConfigStore::parseArgs(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    parseArgs(args);
}

namespace {

bool isOption(const QString &arg)
{
    return arg.startsWith(u'-');
}

// "-5" or "-.5" is a value, not an option, where an option's value is looked for.
bool isNegativeNumber(const QString &arg)
{
    // "-" alone is no number; "-5" and "-.5" are, "-x" is not.
    return arg.size() > 1 && arg.at(0) == u'-' && (arg.at(1).isDigit() || arg.at(1) == u'.');
}

} // namespace

void ConfigStore::parseArgs(const QStringList &args)
{
    qsizetype i = 0;
    while (i < args.size()) {
        const QString &arg = args.at(i);
        // Arguments before the first option, such as the program path, are skipped.
        if (!isOption(arg)) {
            ++i;
            continue;
        }
        QString value;
        if (i + 1 < args.size()) {
            const QString &next = args.at(i + 1);
            // The next argument becomes the value only when it is a plain word or a negative
            // number.
            if (!isOption(next) || isNegativeNumber(next))
                value = next;
        }
        // The rest runs to the next argument starting with "-", negative numbers included;
        // its arguments are consumed.
        qsizetype j = i + 1;
        while (j < args.size() && !isOption(args.at(j)))
            ++j;
        // The rest holds every argument up to the next option, value included: "-size 10 20 -v"
        // gives value "10" and rest "10 20".
        setEntry(arg, value, args.mid(i + 1, j - i - 1).join(u' '));
        i = j;
    }
}

void ConfigStore::readFile(const QString &fileName)
{
    // Each top-level read starts with an empty set of open files.
    QSet<QString> openFiles;
    readFile(fileName, openFiles);
}

bool ConfigStore::isSettingKey(const QString &key)
{
    // Any key starting with '-' counts as a setting, as do the listed names in any letter case.
    if (key.startsWith(u'-'))
        return true;
    for (const char *setting :
         {"DataRoot", "show_all_ct2_images", "native_dialog", "2dOrbisa", "INCLUDE"}) {
        if (key.compare(QLatin1String(setting), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void ConfigStore::readFile(const QString &fileName, QSet<QString> &openFiles)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning().noquote() << QStringLiteral("Can't open config file : ") + fileName;
        return;
    }
    // The files being read right now: an include of one of them would never end.
    const QString identity = QFileInfo(file).canonicalFilePath();
    if (openFiles.contains(identity)) {
        qWarning().noquote() << QStringLiteral("Config file includes itself, skipped : ")
                + fileName;
        return;
    }
    openFiles.insert(identity);

    QTextStream in(&file);
    QString line;
    int number = 0;
    while (in.readLineInto(&line)) {
        ++number;
        const QString code = stripComment(line);
        if (isBlankLine(code))
            continue;
        configLines << code;
        // configLines and configLineOrigins grow in step, entry for entry.
        configLineOrigins << QStringLiteral("%1:%2").arg(fileName).arg(number);
        QString key, value;
        const QString rest = takeItem(code, key);
        takeItem(rest, value);
        // INCLUDE, in any case, reads the named file in place: its entries replace earlier ones
        // and later lines replace its. The INCLUDE line itself becomes no entry.
        if (key.toUpper() == QLatin1String("INCLUDE"))
            readFile(value, openFiles);
        else
            setEntry(key, value, rest);
    }
    // Removed once read, so the same file may be included again later in sequence, only not from
    // within itself.
    openFiles.remove(identity);
}

namespace {

QString &dataRootStorage()
{
    // Set to the home folder on first use; setDataRoot replaces it for the rest of the process.
    static QString root = QDir::homePath();
    return root;
}

} // namespace

const QString &dataRoot()
{
    return dataRootStorage();
}

void setDataRoot(const QString &dir)
{
    dataRootStorage() = dir;
}
