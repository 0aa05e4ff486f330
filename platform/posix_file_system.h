#pragma once

#include "platform/file_system.h"

#include <QByteArray>

// The file system of this machine, through POSIX calls.
class PosixFileSystem : public FileSystem {
public:
    std::unique_ptr<DirSearch> search(const QString& pattern, unsigned attributes) override;
    void createFolder(const QString& path) override;
    bool copyFile(const QString& existing, const QString& target) noexcept override;
    std::unique_ptr<DestinationFolder> openDestination(const QString& path) override;

    // Wildcard match of one name: * any run, ? one character, a trailing ".*" also
    // matches a name without a dot. Case-sensitive.
    static bool matchName(QStringView pattern, QStringView name);
};
