#pragma once

#include "platform/posix_file_system.h"
#include "platform/sys_error.h"

#include <QStringList>

#include <functional>
#include <optional>

// The real file system, recording what it is asked and failing on demand where a real
// folder cannot be made to fail.
class FaultyFileSystem : public PosixFileSystem {
public:
    std::unique_ptr<DirSearch> search(const QString& pattern, unsigned attributes) override
    {
        searches.append(pattern);
        if (searchFailure)
            throw SysError(*searchFailure);
        return PosixFileSystem::search(pattern, attributes);
    }
    void createFolder(const QString& path) override
    {
        created.append(path);
        if (createFailure)
            throw SysError(*createFailure);
        PosixFileSystem::createFolder(path);
    }
    bool copyFile(const QString& existing, const QString& target) noexcept override
    {
        copies.append(existing + QLatin1String(" => ") + target);
        if (beforeCopy)
            beforeCopy(existing, target);
        return PosixFileSystem::copyFile(existing, target);
    }

    std::unique_ptr<DestinationFolder> openDestination(const QString& path) override
    {
        opened.append(path);
        if (openFailure)
            throw SysError(*openFailure);
        return std::make_unique<Destination>(*this, path);
    }

    std::optional<int> searchFailure;
    std::optional<int> createFailure;
    std::optional<int> openFailure;
    std::function<void(const QString&, const QString&)> beforeCopy;
    QStringList searches, created, copies, opened;

private:
    // Copies into the opened folder go through copyFile, so they are recorded and scripted
    // like direct copies.
    class Destination : public DestinationFolder {
    public:
        Destination(FaultyFileSystem& fs, const QString& path) : m_fs(fs), m_path(path) {}
        bool copyInto(const QString& existing, const QString& name) noexcept override
        {
            return m_fs.copyFile(existing, m_path + QLatin1Char('/') + name);
        }

    private:
        FaultyFileSystem& m_fs;
        const QString m_path;
    };
};
