#include "desktop/toolkit_settings.h"

#include "platform/hidden_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTimer>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where nothing can ever be made: the settings then stay unsaved rather than reach the
// user's configuration.
const char kNowhere[] = "/dev/null/tallowick";

// "tallowick-toolkit-<pid>-<random>"; earlier versions left "tallowick-toolkit-<random>".
const QString kPrefix = QStringLiteral("tallowick-toolkit-");
constexpr qsizetype kRandomLength = 6;  // mkdtemp's XXXXXX

// Made with mkdtemp (mode 0700, its name drawn from the system's entropy; the toolkit's own
// temporary folder asks the processor's random source, slow to answer in a virtual machine)
// and removed with what it holds when the process ends.
struct ProcessFolder {
    QString path;
    bool made = false;

    explicit ProcessFolder(const QString& pattern)
    {
        QByteArray name = QFile::encodeName(pattern);
        made = ::mkdtemp(name.data()) != nullptr;
        path = made ? QFile::decodeName(name) : QString::fromLatin1(kNowhere);
        // The user's and the system-wide files alike: the toolkit falls back from one to the
        // other when it reads.
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, path);
    }
    ~ProcessFolder()
    {
        if (made)
            QDir(path).removeRecursively();
    }
    ProcessFolder(const ProcessFolder&) = delete;
    ProcessFolder& operator=(const ProcessFolder&) = delete;
};

// Null until keepInProcess() has run; then it points at that function's static object and owns
// nothing.
ProcessFolder* g_folder = nullptr;

}  // namespace

void ToolkitSettings::removeLeftBehind(const QString& tempFolder)
{
    const QDir temp(tempFolder);
    const QStringList names = temp.entryList(
        {kPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString rest = name.mid(kPrefix.size());
        // After the prefix, "4711-Ab3dEf" has its dash at 4: the id is 4711 and 11 - 4 - 1 = 6
        // characters remain, as required. A name that fits neither form is skipped.
        const qsizetype dash = rest.indexOf(u'-');
        if (dash < 0) {
            if (rest.size() != kRandomLength)
                continue;
        } else {
            bool number = false;
            const qint64 pid = rest.left(dash).toLongLong(&number);
            if (!number || rest.size() - dash - 1 != kRandomLength ||
                HiddenFiles::processRunning(pid))
                continue;
        }
        const QString path = temp.filePath(name);
        struct stat st {};
        // lstat does not follow links, so a link to a folder fails S_ISDIR and is left alone.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        QDir(path).removeRecursively();
    }
}

void ToolkitSettings::keepInProcess()
{
    static ProcessFolder folder([] {
        const QString temp = QDir::tempPath();
        // The earlier folders go once the program is up: a full temporary folder takes a
        // while to read, and nothing waits for it.
        if (QCoreApplication::instance())
            QTimer::singleShot(0, QCoreApplication::instance(), [temp] { removeLeftBehind(temp); });
        else
            removeLeftBehind(temp);
        return temp + u'/' + kPrefix + QString::number(QCoreApplication::applicationPid()) +
            QStringLiteral("-XXXXXX");
    }());
    g_folder = &folder;
}

QString ToolkitSettings::folder()
{
    return g_folder ? g_folder->path : QString();
}
