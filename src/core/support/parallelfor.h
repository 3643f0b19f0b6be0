#pragma once

#include <functional>

// Calls work(i) for i = 0 .. count - 1, the indices handed out one by one to `threads` threads
// (the caller's own among them), and returns when all are done. work(i) must touch nothing
// another index touches. Plain threads joined before the return, so that what they wrote is
// seen by the caller.
void parallelFor(int count, int threads, const std::function<void(int)> &work);
