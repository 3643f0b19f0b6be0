#pragma once

#include <QList>

class QObject;

// Proves a negative ("nothing more comes") by waiting for the events that rule it out rather
// than for a time: every event and queued call that the threads of `objects` had taken before
// this call is processed there, and everything they posted to the calling thread by then has
// been delivered here, when it returns. False when a thread does not answer within a minute.
bool drainThreadsOf(const QList<QObject *> &objects);
