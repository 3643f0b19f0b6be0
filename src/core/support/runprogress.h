#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// The progress of the slice ranges of an unattended run, one line for standard error:
//   [set 3/7 7112eV] slices 45/100, 1.9 slices/s, 00:00:29 left
// The prefix names the data set while a series is reconstructed one data set after another.
// The rate is measured from the start of the range, and the time left is that of the range.
// On a terminal the line is rewritten in place as slices finish; in a log it is written when the
// range ends and, in a long range, at most once per tenth of it and no more often than every
// logInterval milliseconds, so that a log shows that a long job lives without filling up.
class RunProgress
{
public:
    // Milliseconds on a steady clock; tests pass their own.
    using Clock = std::function<qint64()>;

    // What to do with line() after an update.
    enum class Output {
        None, // nothing to write
        InPlace, // rewrite the line in place (terminal only)
        Line // write it as a line of its own; on a terminal the line in place becomes it
    };

    static constexpr qint64 logInterval = 30000;
    // A terminal's line is rewritten no more often than this, except for the range's last slice.
    static constexpr qint64 inPlaceInterval = 100;

    explicit RunProgress(bool terminal, Clock clock = {});

    // The data sets that follow are set `number` of `count` of a series, with their energy tag;
    // a number below 1: no series.
    void setDataSet(int number, int count, const QString &tag);

    // `finished` of the range's `total` slices are done: 0 when the range starts.
    Output update(int finished, int total);

    // The line for the last update.
    QString line() const;

private:
    bool terminal;
    Clock clock;
    int setNumber = 0;
    int setCount = 0;
    QString setTag;
    bool started = false;
    qint64 startedAt = 0;
    qint64 now = 0; // at the last update
    int finished = 0;
    int total = 0;
    qint64 lastWritten = 0; // when a line was last written (or the range started)
    int lastTenth = 0; // of the range, at the last line of a log
    bool shownInPlace = false; // a line in place was written for this range
};
