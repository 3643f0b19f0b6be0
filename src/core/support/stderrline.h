#pragma once

#include <QString>

#include <functional>

// Standard error as the debug log and a status line share it. On a terminal the status line is
// rewritten in place as a run goes on; whatever else is written to standard error first ends it
// with a newline, so that no message is ever glued onto it. Thread-safe.
class StderrLine
{
public:
    // Rewrites the line in place: carriage return, the text, clear to the end of the line.
    static void showInPlace(const QString &text);
    // Ends the line in place with a newline; nothing when none is open.
    static void endInPlace();
    // Prints the text as a line of its own, after the line in place has been ended.
    static void print(const QString &text);
    // Runs `write`, which writes to standard error, after the line in place has been ended, and
    // keeps every other writer of this class out meanwhile.
    static void writeWith(const std::function<void()> &write);
};
