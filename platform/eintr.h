#pragma once

#include <cerrno>

// Calls `f` again for as long as it fails with EINTR (a signal came before it could do
// anything); returns its last result. For every call that can be interrupted but close, which
// must never be repeated.
template <typename F>
auto retryEintr(F&& f)
{
    for (;;) {
        const auto result = f();
        if (!(result == -1 && errno == EINTR))
            return result;
    }
}
