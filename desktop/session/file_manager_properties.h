#pragma once

#include <QString>

// The file manager's own properties dialog of a file or folder, asked for on the session bus
// (org.freedesktop.FileManager1.ShowItemProperties), which the bus may start the file manager
// for. The file manager opens on its own first page.
class FileManagerProperties {
public:
    // sessionBusAddress: empty for the user's session bus.
    explicit FileManagerProperties(QString sessionBusAddress = {}, int answerTimeoutMs = 10000);

    // True when a file manager took the request for the object at `path`.
    bool show(const QString& path);

    // The file URI of `path` made absolute, its bytes as the file system has them
    // percent-encoded.
    static QString fileUri(const QString& path);

private:
    QString m_bus;
    int m_timeoutMs;
};
