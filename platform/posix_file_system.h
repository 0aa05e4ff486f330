#pragma once

#include "platform/file_system.h"
#include "platform/posix_destination_folder.h"

#include <QByteArray>
#include <QSet>

#include <memory>
#include <mutex>

// The file system of this machine, through POSIX calls.
class PosixFileSystem : public FileSystem {
public:
    // How copies are made before they get their names; the hidden-name form is what file
    // systems without anonymous files get in any case.
    explicit PosixFileSystem(
        PosixDestinationFolder::NewFiles newFiles = PosixDestinationFolder::NewFiles::Anonymous)
        : m_newFiles(newFiles)
    {}

    // A wildcard search notes the folder it lists, as it is, and each name it yields that is
    // a link to a regular file, as the path the search matched. Copies from a noted link
    // follow it; copies from any other path refuse a link there (a file swapped for a link
    // after its listing is never followed); copies from a noted folder read it only while its
    // path names the folder listed.
    // The folder opened for a run removes the hidden files that killed copies left there.

    std::unique_ptr<DirSearch> search(const QString& pattern, unsigned attributes) override;
    void createFolder(const QString& path) override;
    std::unique_ptr<DestinationFolder> openDestination(const QString& path) override;
    std::optional<qsizetype> writeFileReplacing(const QString& path, const QByteArray& bytes,
                                                const QStringList& keep,
                                                const QStringList& notInside) override;

    // Wildcard match of one name: * any run, ? one character, a trailing ".*" also
    // matches a name without a dot. Case-sensitive.
    static bool matchName(QStringView pattern, QStringView name);

    // What searches found about the sources of copies (ListedSources).
    class Listing {
    public:
        void noteFolder(const QString& folder, const struct stat& st);
        void noteLink(const QString& path);
        std::shared_ptr<const ListedSources> snapshot() const;

    private:
        mutable std::mutex m_lock;
        ListedSources m_found;
    };

private:
    PosixDestinationFolder::NewFiles m_newFiles;
    std::shared_ptr<Listing> m_listing = std::make_shared<Listing>();
};
