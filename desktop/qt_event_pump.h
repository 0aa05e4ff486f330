#pragma once

#include "platform/event_pump.h"

#include <cstdint>

// Processes pending events once, holding user input back until later.
//
// Processing polls the window system's connection, about a microsecond, and a plan
// generation asks for it after every row; what it brings (repaints, timers) cannot reach the
// screen faster than the display refreshes. So calls that come within a few milliseconds of
// the last processing do nothing: the windows are still repainted many times a second.
class QtEventPump : public EventPump {
public:
    static constexpr std::int64_t IntervalNs = 4'000'000;

    void processPending() override;

private:
    std::int64_t m_last = -IntervalNs;
};
