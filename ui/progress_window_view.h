#pragma once

#include "job/progress_view.h"

#include <QPointer>

class QWidget;
class pr;

// The copy run's view of the progress window pr. show loads pr when it is not loaded; should
// the window be gone meanwhile, the other operations do nothing. Start makes one for each
// run; the window it loads stays after the run until its closing click unloads it.
class ProgressWindowView : public ProgressView {
public:
    // `main` is the window pr shows again when it closes.
    explicit ProgressWindowView(QWidget& main);

    // The progress window while it is loaded, else null.
    [[nodiscard]] pr* window() const;

    void show() override;
    void setText(const QString& text) override;
    // At once, before anything else happens; the label is all that changes.
    void repaint() override;
    void setTag(const QString& tag) override;
    void setToolTip(const QString& tip) override;

private:
    QWidget& m_main;
    QPointer<pr> m_window;
};
