#pragma once

#include "desktop/session/session_control.h"

#include <QString>

// Asks systemd-logind over D-Bus, with its interactive authorisation. Without D-Bus support
// in the build every request is refused as not available.
class LogindSessionControl : public SessionControl {
public:
    // busAddress: the bus to reach logind on; empty for the system bus.
    explicit LogindSessionControl(QString busAddress = {});

    bool request(SessionAction action, QString* whyNot) override;

    // Whether this build can reach logind at all.
    static bool available();
    // The system bus as the bus library finds it.
    static QString systemBusAddress();

private:
    QString m_busAddress;
};
