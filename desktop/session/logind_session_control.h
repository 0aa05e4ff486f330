#pragma once

#include "desktop/session/session_control.h"

#include <QString>

// Asks systemd-logind over D-Bus, with its interactive authorisation.
class LogindSessionControl : public SessionControl {
public:
    // busAddress: the bus to reach logind on; empty for the system bus.
    explicit LogindSessionControl(QString busAddress = {});

    bool request(SessionAction action, QString* whyNot) override;

    // The system bus as the bus library finds it.
    static QString systemBusAddress();

private:
    QString m_busAddress;
};
