#pragma once

// Lets the windows process what is pending once: repaints, never user input.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void processPending() = 0;
};
