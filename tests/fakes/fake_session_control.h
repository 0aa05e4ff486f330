#pragma once

#include "desktop/session/session_control.h"

#include <QList>

// Records the session actions asked for; never ends anything.
class FakeSessionControl : public SessionControl {
public:
    bool requestConfirmedByDesktop(SessionAction action) override
    {
        if (desktopConfirms)
            desktopRequests.append(action);
        return desktopConfirms;
    }
    bool request(SessionAction action, QString* whyNot) override
    {
        requests.append(action);
        if (!accept && whyNot)
            *whyNot = refusal;
        return accept;
    }
    QList<SessionAction> requests;
    QList<SessionAction> desktopRequests;  // taken by a "desktop" that asks the user itself
    bool desktopConfirms = false;
    bool accept = true;
    QString refusal = QStringLiteral("refused by the test");
};
