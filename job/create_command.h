#pragma once

#include "job/plan_generator.h"

#include <QString>

class FileSystem;
class MessageBoxes;

// The Create command: checks the inputs, prepares the destination folder and builds
// the plan. Every failure is trapped here; only number 58 is shown.
class CreateCommand {
public:
    // What the window applies when a plan was built: Save and Start on, Create off,
    // and the two tooltips.
    struct Outcome {
        bool planBuilt = false;
        QString bat1ToolTip;
        QString bat2ToolTip;
    };

    CreateCommand(const PlanWindow& window, FileSystem& fs, MessageBoxes& messages,
                  const PlanGenerator::Services& services);

    Outcome run();

private:
    void refuse(const QString& text);

    const PlanWindow& m_window;
    FileSystem& m_fs;
    MessageBoxes& m_messages;
    PlanGenerator m_generator;
};
