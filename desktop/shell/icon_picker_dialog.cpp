/*
 * Lets the user choose a file and one of the icons in it. The constructor builds the window and
 * lists the first file; later a typed path or the browse dialog leads to reload(), which fills the
 * list again. m_listed holds the path whose icons are on show, and path() and index() both refer
 * to that list. OK follows the selection through updateOk().
 */
#include "desktop/shell/icon_picker_dialog.h"

#include "desktop/file_by_bytes.h"
#include "desktop/files/byte_file_dialog.h"
#include "desktop/shell/icon_file.h"
#include "platform/narrow_text.h"
#include "platform/path_bytes.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>

IconPickerDialog::IconPickerDialog(QWidget* parent, const QString& path, int index)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Смена значка"));
    auto* layout = new QGridLayout(this);

    auto* pathLabel = new QLabel(QStringLiteral("&Искать значки в файле:"), this);
    m_path = new QLineEdit(path, this);
    m_path->setObjectName(QStringLiteral("path"));
    pathLabel->setBuddy(m_path);
    auto* browseButton = new QPushButton(QStringLiteral("&Обзор..."), this);
    browseButton->setObjectName(QStringLiteral("browse"));
    layout->addWidget(pathLabel, 0, 0, 1, 2);
    layout->addWidget(m_path, 1, 0);
    layout->addWidget(browseButton, 1, 1);

    auto* listLabel = new QLabel(QStringLiteral("&Выберите значок из списка:"), this);
    m_icons = new QListWidget(this);
    m_icons->setObjectName(QStringLiteral("icons"));
    m_icons->setViewMode(QListView::IconMode);
    m_icons->setFlow(QListView::TopToBottom);
    m_icons->setWrapping(true);
    m_icons->setMovement(QListView::Static);
    m_icons->setSelectionMode(QAbstractItemView::SingleSelection);
    const int side = style()->pixelMetric(QStyle::PM_LargeIconSize);
    m_icons->setIconSize(QSize(side, side));
    listLabel->setBuddy(m_icons);
    layout->addWidget(listLabel, 2, 0, 1, 2);
    layout->addWidget(m_icons, 3, 0, 1, 2);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    layout->addWidget(m_message, 4, 0, 1, 2);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("ok"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons, 5, 0, 1, 2);

    connect(buttons, &QDialogButtonBox::accepted, this, &IconPickerDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &IconPickerDialog::reject);
    connect(browseButton, &QPushButton::clicked, this, &IconPickerDialog::browse);
    // editingFinished comes on Enter and also when the field loses the focus. Without the
    // comparison, merely leaving the field would fill the list again and lose the user's
    // selection.
    connect(m_path, &QLineEdit::editingFinished, this, [this] {
        if (m_path->text() != m_listed)
            reload();
    });
    connect(m_icons, &QListWidget::currentRowChanged, this, &IconPickerDialog::updateOk);
    connect(m_icons, &QListWidget::itemActivated, this, &IconPickerDialog::accept);

    // Must come after the widgets are built, since reload() uses the list, the message and the OK
    // button. It selects the first icon, so the wanted index is set afterwards.
    reload();
    if (index >= 0 && index < m_icons->count())
        m_icons->setCurrentRow(index);
    else if (m_icons->count() > 0)
        m_icons->setCurrentRow(0);
    updateOk();
}

// The path that was listed, not the text in the field, so that it fits index() even when the text
// has changed since.
QString IconPickerDialog::path() const
{
    return m_listed;
}

// -1 when no icon is selected, for instance because the file has none.
int IconPickerDialog::index() const
{
    return m_icons->currentRow();
}

void IconPickerDialog::reload()
{
    m_listed = m_path->text();
    m_icons->clear();
    const QList<QImage> icons = IconFile::icons(m_listed);
    for (const auto& image : icons) {
        // Passing the list as parent adds the item to it and makes the list its owner.
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(image)), QString(), m_icons);
        item->setToolTip(QStringLiteral("%1 × %2").arg(image.width()).arg(image.height()));
    }
    if (!icons.isEmpty()) {
        m_message->clear();
        m_icons->setCurrentRow(0);
    } else if (m_listed.isEmpty()) {
        // An empty list has three causes, told apart in this order: no path given, no such file,
        // or a file from which no image could be read.
        m_message->setText(QStringLiteral("Укажите файл со значками."));
    } else if (!FileByBytes::isFile(m_listed)) {
        m_message->setText(QStringLiteral("Не удаётся найти файл «%1».").arg(m_listed));
    } else {
        m_message->setText(QStringLiteral("Файл «%1» не содержит значков.").arg(m_listed));
    }
    updateOk();
}

void IconPickerDialog::browse()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    // "/a/b.ico" gives the folder "/a". "/b.ico" (slash at 0) and a bare "b.ico" (-1) both give
    // "/".
    const int slash = static_cast<int>(m_listed.lastIndexOf(u'/'));
    const QString folder = slash > 0 ? m_listed.left(slash) : QStringLiteral("/");
    if (!NarrowText::codeSetIsUtf8()) {
        // The toolkit's dialog lists UTF-8 names only.
        FileDialogTranslation::Settings wanted;
        wanted.fileMode = QFileDialog::ExistingFile;
        wanted.title = QStringLiteral("Смена значка");
        wanted.initialFolder = folder;
        wanted.types = {{QStringLiteral("Файлы значков"), patterns},
                        {QStringLiteral("Все файлы"), {QStringLiteral("*")}}};
        ByteFileDialog dialog(this, wanted, FileDialogFlag::FileMustExist);
        if (dialog.exec() != QDialog::Accepted || dialog.chosen().isEmpty())
            return;
        m_path->setText(dialog.chosen().first());
        // setText() doesn't emit editingFinished, so the list has to be filled explicitly.
        reload();
        return;
    }
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Смена значка"), PathBytes::toToolkit(folder),
        QStringLiteral("Файлы значков (%1);;Все файлы (*)").arg(patterns.join(QLatin1Char(' '))));
    const std::optional<QByteArray> bytes = PathBytes::fromToolkit(file);
    // Empty after a cancelled dialog; without bytes the name has no form on the file system to go
    // on with. The old path and list stay in both cases.
    if (file.isEmpty() || !bytes)
        return;
    m_path->setText(PathBytes::decode(*bytes));
    reload();
}

void IconPickerDialog::updateOk()
{
    // No current row is -1, so OK can't be pressed without an icon.
    m_ok->setEnabled(m_icons->currentRow() >= 0);
}
