#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `act` on the modal dialog named `name` once it is the active one. When it does not
// come within a few seconds, answered() stays false and whatever is open is closed, so
// nothing blocks.
class Answer {
public:
    Answer(const QString& name, std::function<void(QWidget*)> act)
        : m_name(name), m_act(std::move(act))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    bool answered() const { return m_answered; }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == m_name && modal->isVisible()) {
            m_timer.stop();
            m_answered = true;
            m_act(modal);
            return;
        }
        if (++m_ticks > 500) {  // 5 s
            m_timer.stop();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else if (modal)
                modal->close();
        }
    }

    QString m_name;
    std::function<void(QWidget*)> m_act;
    QTimer m_timer;
    int m_ticks = 0;
    bool m_answered = false;
};
