/*
 * Keeps one process-wide tally in atomic counters, so add(), count(), any() and summary() may be
 * called from any thread without a lock; reset() zeroes the problem counts and both slice totals.
 */
#include "support/runproblems.h"

#include <QStringList>

#include <algorithm>

RunProblems &RunProblems::instance()
{
    static RunProblems tally;
    return tally;
}

void RunProblems::add(Kind kind, int count)
{
    // Kinds outside the enum, and counts of zero or less, are ignored.
    if (kind >= 0 && kind < KindCount && count > 0)
        counts[size_t(kind)] += count;
}

int RunProblems::count(Kind kind) const
{
    return kind >= 0 && kind < KindCount ? counts[size_t(kind)].load() : 0;
}

bool RunProblems::any() const
{
    for (const auto &c : counts)
        if (c > 0)
            return true;
    return false;
}

void RunProblems::addSlices(int computedNow, int savedNow)
{
    // Negative slice counts add nothing.
    computed += std::max(computedNow, 0);
    saved += std::max(savedNow, 0);
}

void RunProblems::reset()
{
    for (auto &c : counts)
        c = 0;
    computed = 0;
    saved = 0;
}

QString RunProblems::summary() const
{
    static const char *const words[KindCount][2] = {
        {"file refused", "files refused"},
        {"result not written", "results not written"},
        {"line failed", "lines failed"},
    };
    QStringList parts;
    for (int k = 0; k < KindCount; ++k) {
        const int n = counts[size_t(k)];
        // The plural word is used unless n is 1: 2 gives "2 files refused", 1 gives "1 file
        // refused".
        if (n > 0)
            parts << QStringLiteral("%1 %2").arg(n).arg(QLatin1String(words[k][n == 1 ? 0 : 1]));
    }
    return parts.join(QStringLiteral(", "));
}
