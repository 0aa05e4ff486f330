#pragma once

#include "dialogs/handle_table.h"

#include <QByteArray>
#include <QtGlobal>

// Flags of memory blocks.
namespace MemoryFlag {
constexpr quint32 Movable = 0x0002;
constexpr quint32 ZeroInit = 0x0040;
}  // namespace MemoryFlag

// Memory blocks handed between the program and the dialogs by 32-bit handle, with an
// account of the blocks still allocated.
class MemoryBlocks {
public:
    // Blocks larger than this are refused.
    static constexpr quint32 kMaxBlockSize = 16 * 1024 * 1024;

    // A new block of `bytes` bytes; zero-filled with MemoryFlag::ZeroInit, otherwise filled
    // with a noise pattern. 0 when the size is refused.
    qint32 alloc(quint32 flags, quint32 bytes);
    // The block's address, valid until it is unlocked; nullptr for an unknown handle.
    void* lock(qint32 handle);
    // true while the block is still locked after this call.
    bool unlock(qint32 handle);
    // 0 when released; the handle itself when it is unknown.
    qint32 free(qint32 handle);

    [[nodiscard]] qsizetype liveCount() const { return m_blocks.size(); }
    [[nodiscard]] qint32 allocatedCount() const { return m_allocated; }
    [[nodiscard]] bool isLive(qint32 handle) const { return m_blocks.contains(handle); }
    [[nodiscard]] qint32 sizeOf(qint32 handle) const;
    [[nodiscard]] int lockCount(qint32 handle) const;

private:
    struct Block {
        QByteArray bytes;
        int locks = 0;
    };
    HandleTable<Block> m_blocks {0x30000};
    qint32 m_allocated = 0;
};
