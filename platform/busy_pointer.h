#pragma once

// The program-wide mouse pointer: busy (hourglass) or default.
class BusyPointer {
public:
    virtual ~BusyPointer() = default;
    virtual void setBusy(bool busy) = 0;
};
