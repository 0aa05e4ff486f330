#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

// Acts on the modal windows of the real dialogs as they come up, one step per window, in
// order. A step returns false while the window on top is not the one it waits for. When the
// steps are not done within a few seconds, whatever is open is rejected or closed, so a test
// never hangs.
class ModalScript : public QObject {
public:
    using Step = std::function<bool(QWidget*)>;

    explicit ModalScript(QList<Step> steps) : m_steps(std::move(steps))
    {
        m_clock.start();
        connect(&m_timer, &QTimer::timeout, this, &ModalScript::tick);
        m_timer.start(10);
    }

    bool finished() const { return m_steps.isEmpty(); }
    bool timedOut() const { return m_timedOut; }
    // Class names of the modal windows seen, in order, each once.
    QStringList seen;

private:
    void tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != m_lastSeen) {
            m_lastSeen = modal;
            seen << QString::fromLatin1(modal->metaObject()->className());
        }
        if (!finished() && m_clock.elapsed() > 8000) {
            m_timedOut = true;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else if (modal)
                modal->close();
            return;
        }
        if (modal && !m_steps.isEmpty() && m_steps.first()(modal))
            m_steps.removeFirst();
    }

    QList<Step> m_steps;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QWidget* m_lastSeen = nullptr;
    bool m_timedOut = false;
};

// A step for a dialog of type T on top: inspect or change it, then accept or reject it.
template <typename T>
ModalScript::Step onDialog(std::function<void(T*)> act, bool accept)
{
    return [act, accept](QWidget* w) {
        auto* dialog = qobject_cast<T*>(w);
        if (!dialog)
            return false;
        if (act)
            act(dialog);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
        return true;
    };
}

// A step for the modal window with the object name `name`, once it is on screen: `act`
// answers it.
inline ModalScript::Step onNamed(const QString& name, std::function<void(QWidget*)> act)
{
    return [name, act](QWidget* w) {
        if (w->objectName() != name || !w->isVisible())
            return false;
        act(w);
        return true;
    };
}

// A script of one step: the modal window named `name`, answered by `act`.
class Answer : public ModalScript {
public:
    Answer(const QString& name, std::function<void(QWidget*)> act)
        : ModalScript({onNamed(name, std::move(act))})
    {}
    bool answered() const { return finished(); }
};

// Presses the Help button ("help") of a dialog on top and closes the help box it opens; the
// box's text, or none when the dialog has no such button or the box never came.
inline std::optional<QString> pressHelp(QWidget* dialog)
{
    auto* button = dialog->findChild<QAbstractButton*>(QStringLiteral("help"));
    if (!button)
        return std::nullopt;
    std::optional<QString> text;
    ModalScript inner({[&text](QWidget* top) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (!box || box->objectName() != u"helpText")
            return false;
        text = box->text();
        box->accept();
        return true;
    }});
    button->click();
    return text;
}
