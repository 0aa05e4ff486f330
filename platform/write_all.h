#pragma once

#include <QByteArrayView>

#include <sys/types.h>

// All of `bytes` written to `fd` at its file position, short writes and interrupted calls
// retried. False, with errno set, where they cannot all be written: ENOSPC where the file
// takes no more.
bool writeAll(int fd, QByteArrayView bytes) noexcept;

// The same at `offset` on (pwrite), the file position left as it was.
bool writeAllAt(int fd, QByteArrayView bytes, off_t offset) noexcept;
