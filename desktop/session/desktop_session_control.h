#pragma once

#include "desktop/session/session_bus.h"
#include "desktop/session/session_control.h"

#include <QString>

#include <vector>

// The session requests as the desktop's own session manager takes them, on the session bus:
//  - with its own confirmation: GNOME (and the desktops that share its interface, such as
//    MATE and Cinnamon) for all three; KDE Plasma's log-out prompt, or its older session
//    server, for all three; Xfce's log-out dialog for logging out;
//  - after the user confirmed in our dialog: GNOME's requests without a dialog, Plasma's
//    org.kde.Shutdown, Xfce's log out, shut down and restart without a dialog;
//  - otherwise `fallback` (logind).
// Logging out through the session manager lets the applications of the session save their
// work first, which logind's Terminate does not.
class DesktopSessionControl : public SessionControl {
public:
    // fallback: not owned. sessionBusAddress: empty for the user's session bus. A service that
    // gives no answer within answerTimeoutMs counts as having taken the request (its dialog
    // is open); a bus that gives none counts as no bus.
    explicit DesktopSessionControl(SessionControl& fallback, QString sessionBusAddress = {},
                                   int answerTimeoutMs = SessionBus::kAnswerTimeoutMs);

    bool requestConfirmedByDesktop(SessionAction action) override;
    bool request(SessionAction action, QString* whyNot) override;

private:
    // True when one of the calls, tried in order, was taken (answered, or its dialog is open).
    [[nodiscard]] bool takenByDesktop(const std::vector<SessionBus::Call>& calls) const;

    SessionControl& m_fallback;
    QString m_bus;
    int m_timeoutMs;
};
