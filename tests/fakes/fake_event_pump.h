/*
 * Counts each processPending call, then runs the test's hook if one is set.
 */
#pragma once

#include "platform/event_pump.h"

#include <functional>

class FakeEventPump : public EventPump {
public:
    void processPending() override
    {
        ++calls;
        if (onProcess)
            onProcess();
    }
    int calls = 0;
    std::function<void()> onProcess;
};
