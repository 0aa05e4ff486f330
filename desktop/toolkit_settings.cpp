#include "desktop/toolkit_settings.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Where nothing can ever be made: the settings then stay unsaved rather than reach the
// user's configuration.
const char kNowhere[] = "/dev/null/tallowick";

struct ProcessFolder {
    QTemporaryDir dir {QDir::tempPath() + QStringLiteral("/tallowick-toolkit-XXXXXX")};
    QString path;

    ProcessFolder()
    {
        path = dir.isValid() ? dir.path() : QString::fromLatin1(kNowhere);
        // The user's and the system-wide files alike: the toolkit falls back from one to the
        // other when it reads.
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, path);
    }
};

ProcessFolder* g_folder = nullptr;

}  // namespace

void ToolkitSettings::keepInProcess()
{
    static ProcessFolder folder;
    g_folder = &folder;
}

QString ToolkitSettings::folder()
{
    return g_folder ? g_folder->path : QString();
}
