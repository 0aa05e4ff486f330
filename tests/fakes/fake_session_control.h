#pragma once

#include "platform/session_control.h"

#include <QList>

// Records the session actions asked for; never ends anything.
class FakeSessionControl : public SessionControl {
public:
    bool request(SessionAction action, QString* whyNot) override
    {
        requests.append(action);
        if (!accept && whyNot)
            *whyNot = refusal;
        return accept;
    }
    QList<SessionAction> requests;
    bool accept = true;
    QString refusal = QStringLiteral("refused by the test");
};
