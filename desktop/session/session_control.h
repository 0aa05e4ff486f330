#pragma once

#include <QString>

// What the desktop session is asked to do.
enum class SessionAction { PowerOff, Reboot, LogOut };

// The one place where the program asks for the session or machine to end. Tests replace it.
class SessionControl {
public:
    virtual ~SessionControl() = default;
    // Hands the request to the desktop's own session manager where it asks the user itself
    // (its own log-out or shut-down dialog). True when one took it: the user answers there and
    // nothing more is to be done. False when none did: the caller asks the user, then request().
    virtual bool requestConfirmedByDesktop(SessionAction action)
    {
        Q_UNUSED(action);
        return false;
    }
    // Does the request the user has just confirmed; the session manager may still ask for its
    // own authorisation. True when the request was accepted; otherwise false with the reason
    // in *whyNot.
    virtual bool request(SessionAction action, QString* whyNot) = 0;
};
