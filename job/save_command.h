#pragma once

#include <QString>

class Cdlg;
class FileSystem;
class MessageBoxes;
class PlanList;

// The Save command: asks for a file name with the save dialog of the window's shared
// wrapper and writes the plan there as a mapping list file. A cancelled dialog writes
// nothing; a failing dialog or write is shown with its reason. The window does not change.
class SaveCommand {
public:
    static inline const QString Filter = QStringLiteral("Текстовые файлы|*.txt|Все файлы|*.*");

    enum class Outcome { Written, Cancelled, Failed };

    SaveCommand(Cdlg& dialogs, const PlanList& bat1, const PlanList& bat2, FileSystem& fs,
                MessageBoxes& messages);

    Outcome run();

private:
    Cdlg& m_dialogs;
    const PlanList& m_bat1;
    const PlanList& m_bat2;
    FileSystem& m_fs;
    MessageBoxes& m_messages;
};
