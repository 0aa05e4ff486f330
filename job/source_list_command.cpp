/*
 * Collects the paths in a local list and touches bat1 only once the search has ended without an
 * exception, so a failure halfway drops the names found until then. Messages wait until the inner
 * block has closed, which ends the busy pointer before a box opens.
 */
#include "job/source_list_command.h"

#include "job/failure_message.h"
#include "job/job_texts.h"
#include "job/list_extent.h"
#include "job/plan_list.h"
#include "platform/busy_pointer_guard.h"
#include "platform/file_system.h"
#include "platform/message_boxes.h"
#include "platform/paths.h"

#include <QStringList>

namespace {
const QString kAllFiles = QStringLiteral("*.*");
}  // namespace

SourceListCommand::SourceListCommand(PlanList& bat1, FileSystem& fs, MessageBoxes& messages,
                                     BusyPointer& pointer)
    : m_bat1(bat1), m_fs(fs), m_messages(messages), m_pointer(pointer)
{}

bool SourceListCommand::run(const QString& folder, const ListMetrics& metrics,
                            const std::function<void()>& listed)
{
    QStringList rows;
    bool full = false;
    bool failed = false;
    QString reason;
    {
        BusyPointerGuard busy(m_pointer);
        // Rows already in bat1 use up the limit: with 32760 there, 7 more fit.
        const int room = MaxRows - m_bat1.count();
        try {
            auto search = m_fs.search(joinPath(folder, kAllFiles), FileAttr::Normal);
            while (auto name = search->next()) {
                // Tested after a further name was fetched, so a folder that fills the room exactly
                // gives no warning.
                if (rows.size() >= room) {
                    full = true;
                    break;
                }
                rows.append(joinPath(folder, *name));
            }
        } catch (const std::exception& e) {
            failed = true;
            reason = failureReason(e);
        }
        if (!failed) {
            for (const QString& row : std::as_const(rows))
                m_bat1.append(row);
            applyListExtent(m_bat1, metrics);
            // Runs outside the try: an exception from here goes to the caller, with the rows
            // already appended.
            listed();
        }
    }
    if (failed)
        showFailure(m_messages, folder, reason);
    else if (full)
        m_messages.show(JobText::ListFull, MessageIcon::Warning);
    return !failed;
}
