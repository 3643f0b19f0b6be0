/*
 * Decides after each update whether the progress line is written, rewritten in place or left
 * alone, and builds that line from what the last update stored. update() keeps the timing of one
 * range, which restarts on the first call or whenever zero slices are reported done; line() only
 * reads that state.
 */
#include "support/runprogress.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

namespace {

// "01:02:03"; hours go beyond two digits when they must.
QString clockText(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QChar(u'0'))
        .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'));
}

} // namespace

RunProgress::RunProgress(bool terminal, Clock clock) : terminal(terminal), clock(std::move(clock))
{
    // Without a given clock, a steady timer started now is shared into the lambda, so copies of
    // the clock keep it alive.
    if (!this->clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        this->clock = [timer] { return timer->elapsed(); };
    }
}

void RunProgress::setDataSet(int number, int count, const QString &tag)
{
    setNumber = number >= 1 ? number : 0;
    setCount = setNumber > 0 ? count : 0;
    setTag = setNumber > 0 ? tag : QString();
}

RunProgress::Output RunProgress::update(int done, int slices)
{
    now = clock();
    total = std::max(slices, 0);
    finished = std::clamp(done, 0, total);
    // A zero count, or the first update, starts a new range: the rate and both intervals count
    // from now.
    if (finished == 0 || !started) {
        started = true;
        startedAt = now;
        lastWritten = now;
        lastTenth = 0;
        shownInPlace = false;
        if (finished == 0)
            return Output::None;
    }
    if (finished == total)
        return Output::Line;
    if (terminal) {
        if (shownInPlace && now - lastWritten < inPlaceInterval)
            return Output::None;
        shownInPlace = true;
        lastWritten = now;
        return Output::InPlace;
    }
    // Tenths reached, e.g. 45 of 100 gives 4; a log line needs a new tenth and also logInterval
    // since the last line.
    const int tenth = int(qint64(finished) * 10 / total);
    if (tenth <= lastTenth || now - lastWritten < logInterval)
        return Output::None;
    lastTenth = tenth;
    lastWritten = now;
    return Output::Line;
}

QString RunProgress::line() const
{
    QString text;
    if (setNumber > 0) {
        text = QStringLiteral("[set %1/%2").arg(setNumber).arg(setCount);
        if (!setTag.isEmpty())
            text += u' ' + setTag;
        text += QStringLiteral("] ");
    }
    text += QStringLiteral("slices %1/%2, ").arg(finished).arg(total);
    const qint64 elapsed = now - startedAt;
    if (finished == 0 || elapsed <= 0) {
        // No time has passed that could be measured: no rate to tell.
        text += QStringLiteral("-- slices/s, ");
        text += finished == total ? clockText(0) : QStringLiteral("--:--:--");
        return text + QStringLiteral(" left");
    }
    const double rate = finished * 1000.0 / double(elapsed);
    // Slow ranges (large slices) keep two significant digits.
    text += rate >= 0.95 ? QString::number(rate, 'f', 1) : QString::number(rate, 'g', 2);
    // Rounded up: "00:00:00 left" only when the range is done.
    const qint64 msLeft = qint64(total - finished) * elapsed / finished;
    return text + QStringLiteral(" slices/s, %1 left").arg(clockText((msLeft + 999) / 1000));
}
