/*
 * Parses option values, times work by the median of repeated runs, and prints each measurement as
 * one compact JSON line with threads and peak resident memory added. Benchmarks time with
 * medianSeconds and then pass their fields to report.
 */
#include "benchutil.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

int BenchOptions::intValue(const QString &key, int fallback) const
{
    // Absent keys, bare flags stored with an empty value, and unparsable text all give the
    // fallback.
    bool ok = false;
    const int v = values.value(key).toInt(&ok);
    return ok ? v : fallback;
}

double BenchOptions::realValue(const QString &key, double fallback) const
{
    bool ok = false;
    const double v = values.value(key).toDouble(&ok);
    return ok ? v : fallback;
}

QString BenchOptions::text(const QString &key, const QString &fallback) const
{
    return values.value(key, fallback);
}

double medianSeconds(int repeats, const std::function<void()> &work,
                     const std::function<void()> &prepare)
{
    std::vector<double> times;
    // Runs at least once, even when repeats is 0 or negative.
    for (int i = 0; i < std::max(1, repeats); ++i) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() * 1e-9);
    }
    std::sort(times.begin(), times.end());
    // The middle after sorting; for an even count it is the upper of the two middles, index 2 of
    // 4.
    return times[times.size() / 2];
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

void report(QJsonObject fields)
{
    if (!fields.contains(QStringLiteral("threads")))
        fields.insert(QStringLiteral("threads"), 1);
    fields.insert(QStringLiteral("peak_rss_mb"), qRound(peakRssMb() * 10) / 10.0);
    std::printf("%s\n", QJsonDocument(fields).toJson(QJsonDocument::Compact).constData());
    // Flushed after each line, so a reader on a pipe sees each result as soon as it ends.
    std::fflush(stdout);
}
