#pragma once

#include "platform/file_system.h"
#include "platform/posix_destination_folder.h"

#include <QByteArray>

// The file system of this machine, through POSIX calls.
class PosixFileSystem : public FileSystem {
public:
    // How copies are made before they get their names; the hidden-name form is what file
    // systems without anonymous files get in any case.
    explicit PosixFileSystem(
        PosixDestinationFolder::NewFiles newFiles = PosixDestinationFolder::NewFiles::Anonymous)
        : m_newFiles(newFiles)
    {}

    std::unique_ptr<DirSearch> search(const QString& pattern, unsigned attributes) override;
    void createFolder(const QString& path) override;
    bool copyFile(const QString& existing, const QString& target) noexcept override;
    std::unique_ptr<DestinationFolder> openDestination(const QString& path) override;
    void writeFileReplacing(const QString& path, const QByteArray& bytes) override;

    // Wildcard match of one name: * any run, ? one character, a trailing ".*" also
    // matches a name without a dot. Case-sensitive.
    static bool matchName(QStringView pattern, QStringView name);

private:
    PosixDestinationFolder::NewFiles m_newFiles;
};
