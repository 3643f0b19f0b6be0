#pragma once

#include <mutex>

// FFTW's planner is not re-entrant: every plan of the process is made and destroyed while
// holding this lock. Executing a plan needs no lock.
std::mutex &fftPlannerMutex();
