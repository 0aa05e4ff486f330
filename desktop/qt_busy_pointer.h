#pragma once

#include "platform/busy_pointer.h"

// The application-wide override cursor. Setting the same state twice is harmless.
class QtBusyPointer : public BusyPointer {
public:
    ~QtBusyPointer() override;
    void setBusy(bool busy) override;

private:
    bool m_busy = false;
};
