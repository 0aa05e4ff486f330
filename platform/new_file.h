#pragma once

#include "platform/hidden_files.h"

#include <QByteArray>
#include <QByteArrayView>

#include <sys/stat.h>
#include <sys/types.h>

// A new file made in a folder for a name there, which is finally either kept under that name
// or discarded: until keep() has named it, nothing of it is seen under the name, and a failure
// at any step, or the object going, leaves nothing behind but what a kill leaves.
//
// It is made anonymous (O_TMPFILE, named by a link that refuses a taken name, so a kill
// leaves nothing at all) or under a hidden name of the program's (HiddenFiles, which a kill
// leaves for the folder's next sweep). With Flush::Now the file's data is on disk before it
// gets the name and the name is on disk after; with Flush::Later the caller flushes the whole
// file system afterwards (a copy run's one flush).
//
// Every call answers true, or false with errno set; interrupted calls are made again.
class NewFile {
public:
    enum class Kind { Anonymous, Hidden };
    enum class Flush { Now, Later };
    // How keep() names the file: never replacing what is there (EEXIST where the name is
    // taken; EOPNOTSUPP where the file system cannot refuse a taken name), the same but with
    // a plain rename where it cannot, or over whatever is there (a hidden file only).
    enum class Naming { NoReplace, NoReplaceElsePlain, Replace };

    // `use` names what a hidden file is for (HiddenFiles::kPartUse, kSaveUse).
    NewFile(int folder, QByteArrayView use, Flush flush) noexcept
        : m_folder(folder), m_use(use), m_flush(flush)
    {}
    ~NewFile() { discard(); }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Makes the file with `mode` (less the umask), open for writing. An anonymous file the
    // file system cannot make fails with an errno that FsLimits::noAnonymousFiles knows.
    bool create(Kind kind, mode_t mode) noexcept;

    [[nodiscard]] int fd() const noexcept { return m_fd; }
    [[nodiscard]] Kind kind() const noexcept { return m_kind; }

    // The whole of `bytes` at offset 0.
    bool write(QByteArrayView bytes) noexcept;

    // Flushes the file (Flush::Now), names it `to` in its folder the way `naming` says,
    // by the first of `ways` the file system has (those it lacks are cleared), closes it and
    // flushes the folder (Flush::Now). On failure the file is discarded and nothing is
    // named.
    bool keep(const char* to, Naming naming, HiddenFiles::NamingWays& ways) noexcept;
    bool keep(const char* to, Naming naming) noexcept;

    // Removes the file if it was not kept; errno stays as it was.
    void discard() noexcept;

private:
    bool flushFile() noexcept;
    bool name(const char* to, Naming naming, HiddenFiles::NamingWays& ways) noexcept;

    const int m_folder;
    const QByteArrayView m_use;
    const Flush m_flush;
    Kind m_kind = Kind::Hidden;
    int m_fd = -1;
    QByteArray m_hidden;  // a hidden file's name until it is kept
};

// Flushes the folder open at `folder` (O_PATH will do), so that names given in it are on disk;
// a folder that cannot be flushed loses nothing of what is already there.
void flushFolder(int folder) noexcept;
