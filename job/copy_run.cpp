#include "job/copy_run.h"

#include "job/folder_rules.h"
#include "job/job_texts.h"
#include "job/plan_list.h"
#include "job/progress_view.h"
#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "platform/message_boxes.h"
#include "platform/paths.h"
#include "platform/sys_error.h"

#include <exception>
#include <future>
#include <system_error>
#include <vector>

CopyRun::CopyRun(const PlanWindow& window, FileSystem& fs, MessageBoxes& messages,
                 EventPump* events)
    : m_window(window), m_fs(fs), m_messages(messages), m_events(events)
{}

QString CopyRun::progressText(int done, int count, int failures)
{
    return QStringLiteral("Выполнено ") + QString::number(done) + QStringLiteral(" из ") +
        QString::number(count) + QStringLiteral("\r\nОшибок - ") + QString::number(failures);
}

bool CopyRun::insideFolder(const QString& folder, const QString& target)
{
    if (!target.startsWith(folder) || target.size() <= folder.size() ||
        target.at(folder.size()) != kPathSeparator)
        return false;
    const QStringView name = QStringView(target).mid(folder.size() + 1);
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
        !name.contains(kPathSeparator);
}

template <typename F>
bool CopyRun::step(F&& f)
{
    try {
        f();
        return true;
    } catch (const SysError& e) {
        if (e.number() == ErrorNumber::FileAlreadyExists) {
            try {
                m_messages.show(JobText::FileAlreadyExists, MessageIcon::None);
            } catch (...) {
                // The box itself failed; the run goes on all the same.
            }
        }
    } catch (...) {
        // Any other failure: the step is skipped.
    }
    return false;
}

CopyPipeline::Row CopyRun::plannedRow(int i, DestinationFolder* destination) const
{
    // A source row without a destination row, or a destination that would leave the
    // folder, is a failed row and is never copied.
    CopyPipeline::Row row;
    if (i >= m_window.bat2.count())
        return row;
    const QString folder = m_window.folCon();
    const QString target = m_window.bat2.row(i);
    row.existing = m_window.bat1.row(i);
    if (!destination || !insideFolder(folder, target))
        return row;
    row.name = target.mid(folder.size() + 1);
    row.copy = true;
    return row;
}

void CopyRun::report(ProgressView& pr, int i, bool copied, int& failures)
{
    if (!copied)
        ++failures;
    step([&] { pr.setText(progressText(i + 1, m_window.bat1.count(), failures)); });
    step([&] { pr.repaint(); });
}

int CopyRun::copyInTurn(ProgressView& pr, int n, DestinationFolder* destination)
{
    int failures = 0;
    for (int i = 0; i < n; ++i) {
        bool copied = false;
        step([&] {  // the row's copy
            const CopyPipeline::Row row = plannedRow(i, destination);
            copied = row.copy && destination->copyInto(row.existing, row.name);
        });
        report(pr, i, copied, failures);
    }
    return failures;
}

int CopyRun::copyAhead(ProgressView& pr, int n, DestinationFolder& destination)
{
    // The rows are read here, on the thread that owns the lists; a row that cannot be read
    // fails its copy when its turn comes.
    std::vector<CopyPipeline::Row> rows(static_cast<size_t>(n));
    std::vector<std::exception_ptr> unread(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        try {
            rows[static_cast<size_t>(i)] = plannedRow(i, &destination);
        } catch (...) {
            unread[static_cast<size_t>(i)] = std::current_exception();
        }
    }
    const int threads = CopyPipeline::threadsForMachine();
    CopyPipeline pipeline(destination, std::move(rows), threads, 16 * threads);

    std::function<void()> whileWaiting;
    if (m_events)
        whileWaiting = [this] { m_events->processPending(); };
    int failures = 0;
    for (int i = 0; i < n; ++i) {
        bool copied = false;
        step([&] {  // the row's copy
            const bool done = pipeline.copied(i, whileWaiting);
            if (unread[static_cast<size_t>(i)])
                std::rethrow_exception(unread[static_cast<size_t>(i)]);
            copied = done;
        });
        report(pr, i, copied, failures);
    }
    return failures;
}

bool CopyRun::flush(DestinationFolder& destination)
{
    // A flush can take long (a slow stick): made on a thread of its own, while this one
    // handles the window's events as it does while waiting for a row.
    if (!m_events)
        return destination.flush();
    std::future<bool> flushed;
    try {
        flushed = std::async(std::launch::async, [&] { return destination.flush(); });
    } catch (const std::system_error&) {
        return destination.flush();  // no thread to be had: flushed here
    }
    while (flushed.wait_for(CopyPipeline::WaitSlice) != std::future_status::ready)
        m_events->processPending();
    return flushed.get();
}

int CopyRun::run(ProgressView& pr, const std::function<void()>& hideMain)
{
    bool exists = false;
    // The destination folder as the folder rule tests it; a failed test counts as missing, and
    // a missing folder is created.
    step([&] { exists = FolderExists(m_fs, m_window.folCon()); });
    if (!exists)
        step([&] { CreateFolderByRule(m_fs, m_window.folCon()); });
    // The progress window shows before the main window hides.
    step([&] { pr.show(); });
    step([&] { hideMain(); });

    // Every copy goes into the folder as it is now, whatever happens to its path later;
    // a folder that cannot be opened fails every row.
    std::unique_ptr<DestinationFolder> destination;
    try {
        destination = m_fs.openDestination(m_window.folCon());
    } catch (...) {}

    int failures = 0;
    int n = 0;
    // A row count that cannot be read ends the run before its first row.
    if (step([&] { n = m_window.bat1.count(); })) {
        // Even one row is copied on a thread of its own: the window stays alive meanwhile.
        if (destination && destination->copiesAhead() && n > 0)
            failures = copyAhead(pr, n, *destination);
        else
            failures = copyInTurn(pr, n, destination.get());
    }
    // The copies are on disk before the mark says that the run is over. A flush that lost a
    // write leaves no copy of the run known to be whole: every row counts as failed.
    if (destination && !flush(*destination) && failures < n) {
        failures = n;
        report(pr, n - 1, true, failures);
    }
    // The completion mark, then the hint on how to close the window.
    step([&] { pr.setTag(CompletionMark); });
    step([&] { pr.setToolTip(ClosingHint); });
    return failures;
}
