/*
 * Builds the property sheet shown for a file, folder, link or printer, as tabs of read-only
 * labels. For a path, the constructor fills one Entry with two stat records, the entry itself and
 * what it leads to, and the text helpers turn them into label strings. The type comes from the
 * entry itself, while size, times, owner and permissions describe a link's target when it can be
 * reached. Both constructors call buildFrame() first, because it creates the tab widget that the
 * pages are added to. openPage() can then pick a tab by its title.
 */
#include "desktop/shell/object_properties_dialog.h"

#include "desktop/file_by_bytes.h"
#include "platform/path_bytes.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <climits>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The object name is the label's key for lookups, so it stays fixed whatever language the row
// captions use. The page becomes the parent and owns the label.
QLabel* valueLabel(QWidget* page, const char* name, const QString& text)
{
    auto* label = new QLabel(text, page);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

// An invalid time means the value could not be obtained, as when birthTime() finds none, and is
// shown as unknown instead of as an empty label.
QString timeText(const QDateTime& time)
{
    if (!time.isValid())
        return QStringLiteral("неизвестно");
    return QLocale().toString(time.toLocalTime(), QLocale::LongFormat);
}

QString sizeText(qint64 bytes)
{
    const QLocale locale;
    QString exact = QStringLiteral("%1 байт").arg(locale.toString(bytes));
    // Below 1024 the short form would only repeat the byte count. 1023 therefore gives the exact
    // count alone, while 1536 gives about 1.5 KiB followed by the exact count in brackets.
    if (bytes < 1024)
        return exact;
    return QStringLiteral("%1 (%2)").arg(locale.formattedDataSize(bytes), exact);
}

// The entry at a path as its bytes give it.
struct Entry {
    QString path;  // absolute
    QString name;
    QString folder;
    struct stat link {};  // the entry itself
    struct stat target {};  // what a link leads to (the entry itself otherwise)
    // False for a link whose target cannot be reached; target then holds a copy of link, so its
    // fields can still be read.
    bool targetFound = false;
};

// Looks at the entry's own record: the target's record describes what the link leads to and would
// hide that it is a link.
bool isLink(const Entry& entry)
{
    return S_ISLNK(entry.link.st_mode);
}

QString linkTarget(const QString& path)
{
    const std::optional<QByteArray> bytes = PathBytes::encode(path);
    std::array<char, PATH_MAX> target {};
    // readlink() writes no terminating NUL, so the returned size is the only mark of where the
    // target ends. A path that cannot be encoded takes the same -1 route as a failed call and
    // gives an empty string.
    const ssize_t size = bytes ? ::readlink(bytes->constData(), target.data(), target.size()) : -1;
    return size < 0 ? QString() : PathBytes::decode(QByteArrayView(target.data(), size));
}

QString typeText(const Entry& entry)
{
    // The link test comes first so that a link to a folder is described as a link, together with
    // the target text stored in it, which may be a relative path.
    if (isLink(entry))
        return QStringLiteral("Ссылка на %1").arg(linkTarget(entry.path));
    if (S_ISDIR(entry.link.st_mode))
        return QStringLiteral("Папка");
    // Devices, pipes and sockets stop here, before the open below: reading from a pipe, for
    // example, could wait for a writer.
    if (!S_ISREG(entry.link.st_mode))
        return QStringLiteral("Особый файл (устройство, канал или сокет)");
    QFile file;
    // A readable file is judged by name and content together. One that cannot be opened still gets
    // a type, from its extension alone.
    const QMimeType mime = FileByBytes::openForReading(file, entry.path)
        ? QMimeDatabase().mimeTypeForFileNameAndData(entry.name, &file)
        : QMimeDatabase().mimeTypeForFile(entry.name, QMimeDatabase::MatchExtension);
    return QStringLiteral("Файл: %1").arg(mime.comment().isEmpty() ? mime.name() : mime.comment());
}

QString contentText(const Entry& entry)
{
    // Anything but a reachable folder shows a size. For a link that leads nowhere this is the size
    // of the link itself, normally the length of its target path in bytes.
    if (!entry.targetFound || !S_ISDIR(entry.target.st_mode))
        return sizeText(entry.targetFound ? entry.target.st_size : entry.link.st_size);
    qsizetype folders = 0;
    qsizetype files = 0;
    // The conditional picks which counter to increment, so whatever is not a folder counts as a
    // file, sockets and devices included.
    for (const FileByBytes::Entry& inner : FileByBytes::entries(entry.path))
        ++(inner.kind == S_IFDIR ? folders : files);
    return QStringLiteral("Папок: %1, файлов: %2").arg(folders).arg(files);
}

QDateTime timeOf(const struct timespec& time)
{
    // Nanoseconds are cut down to whole milliseconds: 10 s and 250000000 ns become 10250 ms. The
    // cast makes the multiplication 64-bit.
    return QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000);
}

// The ordinary stat record carries no creation time on Linux, hence statx(). Flags of 0 make it
// follow links, in line with the other times on the sheet.
QDateTime birthTime(const QString& path)
{
    const std::optional<QByteArray> bytes = PathBytes::encode(path);
    struct statx st {};
    // A successful call is not enough: a file system that keeps no creation time leaves the
    // STATX_BTIME bit clear in the mask. Either case returns an invalid time.
    if (!bytes || ::statx(AT_FDCWD, bytes->constData(), 0, STATX_BTIME, &st) != 0 ||
        ((st.stx_mask & STATX_BTIME) == 0U))
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(st.stx_btime.tv_sec) * 1000 +
                                          st.stx_btime.tv_nsec / 1000000);
}

QString ownerName(uid_t uid)
{
    // The record belongs to the C library and may be overwritten by a later lookup, so the name is
    // copied at once. An id with no account is shown as its number.
    const passwd* user = ::getpwuid(uid);
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(uid);
}

QString groupName(gid_t gid)
{
    const group* found = ::getgrgid(gid);
    return found ? QString::fromLocal8Bit(found->gr_name) : QString::number(gid);
}

// "rwxr-x---" with the owner's, the group's and the others' permissions.
QString modeText(mode_t mode)
{
    constexpr std::array<char, 3> letters {'r', 'w', 'x'};
    QString out;
    // The mask starts at the owner's read bit and moves right one bit a step, while i % 3 repeats
    // r, w, x. Mode 0640 gives "rw-r-----". Set-id and sticky bits are not shown.
    for (int i = 0; i < 9; ++i)
        out += (mode & (0400 >> i)) != 0U ? QLatin1Char(letters.at(i % 3)) : QLatin1Char('-');
    return out;
}

QString printerStateText(PrinterFacts::State state)
{
    switch (state) {
    case PrinterFacts::State::Idle:
        return QStringLiteral("Готов");
    case PrinterFacts::State::Active:
        return QStringLiteral("Печать");
    case PrinterFacts::State::Aborted:
        return QStringLiteral("Печать прервана");
    case PrinterFacts::State::Error:
        return QStringLiteral("Ошибка");
    }
    // Reached for a value outside the enumerators. The switch has no default label, so a compiler
    // can warn when a new state is not handled.
    return {};
}

}  // namespace

void ObjectPropertiesDialog::buildFrame(const QString& objectName)
{
    setWindowTitle(QStringLiteral("Свойства: %1").arg(objectName));
    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    layout->addWidget(m_pages);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the button box reports it through rejected() and not
    // accepted().
    connect(buttons, &QDialogButtonBox::rejected, this, &ObjectPropertiesDialog::reject);
    layout->addWidget(buttons);
}

ObjectPropertiesDialog::ObjectPropertiesDialog(QWidget* parent, const QString& path)
    : QDialog(parent)
{
    Entry entry;
    entry.path = FileByBytes::absolute(path);
    // "/home/a/n.txt" has its last slash at 7, giving the name "n.txt" and the folder "/home/a".
    // For "/etc" the slash is at 0 and the folder must be set to "/", as the part before it is
    // empty.
    const qsizetype slash = entry.path.lastIndexOf(u'/');
    entry.name = entry.path.mid(slash + 1);
    entry.folder = slash > 0 ? entry.path.left(slash) : QStringLiteral("/");
    entry.link = FileByBytes::status(entry.path, false).value_or(entry.link);
    // Without the false argument the status follows links. If that fails, the entry's own record
    // stands in for the target, so a dangling link still has times, owner and mode to show.
    const std::optional<struct stat> target = FileByBytes::status(entry.path);
    entry.targetFound = target.has_value();
    entry.target = target.value_or(entry.link);
    // The root folder has no name after its slash, so the title falls back to the path as given.
    buildFrame(entry.name.isEmpty() ? path : entry.name);

    auto* general = new QWidget(m_pages);
    auto* form = new QFormLayout(general);
    form->addRow(QStringLiteral("Имя:"), valueLabel(general, "name", entry.name));
    form->addRow(QStringLiteral("Тип:"), valueLabel(general, "type", typeText(entry)));
    form->addRow(QStringLiteral("Расположение:"), valueLabel(general, "location", entry.folder));
    // The caption uses the same folder test as contentText(), so the entry count and the size each
    // get their matching caption.
    form->addRow(S_ISDIR(entry.target.st_mode) ? QStringLiteral("Содержит:")
                                               : QStringLiteral("Размер:"),
                 valueLabel(general, "size", contentText(entry)));
    form->addRow(QStringLiteral("Создан:"),
                 valueLabel(general, "created", timeText(birthTime(entry.path))));
    form->addRow(QStringLiteral("Изменён:"),
                 valueLabel(general, "modified", timeText(timeOf(entry.target.st_mtim))));
    form->addRow(QStringLiteral("Открыт:"),
                 valueLabel(general, "accessed", timeText(timeOf(entry.target.st_atim))));
    m_pages->addTab(general, QStringLiteral("Общие"));

    auto* rights = new QWidget(m_pages);
    auto* rightsForm = new QFormLayout(rights);
    rightsForm->addRow(QStringLiteral("Владелец:"),
                       valueLabel(rights, "owner", ownerName(entry.target.st_uid)));
    rightsForm->addRow(QStringLiteral("Группа:"),
                       valueLabel(rights, "group", groupName(entry.target.st_gid)));
    rightsForm->addRow(QStringLiteral("Права:"),
                       valueLabel(rights, "mode", modeText(entry.target.st_mode)));
    m_pages->addTab(rights, QStringLiteral("Права"));
}

// A printer gets one page and no permissions tab, so asking openPage() for that tab leaves the
// general page showing.
ObjectPropertiesDialog::ObjectPropertiesDialog(QWidget* parent, const PrinterFacts& printer)
    : QDialog(parent)
{
    buildFrame(printer.name);

    auto* general = new QWidget(m_pages);
    auto* form = new QFormLayout(general);
    form->addRow(QStringLiteral("Имя:"), valueLabel(general, "name", printer.name));
    form->addRow(QStringLiteral("Описание:"),
                 valueLabel(general, "description", printer.description));
    form->addRow(QStringLiteral("Размещение:"), valueLabel(general, "location", printer.location));
    form->addRow(QStringLiteral("Модель:"), valueLabel(general, "model", printer.model));
    form->addRow(QStringLiteral("Состояние:"),
                 valueLabel(general, "state", printerStateText(printer.state)));
    form->addRow(QStringLiteral("По умолчанию:"),
                 valueLabel(general, "default",
                            printer.isDefault ? QStringLiteral("да") : QStringLiteral("нет")));
    form->addRow(QStringLiteral("Бумага:"), valueLabel(general, "paper", printer.paper));
    m_pages->addTab(general, QStringLiteral("Общие"));
}

void ObjectPropertiesDialog::openPage(const QString& pageName)
{
    for (int i = 0; i < m_pages->count(); ++i) {
        QString text = m_pages->tabText(i);
        // An ampersand in tab text marks the shortcut letter and is not part of the visible title,
        // so it is dropped before comparing. The match is exact and case-sensitive; with no match,
        // the current page stays.
        text.remove(QLatin1Char('&'));
        if (text == pageName) {
            m_pages->setCurrentIndex(i);
            return;
        }
    }
}
