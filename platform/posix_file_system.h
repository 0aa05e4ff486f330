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

    // A search's name that is a link to a regular file is noted as the path the search
    // matched; copies from a noted path follow its link, copies from any other path refuse a
    // link there (a file swapped for a link after its listing is never followed).
    // The folder opened for a run removes the hidden files that killed copies left there.

    std::unique_ptr<DirSearch> search(const QString& pattern, unsigned attributes) override;
    void createFolder(const QString& path) override;
    bool copyFile(const QString& existing, const QString& target) noexcept override;
    std::unique_ptr<DestinationFolder> openDestination(const QString& path) override;
    std::optional<qsizetype> writeFileReplacing(const QString& path, const QByteArray& bytes,
                                                const QStringList& keep) override;

    // Wildcard match of one name: * any run, ? one character, a trailing ".*" also
    // matches a name without a dot. Case-sensitive.
    static bool matchName(QStringView pattern, QStringView name);

    // The paths that searches found to be links to regular files.
    class ListedLinks {
    public:
        void note(const QString& path);
        std::shared_ptr<const QSet<QByteArray>> snapshot() const;

    private:
        mutable std::mutex m_lock;
        QSet<QByteArray> m_paths;
    };

private:
    PosixDestinationFolder::NewFiles m_newFiles;
    std::shared_ptr<ListedLinks> m_listedLinks = std::make_shared<ListedLinks>();
};
