#pragma once

#include "job/progress_view.h"

#include <QStringList>

#include <functional>
#include <optional>

// Records what the run does with the progress window; one operation can be made to throw.
class RecordingProgress : public ProgressView {
public:
    void show() override { record(QStringLiteral("show")); }
    void setText(const QString& text) override
    {
        record(QStringLiteral("text"));
        texts.append(text);  // only texts that were set
    }
    void repaint() override { record(QStringLiteral("repaint")); }
    void setTag(const QString& tag) override { record(QStringLiteral("tag:") + tag); }
    void setToolTip(const QString& tip) override { record(QStringLiteral("tip:") + tip); }

    // ops receives every call, also the failing ones; `failing` names the one that throws.
    QStringList ops;
    QStringList texts;
    QString failing;
    std::function<void()> raise;

private:
    void record(const QString& op)
    {
        ops.append(op);
        if (raise && op.startsWith(failing) && !failing.isEmpty())
            raise();
    }
};
