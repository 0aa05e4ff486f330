#include "dialogs/memory_blocks.h"

qint32 MemoryBlocks::alloc(quint32 flags, quint32 bytes)
{
    if (bytes > kMaxBlockSize)
        return 0;
    Block block;
    block.bytes = QByteArray(static_cast<qsizetype>(bytes),
                             (flags & MemoryFlag::ZeroInit) != 0U ? '\0' : '\xCD');
    ++m_allocated;
    return m_blocks.issue(std::move(block));
}

void* MemoryBlocks::lock(qint32 handle)
{
    Block* block = m_blocks.resolve(handle);
    if (!block)
        return nullptr;
    ++block->locks;
    return block->bytes.data();
}

bool MemoryBlocks::unlock(qint32 handle)
{
    Block* block = m_blocks.resolve(handle);
    if (!block || block->locks == 0)
        return false;
    --block->locks;
    // After two locks, the first unlock returns true and the second false.
    return block->locks > 0;
}

qint32 MemoryBlocks::free(qint32 handle)
{
    // The lock count is not consulted, so addresses from lock end here too.
    return m_blocks.release(handle) ? 0 : handle;
}

qint32 MemoryBlocks::sizeOf(qint32 handle) const
{
    const Block* block = m_blocks.resolve(handle);
    return block ? static_cast<qint32>(block->bytes.size()) : 0;
}

int MemoryBlocks::lockCount(qint32 handle) const
{
    const Block* block = m_blocks.resolve(handle);
    return block ? block->locks : 0;
}
