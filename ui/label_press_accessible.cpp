/*
 * Adds a press action to what assistive tools see of a ProgressLabel. The installed factory makes
 * the interface for that class alone; the interface sends a press to the label's own press() and
 * leaves other actions to QAccessibleWidget.
 */
#include "ui/label_press_accessible.h"

#include "ui/progress_label.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// A static text, as the toolkit presents a label, that can also be pressed.
class PressableLabelAccessible : public QAccessibleWidget {
public:
    explicit PressableLabelAccessible(ProgressLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {}

    QString text(QAccessible::Text t) const override
    {
        // A name set on the widget wins. Without one the label's text is read at each request, so
        // the name follows the text.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return label()->text();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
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
    QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction())
            return {QStringLiteral("Return"), QStringLiteral("Space"), QStringLiteral("Escape")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    ProgressLabel* label() const { return static_cast<ProgressLabel*>(widget()); }
};

QAccessibleInterface* labelFactory(const QString& className, QObject* object)
{
    auto* label = qobject_cast<ProgressLabel*>(object);
    // Qt asks with the object's own class name and then with those of its bases; null sends it on
    // to the next factory or name.
    if (label && className == QLatin1String("ProgressLabel"))
        return new PressableLabelAccessible(label);
    return nullptr;
}

}  // namespace

void offerLabelPressAction()
{
    QAccessible::installFactory(labelFactory);
}
