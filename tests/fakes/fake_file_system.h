/*
 * Logs searches, folder creation and copies, then hands them to the real file system. A set
 * searchFailure or createFailure is thrown before the real call, so the disk stays untouched, and
 * it applies to each later call until the test resets it.
 */
#pragma once

#include "platform/posix_file_system.h"
#include "platform/sys_error.h"

#include <QStringList>

#include <functional>
#include <optional>

// The real file system, with failures that a real folder cannot show injected on demand.
class FakeFileSystem : public PosixFileSystem {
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
        // The hook can change either file just before the copy. It must not throw: copyFile is
        // noexcept, so the program would terminate.
        if (beforeCopy)
            beforeCopy(existing, target);
        return PosixFileSystem::copyFile(existing, target);
    }

    std::optional<int> searchFailure;
    std::optional<int> createFailure;
    std::function<void(const QString&, const QString&)> beforeCopy;
    QStringList searches, created, copies;
};
