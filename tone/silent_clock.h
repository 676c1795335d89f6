// The machine's monotonic clock: what keeps the melody's time when there is
// no sound output.
#pragma once

#include "output.h"

namespace tone {

class MonotonicClock final : public Clock {
  public:
    Nanos now() override;
    void sleep_until(Nanos when) override;
};

} // namespace tone
