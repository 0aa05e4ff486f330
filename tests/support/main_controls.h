/*
 * Looks up a main window's controls once, during construction, and keeps unowned pointers to them,
 * so the window must be fully built beforehand and outlive this object. A failed lookup aborts the
 * process, which spares tests any null checks.
 */
#pragma once

#include "ui/main_window.h"
#include "ui/plan_list_box.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The controls of a main window, found by their object names as a user's tools would.
struct MainControls {
    explicit MainControls(const Main& main) : m_main(main) {}

    template <typename T>
    T* find(const char* name) const
    {
        // Searches nested children too and matches type as well as name: a QLabel named "FolIs"
        // would not satisfy find<QLineEdit>("FolIs").
        T* control = m_main.findChild<T*>(QLatin1String(name));
        if (!control)
            qFatal("the main window has no control %s", name);
        return control;
    }

private:
    // Must stay declared above the pointers: members initialize in declaration order, and their
    // initializers call find(), which reads this reference.
    const Main& m_main;

public:
    QLineEdit* const FolIs = find<QLineEdit>("FolIs");
    QPushButton* const Command1 = find<QPushButton>("Command1");
    QLineEdit* const FolCon = find<QLineEdit>("FolCon");
    QPushButton* const Command2 = find<QPushButton>("Command2");
    QGroupBox* const Frame1 = find<QGroupBox>("Frame1");
    QPushButton* const Command3 = find<QPushButton>("Command3");
    QPushButton* const Command4 = find<QPushButton>("Command4");
    QPushButton* const Command6 = find<QPushButton>("Command6");
    PlanListBox* const Bat1 = find<PlanListBox>("Bat1");
    PlanListBox* const Bat2 = find<PlanListBox>("Bat2");
    QLabel* const Label1 = find<QLabel>("Label1");
    QLabel* const Label2 = find<QLabel>("Label2");
    QLineEdit* const Text1 = find<QLineEdit>("Text1");
    QFrame* const Line1 = find<QFrame>("Line1");
    QFrame* const Line2 = find<QFrame>("Line2");
};
