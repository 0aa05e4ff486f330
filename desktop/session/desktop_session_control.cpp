#include "desktop/session/desktop_session_control.h"

#include "desktop/session/session_bus.h"

#include <utility>
#include <vector>

namespace {

using SessionBus::Answer;
using SessionBus::Call;

// KDE's session server: confirm yes; shut-down type none (log out), reboot, halt; default mode.
constexpr int kKdeConfirmYes = 1;
constexpr int kKdeLogOut = 0;
constexpr int kKdeReboot = 1;
constexpr int kKdeHalt = 2;
constexpr int kKdeDefaultMode = -1;

const char kGnome[] = "org.gnome.SessionManager";
const char kGnomePath[] = "/org/gnome/SessionManager";
const char kKdePrompt[] = "org.kde.LogoutPrompt";
const char kKdePromptPath[] = "/LogoutPrompt";
const char kKsmServer[] = "org.kde.ksmserver";
const char kKsmServerPath[] = "/KSMServer";
const char kKsmServerInterface[] = "org.kde.KSMServerInterface";
const char kKdeShutdown[] = "org.kde.Shutdown";
const char kKdeShutdownPath[] = "/Shutdown";
const char kXfce[] = "org.xfce.SessionManager";
const char kXfcePath[] = "/org/xfce/SessionManager";
const char kXfceInterface[] = "org.xfce.Session.Manager";

// The calls that show the session manager's own confirmation, in the order they are tried.
std::vector<Call> confirmingCalls(SessionAction action)
{
    switch (action) {
    case SessionAction::LogOut:
        return {
            {kGnome, kGnomePath, kGnome, "Logout", {0U}},  // mode 0: with its dialog
            {kKdePrompt, kKdePromptPath, kKdePrompt, "promptLogout", {}},
            {kKsmServer,
             kKsmServerPath,
             kKsmServerInterface,
             "logout",
             {kKdeConfirmYes, kKdeLogOut, kKdeDefaultMode}},
            {kXfce, kXfcePath, kXfceInterface, "Logout", {true, true}},  // dialog, save
        };
    case SessionAction::PowerOff:
        return {
            {kGnome, kGnomePath, kGnome, "Shutdown", {}},
            {kKdePrompt, kKdePromptPath, kKdePrompt, "promptShutDown", {}},
            {kKsmServer,
             kKsmServerPath,
             kKsmServerInterface,
             "logout",
             {kKdeConfirmYes, kKdeHalt, kKdeDefaultMode}},
        };
    case SessionAction::Reboot:
        return {
            {kGnome, kGnomePath, kGnome, "Reboot", {}},
            {kKdePrompt, kKdePromptPath, kKdePrompt, "promptReboot", {}},
            {kKsmServer,
             kKsmServerPath,
             kKsmServerInterface,
             "logout",
             {kKdeConfirmYes, kKdeReboot, kKdeDefaultMode}},
        };
    }
    return {};
}

// The calls that act at once, for a request the user has confirmed already.
std::vector<Call> confirmedCalls(SessionAction action)
{
    switch (action) {
    case SessionAction::LogOut:
        return {
            {kGnome, kGnomePath, kGnome, "Logout", {1U}},  // mode 1: no dialog
            {kKdeShutdown, kKdeShutdownPath, kKdeShutdown, "logout", {}},
            {kXfce, kXfcePath, kXfceInterface, "Logout", {false, true}},  // no dialog, save
        };
    case SessionAction::PowerOff:
        return {
            {kGnome, kGnomePath, kGnome, "RequestShutdown", {}},
            {kKdeShutdown, kKdeShutdownPath, kKdeShutdown, "logoutAndShutdown", {}},
            {kXfce, kXfcePath, kXfceInterface, "Shutdown", {true}},  // save
        };
    case SessionAction::Reboot:
        return {
            {kGnome, kGnomePath, kGnome, "RequestReboot", {}},
            {kKdeShutdown, kKdeShutdownPath, kKdeShutdown, "logoutAndReboot", {}},
            {kXfce, kXfcePath, kXfceInterface, "Restart", {true}},  // save
        };
    }
    return {};
}

}  // namespace

DesktopSessionControl::DesktopSessionControl(SessionControl& fallback, QString sessionBusAddress,
                                             int answerTimeoutMs)
    : m_fallback(fallback), m_bus(std::move(sessionBusAddress)), m_timeoutMs(answerTimeoutMs)
{}

bool DesktopSessionControl::requestConfirmedByDesktop(SessionAction action)
{
    // Not taken: our own dialog asks.
    return takenByDesktop(confirmingCalls(action));
}

bool DesktopSessionControl::request(SessionAction action, QString* whyNot)
{
    return takenByDesktop(confirmedCalls(action)) || m_fallback.request(action, whyNot);
}

bool DesktopSessionControl::takenByDesktop(const std::vector<SessionBus::Call>& calls) const
{
    // A manager that refuses (not allowed, no such method in its version) leaves the request
    // to the next one. No bus, or one that says nothing, ends the search at once. The bus is
    // probed and joined once for the whole search.
    SessionBus::Connection bus(m_bus, m_timeoutMs);
    for (const Call& call : calls) {
        const Answer answer = bus.call(call);
        if (answer == Answer::Done || answer == Answer::Pending)
            return true;
        if (answer == Answer::NoBus)
            break;
    }
    return false;
}
