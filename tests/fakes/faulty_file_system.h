#pragma once

#include "platform/posix_file_system.h"
#include "platform/sys_error.h"

#include <QStringList>

#include <functional>
#include <mutex>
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
    std::unique_ptr<DestinationFolder> openDestination(const QString& path) override
    {
        opened.append(path);
        if (openFailure)
            throw SysError(*openFailure);
        // A folder that cannot be opened still records every copy tried into it.
        std::unique_ptr<DestinationFolder> real;
        try {
            real = PosixFileSystem::openDestination(path);
        } catch (const SysError&) {}
        return std::make_unique<Destination>(*this, path, std::move(real));
    }

    std::optional<qsizetype> writeFileReplacing(const QString& path, const QByteArray& bytes,
                                                const QStringList& keep,
                                                const QStringList& notInside) override
    {
        written.append(path);
        if (writeFailure)
            throw SysError(*writeFailure);
        return PosixFileSystem::writeFileReplacing(path, bytes, keep, notInside);
    }

    std::optional<int> searchFailure;
    std::optional<int> createFailure;
    std::optional<int> openFailure;
    std::optional<int> writeFailure;
    std::function<void(const QString&, const QString&)> beforeCopy;
    // Called before each copy into an opened folder on whichever thread makes it; unlike
    // beforeCopy it lets the run copy ahead, so it is called from several threads at once.
    std::function<void(const QString&, const QString&)> duringCopy;
    // Called when the run flushes the opened folder.
    std::function<void()> duringFlush;
    QStringList searches, created, copies, opened, written;

private:
    // Copies into the opened folder are recorded and scripted, and made by the real opened
    // folder.
    class Destination : public DestinationFolder {
    public:
        Destination(FaultyFileSystem& fs, const QString& path,
                    std::unique_ptr<DestinationFolder> real)
            : m_fs(fs), m_path(path), m_real(std::move(real))
        {}
        bool copyInto(const QString& existing, const QString& name) noexcept override
        {
            {
                const std::lock_guard<std::mutex> lock(m_fs.m_copiesLock);
                m_fs.copies.append(existing + QLatin1String(" => ") + m_path + QLatin1Char('/') +
                                   name);
            }
            if (m_fs.beforeCopy)
                m_fs.beforeCopy(existing, m_path + QLatin1Char('/') + name);
            if (m_fs.duringCopy)
                m_fs.duringCopy(existing, m_path + QLatin1Char('/') + name);
            return m_real && m_real->copyInto(existing, name);
        }
        bool flush() noexcept override
        {
            if (m_fs.duringFlush)
                m_fs.duringFlush();
            return m_real && m_real->flush();
        }
        // A scripted copy looks at the program from within the copy, as a test wrote it for
        // a run of one copy after the other on the program's thread.
        bool copiesAhead() const noexcept override { return !m_fs.beforeCopy; }
        bool leadsInto(const QString& existing) const noexcept override
        {
            return m_real && m_real->leadsInto(existing);
        }

    private:
        FaultyFileSystem& m_fs;
        const QString m_path;
        const std::unique_ptr<DestinationFolder> m_real;
    };

    std::mutex m_copiesLock;
};
