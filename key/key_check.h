#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

class KeyFile;

// Why one row of a key is not exact.
struct CheckFault {
    enum class Kind {
        Missing,  // no copy at its path
        NotRegular,  // a link, FIFO, folder or device at its path (never opened)
        Different,  // other bytes than its source
        HoldsOther,  // the bytes of another row's source (`other`)
        SourceGone,  // the source is not there any more
        SourceNotRegular,  // the source is not a regular file
        SourceUnreadable,  // the source cannot be opened or read (`error`)
        CopyUnreadable,  // the copy cannot be opened or read (`error`)
    };
    int row = 0;
    Kind kind = Kind::Different;
    int other = -1;
    int error = 0;  // errno
    unsigned fileType = 0;  // st_mode of what is there, for NotRegular and SourceNotRegular
};

// An entry of the copies' folder that gives the key away to whoever gets the folder.
struct KeyLeak {
    QByteArray name;  // in the copies' folder
    bool itself = false;  // the key's own file (by device and inode); else a file of its bytes
};

struct CheckReport {
    int exact = 0;
    QList<CheckFault> faults;  // in the key's order
    QList<KeyLeak> leaks;  // sorted by name; any of them fails the check
    QList<QByteArray> unnamed;  // other entries of the copies' folder that no row names, sorted
};

// Compares every copy of a key with its source, byte for byte, several pairs at once, and looks
// for the key among the copies. Read only: nothing is created, changed or removed; a link in
// the copies' folder is never followed and a FIFO or device there is never opened.
namespace KeyCheck {
// `progress` (optional) is called now and then on the calling thread with the rows done and
// the bytes read so far. `threads` 0: as many as the machine has cores, at most 8.
CheckReport run(const KeyFile& key, const std::function<void(int, qint64)>& progress = {},
                int threads = 0);
// Opens the copy `name` of the folder `folder` (a descriptor) for reading as run() does: never
// through a link, never a FIFO or device. The open descriptor in `fd`, else the fault (of `row`).
[[nodiscard]] std::optional<CheckFault> openCopy(int folder, const QByteArray& name, int row,
                                                 int& fd);
}  // namespace KeyCheck
