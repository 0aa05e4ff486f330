/*
 * Builds a tabbed sheet of labelled values for a file-system entry or a printer. Each constructor
 * first calls buildFrame, which makes the tab widget, and then adds its pages to it, while the
 * free functions above turn raw values into display text. The values are gathered during
 * construction, so an open sheet does not follow later changes. The caller may pick a page with
 * openPage before running the dialog.
 */
#include "desktop/shell/object_properties_dialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPageSize>
#include <QPrinterInfo>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QLabel* valueLabel(QWidget* page, const char* name, const QString& text)
{
    auto* label = new QLabel(text, page);
    label->setObjectName(QLatin1String(name));
    // Lets the user select and copy a value, such as a long path.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

QString timeText(const QDateTime& time)
{
    // A file system that keeps no creation time gives an invalid birth time, which ends here.
    if (!time.isValid())
        return QStringLiteral("неизвестно");
    return QLocale().toString(time.toLocalTime(), QLocale::LongFormat);
}

QString sizeText(qint64 bytes)
{
    const QLocale locale;
    QString exact = QStringLiteral("%1 байт").arg(locale.toString(bytes));
    // Below 1024 the exact count says it all. From there on a rounded size comes first: 1536 reads
    // as one and a half KiB, with the exact number of bytes in brackets.
    if (bytes < 1024)
        return exact;
    return QStringLiteral("%1 (%2)").arg(locale.formattedDataSize(bytes), exact);
}

QString typeText(const QFileInfo& file)
{
    // Links come first because isDir and isFile look at the link's target. Tested later, a link to
    // a folder would be called a folder, and a broken link a special file.
    if (file.isSymLink())
        return QStringLiteral("Ссылка на %1").arg(file.symLinkTarget());
    if (file.isDir())
        return QStringLiteral("Папка");
    if (!file.isFile())
        return QStringLiteral("Особый файл (устройство, канал или сокет)");
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(file);
    // The MIME type's readable description is preferred; its name, such as text/plain, stands in
    // when there is none.
    return QStringLiteral("Файл: %1").arg(mime.comment().isEmpty() ? mime.name() : mime.comment());
}

QString contentText(const QFileInfo& file)
{
    // isDir follows links, so a link to a folder gets the counts of that folder even though
    // typeText calls it a link.
    if (!file.isDir())
        return sizeText(file.size());
    const QDir dir(file.absoluteFilePath());
    // Counts direct entries only, hidden ones included, without going into subfolders.
    // NoDotAndDotDot keeps "." and ".." out; with them an empty folder would show 2.
    const qsizetype folders =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size();
    const qsizetype files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System).size();
    return QStringLiteral("Папок: %1, файлов: %2").arg(folders).arg(files);
}

// "rwxr-x---" with the owner's, the group's and the others' permissions.
QString modeText(QFile::Permissions p)
{
    // The order must stay read, write, execute within each group of three, because the letter is
    // chosen by i % 3.
    const QFile::Permission bits[9] = {QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner,
                                       QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup,
                                       QFile::ReadOther, QFile::WriteOther, QFile::ExeOther};
    const char letters[] = "rwx";
    QString out;
    // For i = 4 the bit is WriteGroup and 4 % 3 = 1 picks 'w'. Mode 0640 comes out as "rw-r-----".
    for (int i = 0; i < 9; ++i)
        out += (p & bits[i]) ? QLatin1Char(letters[i % 3]) : QLatin1Char('-');
    return out;
}

QString printerStateText(QPrinter::PrinterState state)
{
    switch (state) {
    case QPrinter::Idle:
        return QStringLiteral("Готов");
    case QPrinter::Active:
        return QStringLiteral("Печать");
    case QPrinter::Aborted:
        return QStringLiteral("Печать прервана");
    case QPrinter::Error:
        return QStringLiteral("Ошибка");
    }
    // Reached only by a value outside the named states; the label then stays empty.
    return {};
}

}  // namespace

// Must run before any page is made: it creates m_pages, which is both the parent of the pages and
// the widget they are added to.
void ObjectPropertiesDialog::buildFrame(const QString& objectName)
{
    setWindowTitle(QStringLiteral("Свойства: %1").arg(objectName));
    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    layout->addWidget(m_pages);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close carries the reject role, so a click on it arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &ObjectPropertiesDialog::reject);
    layout->addWidget(buttons);
}

ObjectPropertiesDialog::ObjectPropertiesDialog(QWidget* parent, const QFileInfo& file)
    : QDialog(parent)
{
    // A path that ends in a slash, such as "/", has an empty file name; the title then shows the
    // whole path.
    buildFrame(file.fileName().isEmpty() ? file.filePath() : file.fileName());

    auto* general = new QWidget(m_pages);
    auto* form = new QFormLayout(general);
    form->addRow(QStringLiteral("Имя:"), valueLabel(general, "name", file.fileName()));
    form->addRow(QStringLiteral("Тип:"), valueLabel(general, "type", typeText(file)));
    form->addRow(QStringLiteral("Расположение:"),
                 valueLabel(general, "location", file.absolutePath()));
    // The caption uses the same isDir test as contentText, so a count is never labelled as a size.
    form->addRow(file.isDir() ? QStringLiteral("Содержит:") : QStringLiteral("Размер:"),
                 valueLabel(general, "size", contentText(file)));
    form->addRow(QStringLiteral("Создан:"),
                 valueLabel(general, "created", timeText(file.birthTime())));
    form->addRow(QStringLiteral("Изменён:"),
                 valueLabel(general, "modified", timeText(file.lastModified())));
    form->addRow(QStringLiteral("Открыт:"),
                 valueLabel(general, "accessed", timeText(file.lastRead())));
    m_pages->addTab(general, QStringLiteral("Общие"));

    auto* rights = new QWidget(m_pages);
    auto* rightsForm = new QFormLayout(rights);
    rightsForm->addRow(QStringLiteral("Владелец:"), valueLabel(rights, "owner", file.owner()));
    rightsForm->addRow(QStringLiteral("Группа:"), valueLabel(rights, "group", file.group()));
    rightsForm->addRow(QStringLiteral("Права:"),
                       valueLabel(rights, "mode", modeText(file.permissions())));
    m_pages->addTab(rights, QStringLiteral("Права"));
}

// A printer has a single page, so asking openPage for a page that only files have leaves this one
// showing.
ObjectPropertiesDialog::ObjectPropertiesDialog(QWidget* parent, const QPrinterInfo& printer)
    : QDialog(parent)
{
    buildFrame(printer.printerName());

    auto* general = new QWidget(m_pages);
    auto* form = new QFormLayout(general);
    form->addRow(QStringLiteral("Имя:"), valueLabel(general, "name", printer.printerName()));
    form->addRow(QStringLiteral("Описание:"),
                 valueLabel(general, "description", printer.description()));
    form->addRow(QStringLiteral("Размещение:"),
                 valueLabel(general, "location", printer.location()));
    form->addRow(QStringLiteral("Модель:"), valueLabel(general, "model", printer.makeAndModel()));
    form->addRow(QStringLiteral("Состояние:"),
                 valueLabel(general, "state", printerStateText(printer.state())));
    form->addRow(QStringLiteral("По умолчанию:"),
                 valueLabel(general, "default",
                            printer.isDefault() ? QStringLiteral("да") : QStringLiteral("нет")));
    form->addRow(QStringLiteral("Бумага:"),
                 valueLabel(general, "paper", printer.defaultPageSize().name()));
    m_pages->addTab(general, QStringLiteral("Общие"));
}

void ObjectPropertiesDialog::openPage(const QString& pageName)
{
    // The first tab with the given title wins, and without a match the current page stays.
    for (int i = 0; i < m_pages->count(); ++i) {
        QString text = m_pages->tabText(i);
        // An '&' in tab text marks the shortcut letter and is not part of the title: "&Общие" has
        // to match "Общие".
        text.remove(QLatin1Char('&'));
        if (text == pageName) {
            m_pages->setCurrentIndex(i);
            return;
        }
    }
}
