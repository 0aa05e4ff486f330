#include "ui/label_press_accessible.h"

#include "ui/progress_label.h"
#include "ui/progress_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QEvent>
#include <QRegularExpression>
#include <QTimer>

namespace {

const QString kWindowName = QStringLiteral("Копирование файлов");
// The label's text as assistive technology last heard it.
const char* const kAnnouncedProperty = "announcedText";
constexpr int kAnnouncePeriodMs = 100;

// A label's text as one line: its line break read as one space.
QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    return text;
}

// The rows done and the rows of the run, the first two numbers of the text; none before.
struct Progress {
    int done = 0;
    int count = 0;
};
Progress progressOf(const QString& text)
{
    static const QRegularExpression numbers(QStringLiteral("^\\D*(\\d+)\\D+(\\d+)"));
    const QRegularExpressionMatch found = numbers.match(text);
    if (!found.hasMatch())
        return {};
    return {found.captured(1).toInt(), found.captured(2).toInt()};
}

// A progress indicator, read only, that can also be pressed. Its name is the text as last
// announced once the window is described, the label's text on one line otherwise.
class ProgressLabelAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressLabelAccessible(ProgressLabel* label)
        : QAccessibleWidget(label, QAccessible::ProgressBar)
    {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Value)
            return shown();
        return QAccessibleWidget::text(t);
    }

    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }

    // QAccessibleValueInterface
    [[nodiscard]] QVariant currentValue() const override { return progressOf(shown()).done; }
    void setCurrentValue(const QVariant& /*value*/) override {}
    [[nodiscard]] QVariant maximumValue() const override { return progressOf(shown()).count; }
    [[nodiscard]] QVariant minimumValue() const override { return 0; }
    [[nodiscard]] QVariant minimumStepSize() const override { return 0; }

    [[nodiscard]] QStringList actionNames() const override
    {
        return QStringList {pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            label()->press();
        else
            QAccessibleWidget::doAction(action);
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction())
            return {QStringLiteral("Return"), QStringLiteral("Space"), QStringLiteral("Escape")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    [[nodiscard]] ProgressLabel* label() const { return static_cast<ProgressLabel*>(widget()); }
    [[nodiscard]] QString shown() const
    {
        const QVariant announced = widget()->property(kAnnouncedProperty);
        return announced.isValid() ? announced.toString() : oneLine(label()->text());
    }
};

// The progress window, a window without a caption; the focus it takes is its label's, so the
// label alone reports it.
class ProgressWindowAccessible : public QAccessibleWidget {
public:
    explicit ProgressWindowAccessible(QWidget* window)
        : QAccessibleWidget(window, QAccessible::Window)
    {}

    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (widget()->focusProxy())
            s.focused = false;
        return s;
    }
};

QAccessibleInterface* labelFactory(const QString& className, QObject* object)
{
    auto* label = qobject_cast<ProgressLabel*>(object);
    if (label && className == QLatin1String("ProgressLabel"))
        return new ProgressLabelAccessible(label);
    auto* window = qobject_cast<pr*>(object);
    if (window && className == QLatin1String("pr"))
        return new ProgressWindowAccessible(window);
    return nullptr;
}

// Announces the label's text, at most once a period and the last one always. The label's
// accessible name is kept to that text too: while it is not empty the toolkit announces no
// text of its own.
// The label is repainted after every new text, so a paint is where a change is seen.
class ProgressAnnouncer : public QObject {
public:
    explicit ProgressAnnouncer(QLabel& label) : QObject(&label), m_label(label)
    {
        const QString text = oneLine(m_label.text());
        m_label.setAccessibleName(text);
        m_label.setProperty(kAnnouncedProperty, text);
        m_pending.setSingleShot(true);
        connect(&m_pending, &QTimer::timeout, this, &ProgressAnnouncer::check);
        m_label.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_label && event->type() == QEvent::Paint)
            check();
        return false;
    }

private:
    void check()
    {
        const QString text = oneLine(m_label.text());
        const QString before = m_label.property(kAnnouncedProperty).toString();
        if (text == before)
            return;
        const qint64 since = m_last.isValid() ? m_last.elapsed() : kAnnouncePeriodMs;
        if (since < kAnnouncePeriodMs) {
            if (!m_pending.isActive())
                m_pending.start(static_cast<int>(kAnnouncePeriodMs - since));
            return;
        }
        m_pending.stop();
        m_last.start();
        m_label.setAccessibleName(text);
        m_label.setProperty(kAnnouncedProperty, text);
        QAccessibleEvent renamed(&m_label, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
        const int done = progressOf(text).done;
        if (done != progressOf(before).done) {
            QAccessibleValueChangeEvent changed(&m_label, done);
            QAccessible::updateAccessibility(&changed);
        }
    }

    QLabel& m_label;
    QElapsedTimer m_last;
    QTimer m_pending;
};

}  // namespace

void offerLabelPressAction()
{
    QAccessible::installFactory(labelFactory);
}

void describeProgressWindow(QWidget& window, QLabel& label)
{
    window.setAccessibleName(kWindowName);
    // The focus the window takes is the label's, so that the object with the focus is the one
    // with the text and the press action; keys it leaves go on to the window.
    window.setFocusProxy(&label);
    new ProgressAnnouncer(label);
}
