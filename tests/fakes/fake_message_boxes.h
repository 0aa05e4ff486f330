#pragma once

#include "platform/message_boxes.h"

#include <QList>

#include <functional>

// Records every box instead of showing it.
class FakeMessageBoxes : public MessageBoxes {
public:
    struct Shown {
        QString text;
        MessageIcon icon;
        QString title;  // as given: empty means the program's name
    };
    void show(const QString& text, MessageIcon icon, const QString& title = {}) override
    {
        shown.append({text, icon, title});
        if (onShow)
            onShow(shown.last());
    }
    QList<Shown> shown;
    std::function<void(const Shown&)> onShow;
};
