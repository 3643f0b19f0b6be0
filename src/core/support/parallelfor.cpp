/*
 * Hands indices out from one shared atomic counter; every thread, the caller's included, loops
 * until the counter passes count.
 */
#include "support/parallelfor.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void parallelFor(int count, int threads, const std::function<void(int)> &work)
{
    std::atomic<int> next{0};
    const auto loop = [&] {
        for (int i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> others;
    // With threads or count at 1 or below, no extra thread starts and the caller works alone.
    for (int t = 1; t < std::min(threads, count); ++t)
        others.emplace_back(loop);
    loop();
    for (std::thread &t : others)
        t.join();
}
