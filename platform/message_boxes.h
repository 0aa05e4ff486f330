#pragma once

#include <QString>

enum class MessageIcon { None, Critical, Question, Warning, Information };

// Every message box the program shows goes through here, so tests can answer them.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // One OK button; waits until the box is closed. An empty title gives the program's name.
    virtual void show(const QString& text, MessageIcon icon, const QString& title = {}) = 0;
};
