#include "job/copy_pipeline.h"

#include "platform/file_system.h"
#include "platform/paths.h"

#include <QHash>

#include <algorithm>
#include <system_error>

namespace {

constexpr int kMaxThreads = 4;
// The caller wakes threads that wait for room only every few rows it takes.
constexpr int kWakeEvery = 8;

// The key of a name as a file system that ignores case, or composes characters, may see
// it: names with the same key may be the same entry. A name in plain lower-case ASCII is its
// own key; any other gets a folded copy, kept in `store`.
QStringView nameKey(QStringView name, std::vector<QString>& store)
{
    bool ascii = true;
    bool plain = true;
    for (const QChar c : name) {
        if (c.unicode() >= 0x80)
            ascii = plain = false;
        else if (c >= u'A' && c <= u'Z')
            plain = false;
    }
    if (plain)
        return name;
    store.push_back(ascii
                        ? name.toString().toLower()
                        : name.toString().normalized(QString::NormalizationForm_KD).toCaseFolded());
    return store.back();  // its characters stay where they are when the store grows
}

// The last rows that made and touched each name, in one open table: no allocation per name.
class LastRows {
public:
    struct Last {
        int made = -1;  // the last row that makes the name
        int touched = -1;  // the last row that makes or reads it
    };

    explicit LastRows(size_t names)
    {
        size_t size = 16;
        while (size < names + names / 2)
            size *= 2;
        m_slots.resize(size);
    }

    // The entry of `key`, made when it is new. Stays where it is: the table never grows.
    Last& of(QStringView key)
    {
        const size_t mask = m_slots.size() - 1;
        const size_t hash = qHash(key);
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = m_slots[at];
            if (!slot.used) {
                slot.used = true;
                slot.hash = hash;
                slot.key = key;
                return slot.last;
            }
            if (slot.hash == hash && slot.key == key)
                return slot.last;
        }
    }

private:
    struct Slot {
        bool used = false;
        size_t hash = 0;
        QStringView key;
        Last last;
    };
    std::vector<Slot> m_slots;
};

QStringView fileName(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(kPathSeparator), path.lastIndexOf(u'/'));
    return QStringView(path).mid(cut + 1);
}

}  // namespace

int CopyPipeline::threadsForMachine()
{
    // The calling thread has its own work (the progress window). Copies into one folder
    // queue for its lock when they link their names: past four threads (measured on ext4)
    // they only wait longer.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 2, kMaxThreads);
}

std::vector<int> CopyPipeline::waitsFor(const std::vector<Row>& rows)
{
    std::vector<int> after(rows.size(), -1);
    LastRows last(2 * rows.size());
    std::vector<QString> folded;
    int inTurn = -1;  // the last row copied in turn: every later row waits for it
    for (size_t j = 0; j < rows.size(); ++j) {
        if (!rows[j].copy)
            continue;
        const int row = static_cast<int>(j);
        const QStringView made = nameKey(rows[j].name, folded);
        const QStringView read = nameKey(fileName(rows[j].existing), folded);
        // Making a name waits for every earlier row that made or read it; reading a name
        // waits for every earlier row that made it. Two rows reading one name never wait.
        LastRows::Last& ofMade = last.of(made);
        LastRows::Last& ofRead = last.of(read);
        after[j] = std::max({ofMade.touched, ofRead.made, inTurn});
        if (rows[j].inTurn) {
            after[j] = row - 1;
            inTurn = row;
        }
        ofMade.made = ofMade.touched = ofRead.touched = row;
    }
    return after;
}

CopyPipeline::CopyPipeline(DestinationFolder& destination, std::vector<Row> rows, int threads,
                           int window)
    : m_destination(destination),
      m_rows(std::move(rows)),
      m_after(waitsFor(m_rows)),
      m_window(std::max(window, kWakeEvery)),
      m_done(m_rows.size(), 0),
      m_ok(m_rows.size(), 0)
{
    threads = std::min<int>(threads, static_cast<int>(m_rows.size()));
    m_threads.reserve(static_cast<size_t>(std::max(threads, 0)));
    for (int t = 0; t < threads; ++t) {
        try {
            m_threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;  // fewer threads, or none: copied() then copies itself
        }
    }
}

CopyPipeline::~CopyPipeline()
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_space.notify_all();
    m_prefixGrew.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void CopyPipeline::work()
{
    const int n = static_cast<int>(m_rows.size());
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        while (!m_stop && m_next < n && m_next >= m_taken + m_window) {
            ++m_spaceWaiters;
            m_space.wait(lock);
            --m_spaceWaiters;
        }
        if (m_stop || m_next >= n)
            return;
        const int i = m_next++;
        const Row& row = m_rows[static_cast<size_t>(i)];
        bool ok = false;
        if (row.copy) {
            while (!m_stop && m_after[static_cast<size_t>(i)] >= m_prefix) {
                ++m_prefixWaiters;
                m_prefixGrew.wait(lock);
                --m_prefixWaiters;
            }
            if (m_stop)
                return;
            lock.unlock();
            ok = m_destination.copyInto(row.existing, row.name);
            lock.lock();
        }
        finish(i, ok);
    }
}

void CopyPipeline::finish(int i, bool ok)
{
    const int n = static_cast<int>(m_rows.size());
    m_done[static_cast<size_t>(i)] = 1;
    m_ok[static_cast<size_t>(i)] = ok ? 1 : 0;
    const int before = m_prefix;
    while (m_prefix < n && (m_done[static_cast<size_t>(m_prefix)] != 0))
        ++m_prefix;
    if (m_prefix != before && m_prefixWaiters > 0)
        m_prefixGrew.notify_all();
    if (i == m_wanted)
        m_ready.notify_one();
}

bool CopyPipeline::copied(int i, const std::function<void()>& whileWaiting)
{
    const Row& row = m_rows.at(static_cast<size_t>(i));
    if (m_threads.empty())
        return row.copy && m_destination.copyInto(row.existing, row.name);

    std::unique_lock<std::mutex> lock(m_lock);
    if ((m_done[static_cast<size_t>(i)] == 0) && m_spaceWaiters > 0)
        m_space.notify_all();  // never wait for a row while threads wait for room
    while (m_done[static_cast<size_t>(i)] == 0) {
        m_wanted = i;
        if (!whileWaiting) {
            m_ready.wait(lock);
        } else if (m_ready.wait_for(lock, WaitSlice) == std::cv_status::timeout &&
                   (m_done[static_cast<size_t>(i)] == 0)) {
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
    }
    m_wanted = -1;
    m_taken = i + 1;
    if (m_spaceWaiters > 0 &&
        (m_taken % kWakeEvery == 0 || m_taken == static_cast<int>(m_rows.size())))
        m_space.notify_all();
    return m_ok[static_cast<size_t>(i)] != 0;
}
