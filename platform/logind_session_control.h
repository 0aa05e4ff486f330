#pragma once

#include "platform/session_control.h"

// Asks systemd-logind over the system bus (with its interactive authorisation). Without
// D-Bus support in the build every request is refused as not available.
class LogindSessionControl : public SessionControl {
public:
    bool request(SessionAction action, QString* whyNot) override;
};
