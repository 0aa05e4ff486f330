#pragma once

#include <QString>

// What the copy run does with the progress window, in the order of a run.
// Any of these may throw; the run traps it and goes on.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void show() = 0;  // modeless
    virtual void setText(const QString& text) = 0;  // the label's text
    virtual void repaint() = 0;  // at once, no other event handled
    virtual void setTag(const QString& tag) = 0;  // the label's tag
    virtual void setToolTip(const QString& tip) = 0;  // the label's tooltip
};
