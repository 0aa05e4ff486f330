/*
 * Keeps the last busy value and logs each setBusy call, repeats included.
 */
#pragma once

#include "platform/busy_pointer.h"

#include <QList>

class FakeBusyPointer : public BusyPointer {
public:
    void setBusy(bool value) override
    {
        busy = value;
        changes.append(value);
    }
    bool busy = false;
    QList<bool> changes;
};
