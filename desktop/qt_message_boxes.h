#pragma once

#include "platform/message_boxes.h"

class QWidget;

// Real message boxes, owned by the active window.
class QtMessageBoxes : public MessageBoxes {
public:
    void show(const QString& text, MessageIcon icon, const QString& title = {}) override;
};
