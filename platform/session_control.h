#pragma once

#include <QString>

// What the desktop session is asked to do after the user confirmed it.
enum class SessionAction { PowerOff, Reboot, LogOut };

// The one place where the program asks for the session or machine to end. Tests replace it.
class SessionControl {
public:
    virtual ~SessionControl() = default;
    // Hands the request to the session manager, which may ask for its own authorisation.
    // True when the request was accepted; otherwise false with the reason in *whyNot.
    virtual bool request(SessionAction action, QString* whyNot) = 0;
};
