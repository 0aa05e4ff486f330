/*
 * Gets a path from the dialog and passes it with both lists to MappingListFile. The two stages are
 * trapped separately, so a dialog failure is shown without a path and a write failure with the
 * path it concerns.
 */
#include "job/save_command.h"

#include "dialogs/cdlg.h"
#include "job/failure_message.h"
#include "job/mapping_list_file.h"

SaveCommand::SaveCommand(Cdlg& dialogs, const PlanList& bat1, const PlanList& bat2, FileSystem& fs,
                         MessageBoxes& messages)
    : m_dialogs(dialogs), m_bat1(bat1), m_bat2(bat2), m_fs(fs), m_messages(messages)
{}

SaveCommand::Outcome SaveCommand::run()
{
    QString path;
    try {
        // The wrapper is shared with the window, so its settings are made anew before each
        // ShowSave.
        m_dialogs.setCancelError(true);
        m_dialogs.setFilter(Filter);
        m_dialogs.ShowSave();
        path = m_dialogs.FileName();
    } catch (const std::exception& e) {
        showFailure(m_messages, {}, failureReason(e));
        return Outcome::Failed;
    }
    // The whole text only: a file chosen under that name has its full path here.
    if (path == Cdlg::SaveCancelMarker)
        return Outcome::Cancelled;
    try {
        MappingListFile::write(m_fs, path, m_bat1, m_bat2);
    } catch (const std::exception& e) {
        showFailure(m_messages, path, failureReason(e));
        return Outcome::Failed;
    }
    return Outcome::Written;
}
