/*
 * Provides the single process-wide mutex guarding FFTW plan creation and destruction.
 */
#include "recon/fftplanner.h"

std::mutex &fftPlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}
