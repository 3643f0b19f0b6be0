// The series: the data sets of a directory, choosing and stepping through them, and the
// sequential run that reconstructs one after another.
#include "session/session.h"

#include "automation/xafsbatch.h"
#include "io/seriesdirectory.h"

void Session::scanSeriesDir(const QString &dir)
{
    m_settings->set(Settings::SeriesDir, dir);
    m_series->scan(dir, m_settings->on(Settings::KwzStandard),
                   m_settings->text(Settings::SeriesPattern));
}

void Session::setSeriesSet()
{
    m_series->set();
}

bool Session::nextSeriesSet()
{
    return m_series->advance();
}

void Session::startSequentialRun()
{
    // The button toggles: a second start ends the run.
    xafs->start();
}
