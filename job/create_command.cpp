/*
 * Empties the destination list, checks the folder and extension texts, and has the generator fill
 * the list again. The outcome starts as not built and is marked built only after generation
 * returns, so a refusal or a trapped exception before that reaches the caller as planBuilt false.
 */
#include "job/create_command.h"

#include "job/folder_rules.h"
#include "job/job_texts.h"
#include "job/plan_list.h"
#include "platform/message_boxes.h"
#include "platform/sys_error.h"

CreateCommand::CreateCommand(const PlanWindow& window, FileSystem& fs, MessageBoxes& messages,
                             const PlanGenerator::Services& services)
    : m_window(window), m_fs(fs), m_messages(messages), m_generator(window, services)
{}

void CreateCommand::refuse(const QString& text)
{
    m_messages.show(text, MessageIcon::Critical, JobText::RefusalTitle);
}

CreateCommand::Outcome CreateCommand::run()
{
    Outcome outcome;
    try {
        // Cleared ahead of the checks, because generation only appends; a refused run therefore
        // also leaves bat2 empty.
        m_window.bat2.clear();
        const QString folIs = m_window.folIs();
        const QString folCon = m_window.folCon();
        if (folCon.isEmpty() || folIs.isEmpty() || folCon == JobText::DestinationPlaceholder ||
            folIs == JobText::SourcePlaceholder) {
            refuse(JobText::NoFolder);
            return outcome;
        }
        if (folIs == folCon) {
            refuse(JobText::SameFolders);
            return outcome;
        }
        if (m_window.text1().isEmpty()) {
            refuse(JobText::NoExtension);
            return outcome;
        }
        // Comes after every check, so a refusal creates nothing on disk.
        if (!FolderExists(m_fs, folCon))
            CreateFolderByRule(m_fs, folCon);
        m_generator.Funct();
        // When Funct throws, this is skipped: the rows appended so far stay in bat2 while
        // planBuilt stays false.
        outcome.planBuilt = true;
        outcome.bat1ToolTip = JobText::RowCountPrefix + QString::number(m_window.bat1.count());
        outcome.bat2ToolTip = JobText::RowCountPrefix + QString::number(m_window.bat2.count());
    } catch (const SysError& e) {
        if (e.number() == ErrorNumber::FileAlreadyExists)
            m_messages.show(JobText::FileAlreadyExists, MessageIcon::None);
    } catch (const std::exception&) {
        // Any other failure ends the command without a message.
    }
    return outcome;
}
