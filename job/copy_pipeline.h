#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class DestinationFolder;

// Copies the rows of a run, given in the order the run copies them, on a few worker threads,
// taken in that order and at most `window` rows (at least eight) ahead of the rows the caller has
// taken, while the caller takes the results strictly in that order. A row that could see another
// row's work (the same name in the folder, or a name in the folder that is the other's source
// file's name) is copied only once every row up to that one is done, and a row whose source
// may lead into the folder only once every row before it is done, with the rows after it
// waiting for it, so that each row finds the folder as copies made one after the other would
// leave it.
class CopyPipeline {
public:
    struct Row {
        QString existing;  // the source path
        QString name;  // the plain name inside the folder
        bool copy = false;  // false: nothing is copied, the row fails
        // The source may be an entry of the folder (a link into it, a path through one): the
        // row is copied in turn, after every row before it and before every row after it.
        bool inTurn = false;
    };

    // A few threads, from the machine's core count.
    static int threadsForMachine();

    // Starts up to `threads` threads; with none, copied() copies each row itself.
    CopyPipeline(DestinationFolder& destination, std::vector<Row> rows, int threads, int window);
    // Stops the threads: a copy under way is finished, no other is started.
    ~CopyPipeline();

    CopyPipeline(const CopyPipeline&) = delete;
    CopyPipeline& operator=(const CopyPipeline&) = delete;

    [[nodiscard]] int threads() const { return static_cast<int>(m_threads.size()); }

    // How often copied() calls its `whileWaiting` while a row is not done yet.
    static constexpr std::chrono::milliseconds WaitSlice {40};

    // Whether row i was copied, once it is done. Rows are asked for in order, each once.
    // While row i is not done, `whileWaiting`, if given, is called every WaitSlice or so.
    bool copied(int i, const std::function<void()>& whileWaiting = {});

    // For each row, the earlier row up to which every row must be done before it is copied,
    // or -1. Names are compared as a file system that ignores case and composition would.
    static std::vector<int> waitsFor(const std::vector<Row>& rows);

private:
    void work();
    void finish(int i, bool ok);  // with m_lock held

    DestinationFolder& m_destination;
    const std::vector<Row> m_rows;
    const std::vector<int> m_after;
    const int m_window;

    std::mutex m_lock;
    std::condition_variable m_ready;  // the row the caller waits for is done
    std::condition_variable m_space;  // the caller took rows: more may be started
    std::condition_variable m_prefixGrew;  // more leading rows are all done
    std::vector<char> m_done;
    std::vector<char> m_ok;
    int m_next = 0;  // the next row a thread takes
    int m_taken = 0;  // rows the caller has taken
    int m_prefix = 0;  // rows 0 .. m_prefix - 1 are all done
    int m_wanted = -1;  // the row the caller waits for, or -1
    int m_spaceWaiters = 0;
    int m_prefixWaiters = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};
