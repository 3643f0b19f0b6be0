#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Session;

// The first line of a setup file the program writes.
inline constexpr char savedSetupTitle[] = "### zorvik setup saving setup file";
class QTextStream;

// How a command reads its arguments. A missing argument reads as empty text, 0 or 0.0.
enum class ArgKind {
    None, // takes no argument
    Switch, // on exactly when the argument reads as the integer 1
    Integer, // base 10; not an integer in the int range reads as 0
    Real, // not a number reads as 0.0
    Text, // taken as it stands
    File, // a file name
    Directory, // a directory name
    Several, // more than one argument, read by the command itself
};

// The sections of a setup file in the order they are written. A setup is nothing but command
// lines, grouped under one "##" line per section.
enum class SetupSection {
    NotSaved,
    OriginalImages,
    ReconstructionSetting,
    ReconstructionCalculation,
    CtXafs,
    Xanes,
};

// The arguments of one command line by position, counted from 0.
class CommandArgs
{
public:
    explicit CommandArgs(const QStringList &args) : args(args) { }
    QString text(int i) const { return args.value(i); }
    int integer(int i) const { return args.value(i).toInt(); }
    double real(int i) const { return args.value(i).toDouble(); }
    bool on(int i) const { return integer(i) == 1; }
    QStringList from(int i) const { return args.mid(i); }

private:
    const QStringList &args;
};

// One command word: how it reads its arguments, how it sets its control and, for a setting that
// setups keep, how it reads the control back as the value text of its setup line.
struct Command
{
    QString word; // spelt as setups and the documentation spell it; matched in any letter case
    ArgKind kind = ArgKind::None;
    std::function<void(const CommandArgs &)> set;
    // The value text of the setup line; no value leaves the line out of the setup.
    std::function<std::optional<QString>()> value;
    SetupSection section = SetupSection::NotSaved;
    int place = 0; // order within its section
    bool commented = false; // written behind "#": a note for the reader that loading skips
    // The numbers among the arguments, by position: 'i' an integer, 'r' a real, anything else
    // an argument that is not checked.
    QString numbers;
    // A further check of the arguments: why they cannot be carried out, or empty.
    std::function<QString(const QStringList &)> check;

    bool saved() const { return section != SetupSection::NotSaved; }
    // Why the arguments cannot be carried out: the first argument the row takes as a number
    // that does not read as one ("\"abc\" is not a number (argument 1)"); empty when they can.
    // A missing argument is no problem: it reads as 0.
    QString argumentProblem(const QStringList &args) const;
};

// Every command word. Batch lines, configuration lines and setups are carried out by looking
// their words up here, and a setup is written by reading back the saved rows in their order.
class CommandTable
{
public:
    CommandTable() = default;
    explicit CommandTable(QList<Command> rows);
    // The command set of a session: settings rows set its settings, actions call it.
    static CommandTable forSession(Session *session);

    // The row of a word in any letter case, or null.
    const Command *find(const QString &word) const;
    const QList<Command> &rows() const { return list; }
    // The saved rows in the order a setup holds them.
    QList<const Command *> savedRows() const;
    // Writes a setup: the saved rows under their section lines.
    void writeSetup(QTextStream &out) const;

private:
    QList<Command> list;
    QHash<QString, qsizetype> byWord; // lower-case word -> row
};
