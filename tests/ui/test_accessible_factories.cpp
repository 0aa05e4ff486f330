// The accessibility factories of the window's widgets in every QApplication of a process: one
// that ends takes its factories with it, and the next gets them again.
#include "ui/progress_label.h"
#include "ui/read_only_box_accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

class TestAccessibleFactories : public QObject {
    Q_OBJECT

private slots:
    // The progress window's label can be pressed by assistive technology.
    void labelPressable()
    {
        ProgressLabel label;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&label);
        QVERIFY(iface);
        QAccessibleActionInterface* actions = iface->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }

    // A read-only box offers assistive technology no way to change its text.
    void readOnlyBoxNotEditable()
    {
        keepReadOnlyBoxesReadOnly();
        QLineEdit box;
        box.setReadOnly(true);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&box);
        QVERIFY(iface);
        QVERIFY(!iface->editableTextInterface());
    }
};

// The same tests in a first QApplication and in a second one after it.
int main(int argc, char** argv)
{
    int failed = 0;
    for (int round = 0; round < 2; ++round) {
        QApplication app(argc, argv);
        TestAccessibleFactories test;
        failed += QTest::qExec(&test, argc, argv);
    }
    return failed;
}

#include "test_accessible_factories.moc"
