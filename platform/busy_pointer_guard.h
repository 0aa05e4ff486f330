/*
 * Turns the pointer busy when made and default when destroyed, without counting guards, so the
 * first to end clears it.
 */
#pragma once

#include "platform/busy_pointer.h"

// Shows the busy pointer for the scope's lifetime.
class BusyPointerGuard {
public:
    explicit BusyPointerGuard(BusyPointer& pointer) : m_pointer(pointer)
    {
        m_pointer.setBusy(true);
    }
    ~BusyPointerGuard() { m_pointer.setBusy(false); }
    BusyPointerGuard(const BusyPointerGuard&) = delete;
    BusyPointerGuard& operator=(const BusyPointerGuard&) = delete;

private:
    // Not owned; it must outlive the guard.
    BusyPointer& m_pointer;
};
