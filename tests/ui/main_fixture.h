/*
 * Shows a new main window for each test and drives it by clicks on its own buttons. A pick queues
 * the folder answer and then clicks, so the handler finds the answer waiting; the outcome is read
 * back through rows and commands. The two constants are the states commands returns before and
 * after a plan is built.
 */
#pragma once

#include "fake_busy_pointer.h"
#include "fake_dialogs.h"
#include "fake_event_pump.h"
#include "fake_message_boxes.h"
#include "faulty_file_system.h"
#include "file_helpers.h"

#include "main_controls.h"
#include "platform/clock_random_source.h"
#include "ui/main_window.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// The real main window over the real file system, with fake dialogs, boxes and pointer.
struct MainFixture {
    MainFixture() : main({fs, messages, pointer, events, dialogs.system(), random})
    {
        main.show();
        if (!QTest::qWaitForWindowExposed(&main))
            qWarning("main window not exposed");
    }

    // Picks `folder` with the source "..." (the fake browser answers with it).
    void pickSource(const QString& folder)
    {
        dialogs.files.folderAnswers.append(FakeFileDialogSystem::FolderAnswer::chosen(folder));
        QTest::mouseClick(ui.Command1, Qt::LeftButton);
    }
    void pickDestination(const QString& folder)
    {
        dialogs.files.folderAnswers.append(FakeFileDialogSystem::FolderAnswer::chosen(folder));
        QTest::mouseClick(ui.Command2, Qt::LeftButton);
    }
    void create() { QTest::mouseClick(ui.Command6, Qt::LeftButton); }

    QStringList rows(const PlanListBox* list) const
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out.append(list->row(i));
        return out;
    }

    // Enabled states of Create, Save, Start.
    QList<bool> commands() const
    {
        return {ui.Command6->isEnabled(), ui.Command3->isEnabled(), ui.Command4->isEnabled()};
    }

    // Members are built from top to bottom and destroyed in reverse, so whatever main is given
    // exists before it and outlives it. ui is made from main and therefore comes last.
    FaultyFileSystem fs;
    FakeMessageBoxes messages;
    FakeBusyPointer pointer;
    FakeEventPump events;
    FakeDialogs dialogs;
    ClockRandomSource random;
    Main main;
    const MainControls ui {main};
};

inline const QList<bool> kCreateOnly {true, false, false};
inline const QList<bool> kPlanBuilt {false, true, true};
