#pragma once

#include <QHash>
#include <QtGlobal>

#include <limits>
#include <utility>

// 32-bit handles for objects of one kind (icons, item lists, memory blocks, device contexts,
// fonts...). Handles are positive and never 0; a released handle is not issued again until
// the counter wraps.
template <typename T>
class HandleTable {
public:
    // base: the first handle issued, so that tables of different kinds rarely share numbers.
    explicit HandleTable(qint32 base = 1) : m_next(base > 0 ? base : 1) {}

    qint32 issue(T value)
    {
        while (m_items.contains(m_next))
            advance();
        const qint32 handle = m_next;
        advance();
        m_items.insert(handle, std::move(value));
        return handle;
    }

    // The object behind a handle; nullptr for 0 or an unknown handle.
    T* resolve(qint32 handle)
    {
        auto it = m_items.find(handle);
        return it == m_items.end() ? nullptr : &it.value();
    }
    [[nodiscard]] const T* resolve(qint32 handle) const
    {
        auto it = m_items.constFind(handle);
        return it == m_items.constEnd() ? nullptr : &it.value();
    }

    [[nodiscard]] bool contains(qint32 handle) const { return m_items.contains(handle); }

    // Forgets a handle; false when it was not issued (or already released).
    bool release(qint32 handle) { return m_items.remove(handle) > 0; }

    [[nodiscard]] qsizetype size() const { return m_items.size(); }

private:
    void advance() { m_next = m_next == std::numeric_limits<qint32>::max() ? 1 : m_next + 1; }

    QHash<qint32, T> m_items;
    qint32 m_next;
};
