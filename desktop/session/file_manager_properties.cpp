/*
 * Turns a path into a percent-encoded file URI and passes it to the file manager's bus name
 * through the one-off call of SessionBus.
 */
#include "desktop/session/file_manager_properties.h"

#include "desktop/session/session_bus.h"
#include "platform/path_bytes.h"

#include <QFileInfo>
#include <QStringList>

#include <utility>

FileManagerProperties::FileManagerProperties(QString sessionBusAddress, int answerTimeoutMs)
    : m_bus(std::move(sessionBusAddress)), m_timeoutMs(answerTimeoutMs)
{}

QString FileManagerProperties::fileUri(const QString& path)
{
    const QByteArray bytes =
        PathBytes::encode(QFileInfo(path).absoluteFilePath()).value_or(QByteArray());
    return QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/"));
}

bool FileManagerProperties::show(const QString& path)
{
    if (!PathBytes::encode(path))
        return false;
    const SessionBus::Call call {
        "org.freedesktop.FileManager1",           "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1",           "ShowItemProperties",
        {QStringList {fileUri(path)}, QString()}, true};
    const SessionBus::Answer answer = SessionBus::call(m_bus, call, m_timeoutMs);
    // No answer in time counts as taken too.
    return answer == SessionBus::Answer::Done || answer == SessionBus::Answer::Pending;
}
