#include "ui/start_command.h"

#include "job/copy_run.h"
#include "job/progress_view.h"
#include "ui/progress_window.h"

#include <QLabel>

namespace {

// The run's view of pr. The window is loaded by show; should it be gone meanwhile, the
// other operations do nothing.
class ProgressWindowView : public ProgressView {
public:
    ProgressWindowView(QPointer<pr>& window, QWidget& main) : m_window(window), m_main(main) {}

    void show() override
    {
        if (!m_window)
            m_window = new pr(&m_main);
        m_window->showModeless();
    }
    void setText(const QString& text) override
    {
        if (m_window)
            m_window->Label1()->setText(text);
    }
    // At once, before anything else happens; the label is all that changes.
    void repaint() override
    {
        if (m_window)
            m_window->repaint(m_window->Label1()->geometry());
    }
    void setTag(const QString& tag) override
    {
        if (m_window)
            m_window->setTag(tag);
    }
    void setToolTip(const QString& tip) override
    {
        if (m_window)
            m_window->Label1()->setToolTip(tip);
    }

private:
    QPointer<pr>& m_window;
    QWidget& m_main;
};

}  // namespace

StartCommand::StartCommand(QWidget& main, const PlanWindow& window, FileSystem& fs,
                           MessageBoxes& messages)
    : m_main(main), m_window(window), m_fs(fs), m_messages(messages)
{}

StartCommand::~StartCommand() = default;

pr* StartCommand::progressWindow() const
{
    return m_pr;
}

int StartCommand::run()
{
    ProgressWindowView view(m_pr, m_main);
    CopyRun copyRun(m_window, m_fs, m_messages);
    return copyRun.run(view, [this] { m_main.hide(); });
}
