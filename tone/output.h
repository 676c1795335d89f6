// What the tone operation needs of a sound output and of the clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace tone {

// A sound output taking mono 16-bit frames at its own rate. Any false result
// means the output is gone for good.
class Output {
  public:
    virtual ~Output() = default;

    virtual unsigned rate() const = 0;
    // Queues the frames, blocking while the device is full.
    virtual bool write(const std::int16_t* frames, std::size_t n) = 0;
    // Blocks until at most `lead` frames are left to play, without spinning;
    // `queued` tells how many are left when it returns.
    virtual bool settle(std::uint32_t lead, std::uint32_t& queued) = 0;
    // Blocks until everything queued has played.
    virtual bool drain() = 0;
};

// Opens an output, or gives nullptr when there is none.
using OutputOpener = std::function<std::unique_ptr<Output>()>;

// Monotonic time in nanoseconds from an arbitrary origin.
using Nanos = std::int64_t;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual Nanos now() = 0;
    // Sleeps until the absolute time `when`.
    virtual void sleep_until(Nanos when) = 0;
};

} // namespace tone
