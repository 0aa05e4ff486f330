#pragma once

#include "platform/event_pump.h"

// Processes pending events once, holding user input back until later.
class QtEventPump : public EventPump {
public:
    void processPending() override;
};
