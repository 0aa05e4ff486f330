#pragma once

#include <QByteArray>

class KeyFile;

// The key as a CSV table for a spreadsheet (RFC 4180, UTF-8, CR LF): the header
// "number,copy,source", then one row per line of the key, in the key's order; the number is the
// copy's four digits.
namespace KeyList {
QByteArray csv(const KeyFile& key);
}
