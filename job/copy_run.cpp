#include "job/copy_run.h"

#include "job/folder_rules.h"
#include "job/job_texts.h"
#include "job/plan_list.h"
#include "job/progress_view.h"
#include "platform/clock_random_source.h"
#include "platform/entropy.h"
#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "platform/message_boxes.h"
#include "platform/paths.h"
#include "platform/sys_error.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <future>
#include <numeric>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// 64-bit values from the system's entropy, read a batch at a time; should it have none to
// give, from a mixed counter that starts from what differs between processes.
class EntropyDraws {
public:
    std::uint64_t next()
    {
        if (m_system && m_used == m_batch.size()) {
            m_system = Entropy::fromSystem(m_batch, Entropy::Wait::UntilReady);
            m_used = 0;
            if (!m_system)
                m_state = startingEntropy();
        }
        if (m_system)
            return m_batch[m_used++];
        m_state += Entropy::kStep;
        return Entropy::mix(m_state);
    }

    // Uniform in [0, bound), bound > 0: values below 2^64 mod bound are drawn again, so
    // every remainder is equally likely.
    std::uint64_t below(std::uint64_t bound)
    {
        const std::uint64_t uneven = (0 - bound) % bound;
        std::uint64_t value = next();
        while (value < uneven)
            value = next();
        return value % bound;
    }

private:
    bool m_system = true;
    std::array<std::uint64_t, 32> m_batch {};  // one read's values, 256 bytes
    size_t m_used = m_batch.size();
    std::uint64_t m_state = 0;
};

}  // namespace

CopyRun::CopyRun(const PlanWindow& window, FileSystem& fs, MessageBoxes& messages,
                 EventPump* events, CopyOrder order)
    : m_window(window), m_fs(fs), m_messages(messages), m_events(events), m_order(std::move(order))
{}

std::vector<int> CopyRun::randomOrder(int n)
{
    std::vector<int> order(static_cast<size_t>(std::max(n, 0)));
    std::iota(order.begin(), order.end(), 0);
    EntropyDraws draws;
    for (size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[draws.below(i)]);
    return order;
}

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
    row.inTurn = destination->leadsInto(row.existing);
    return row;
}

void CopyRun::report(ProgressView& pr, int taken, bool copied, int& failures)
{
    if (!copied)
        ++failures;
    step([&] { pr.setText(progressText(taken + 1, m_window.bat1.count(), failures)); });
    step([&] { pr.repaint(); });
}

int CopyRun::copyInTurn(ProgressView& pr, const std::vector<int>& order,
                        DestinationFolder* destination)
{
    int failures = 0;
    const int n = static_cast<int>(order.size());
    for (int k = 0; k < n; ++k) {
        bool copied = false;
        step([&] {  // the row's copy
            const CopyPipeline::Row row = plannedRow(order[static_cast<size_t>(k)], destination);
            copied = row.copy && destination->copyInto(row.existing, row.name);
        });
        report(pr, k, copied, failures);
    }
    return failures;
}

int CopyRun::copyAhead(ProgressView& pr, const std::vector<int>& order,
                       DestinationFolder& destination)
{
    // The rows are read here, on the thread that owns the lists, and handed to the pipeline in
    // the order of the copies; a row that cannot be read fails its copy when its turn comes.
    const int n = static_cast<int>(order.size());
    std::vector<CopyPipeline::Row> rows(static_cast<size_t>(n));
    std::vector<std::exception_ptr> unread(static_cast<size_t>(n));
    for (size_t k = 0; k < order.size(); ++k) {
        try {
            rows[k] = plannedRow(order[k], &destination);
        } catch (...) {
            unread[k] = std::current_exception();
        }
    }
    const int threads = CopyPipeline::threadsForMachine();
    CopyPipeline pipeline(destination, std::move(rows), threads, 16 * threads);

    std::function<void()> whileWaiting;
    if (m_events)
        whileWaiting = [this] { m_events->processPending(); };
    int failures = 0;
    for (int k = 0; k < n; ++k) {
        bool copied = false;
        step([&] {  // the row's copy
            const bool done = pipeline.copied(k, whileWaiting);
            if (unread[static_cast<size_t>(k)])
                std::rethrow_exception(unread[static_cast<size_t>(k)]);
            copied = done;
        });
        report(pr, k, copied, failures);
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
        const std::vector<int> order = m_order(n);
        // Even one row is copied on a thread of its own: the window stays alive meanwhile.
        if (destination && destination->copiesAhead() && n > 0)
            failures = copyAhead(pr, order, *destination);
        else
            failures = copyInTurn(pr, order, destination.get());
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
