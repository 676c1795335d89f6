#include "silent_clock.h"

#include <cerrno>
#include <ctime>

namespace tone {

Nanos MonotonicClock::now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Nanos{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void MonotonicClock::sleep_until(Nanos when)
{
    // An absolute deadline: a signal that interrupts the sleep, or a late
    // wake-up, does not push later deadlines back.
    const timespec ts{static_cast<time_t>(when / 1'000'000'000), static_cast<long>(when % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

} // namespace tone
