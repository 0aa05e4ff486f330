#include "desktop/files/qt_file_dialog_system.h"

#include "desktop/file_by_bytes.h"
#include "desktop/files/byte_file_dialog.h"
#include "desktop/files/byte_folder_browser.h"
#include "desktop/help_button.h"
#include "desktop/window_handles.h"
#include "platform/narrow_text.h"
#include "platform/path_bytes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSortFilterProxyModel>

#include <sys/stat.h>

namespace {

using namespace FileDialogTranslation;

// The paths chosen in a dialog as the program must see them: the bytes of the entry on disk
// each one stands for (the toolkit reads every name as UTF-8, with replacement characters
// where it is not), a name typed for a new entry in the locale's code set, read back in that
// code set. None, after telling the user why, when a path has no exact narrow form: the pick
// then counts as failed.
std::optional<QStringList> exactChoice(QWidget* owner, const QStringList& chosen,
                                       bool toolkitPaths = true)
{
    QStringList out;
    for (const QString& path : chosen) {
        bool ambiguous = false;
        const std::optional<QByteArray> bytes =
            toolkitPaths ? PathBytes::fromToolkit(path, &ambiguous) : PathBytes::encode(path);
        QString why;
        if (ambiguous)
            why = QStringLiteral("Путь «%1» нельзя прочитать однозначно: на диске есть несколько "
                                 "имён, которые выглядят одинаково. Выберите другой путь.")
                      .arg(path);
        else if (!bytes)
            why = QStringLiteral("Путь «%1» содержит символ, которого нет в кодировке системы "
                                 "(%2). Выберите другой путь.")
                      .arg(path, QString::fromLatin1(NarrowText::codeSet()));
        if (!why.isEmpty()) {
            QMessageBox::warning(owner, QString(), why);
            return std::nullopt;
        }
        out << PathBytes::decode(*bytes);
    }
    return out;
}

// The kind of the entry a path the toolkit shows stands for, found through its bytes, so that
// a name the toolkit cannot read is seen as well.
bool isOnDisk(const QString& toolkitPath, mode_t kind)
{
    const std::optional<QByteArray> bytes = PathBytes::fromToolkit(toolkitPath);
    struct stat st;
    return bytes && ::stat(bytes->constData(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// The files of the folder shown, as the record's patterns pick them; folders always show.
class FileTypeProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setPatterns(const QStringList& patterns)
    {
        m_patterns = patterns;
        invalidateFilter();
    }

protected:
    [[nodiscard]] bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QModelIndex entry = files->index(row, 0, parent);
        return files->isDir(entry) || matchesPatterns(files->fileName(entry), m_patterns);
    }

private:
    QStringList m_patterns;
};

// The list of file types shows the record's descriptions as they stand, and the record's
// own patterns pick the files: the toolkit's own filter takes every file, so it never
// reads a description or a pattern.
void showFileTypes(QFileDialog& dialog, const QList<FileType>& types, int index)
{
    if (types.isEmpty())
        return;
    auto* proxy = new FileTypeProxy(&dialog);
    dialog.setProxyModel(proxy);
    dialog.setNameFilters(QStringList(types.size(), QStringLiteral("*")));
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (!list) {
        proxy->setPatterns(types.value(index).patterns);
        return;
    }
    for (int i = 0; i < types.size(); ++i)
        list->setItemText(i, types[i].description);
    QObject::connect(list, &QComboBox::currentIndexChanged, proxy, [proxy, types](int chosen) {
        proxy->setPatterns(types.value(chosen).patterns);
    });
    list->setCurrentIndex(index);
    proxy->setPatterns(types.value(index).patterns);
}

// A file dialog that checks the typed name against the record's option bits before it closes.
class RecordFileDialog : public QFileDialog {
public:
    RecordFileDialog(QWidget* owner, bool save, quint32 flags)
        : QFileDialog(owner), m_save(save), m_flags(flags)
    {}

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.isEmpty())
            return;
        const QFileInfo info(files.first());
        if (!info.isDir()) {
            const bool mustExist =
                (m_flags & (FileDialogFlag::PathMustExist | FileDialogFlag::FileMustExist)) != 0U;
            if (mustExist && !QFileInfo(info.absolutePath()).isDir()) {
                QMessageBox::warning(
                    this, windowTitle(),
                    tr("%1\nThe path does not exist.\nCheck the path and try again.")
                        .arg(info.absolutePath()));
                return;
            }
            if (!m_save && !info.exists() && ((m_flags & FileDialogFlag::CreatePrompt) != 0U)) {
                if (QMessageBox::question(this, windowTitle(),
                                          tr("%1\nThis file does not exist.\nCreate the file?")
                                              .arg(info.fileName())) != QMessageBox::Yes)
                    return;
            }
            if (info.exists() && ((m_flags & FileDialogFlag::NoReadOnlyReturn) != 0U) &&
                !info.isWritable()) {
                QMessageBox::warning(
                    this, windowTitle(),
                    tr("%1\nThe file is read-only.\nUse a different name.").arg(info.fileName()));
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    bool m_save;
    quint32 m_flags;
};

bool isUnder(const QString& path, const QString& root)
{
    const QString r = QDir::cleanPath(root);
    const QString p = QDir::cleanPath(path);
    return p == r || p.startsWith(r.endsWith(u'/') ? r : r + u'/');
}

// The folder chooser; with files included and not only file-system folders asked for, a file
// may be chosen as well. With a root, nothing above it can be chosen.
class FolderChooser : public QFileDialog {
public:
    FolderChooser(QWidget* owner, bool filesChoosable, QString root)
        : QFileDialog(owner), m_filesChoosable(filesChoosable), m_root(std::move(root))
    {}

    [[nodiscard]] QString chosen() const { return m_chosen; }

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.isEmpty())
            return;
        const QString& candidate = files.first();
        if (!m_root.isEmpty() && !isUnder(candidate, m_root)) {
            setDirectory(m_root);
            return;
        }
        // The toolkit's own check cannot see a folder whose name is not UTF-8.
        const bool unreadable = !QFileInfo::exists(candidate);
        if ((m_filesChoosable && isOnDisk(candidate, S_IFREG)) ||
            (unreadable && isOnDisk(candidate, S_IFDIR))) {
            m_chosen = candidate;
            // A file picked in a folder browser: closed as accepted past the file dialog's own
            // check, which would open it as a folder.
            QDialog::accept();  // NOLINT(bugprone-parent-virtual-call)
            return;
        }
        QFileDialog::accept();
        if (result() == QDialog::Accepted)
            m_chosen = candidate;
    }

private:
    bool m_filesChoosable;
    QString m_root;
    QString m_chosen;
};

}  // namespace

qint32 QtFileDialogSystem::getOpenFileName(OpenFileNameRecord& record)
{
    return runFileDialog(record, false);
}

qint32 QtFileDialogSystem::getSaveFileName(OpenFileNameRecord& record)
{
    return runFileDialog(record, true);
}

qint32 QtFileDialogSystem::runFileDialog(OpenFileNameRecord& record, bool save)
{
    m_lastError = 0;
    const Settings wanted = settings(record, save);
    if (!NarrowText::codeSetIsUtf8())
        return runByteFileDialog(record, wanted);
    RecordFileDialog dialog(WindowHandles::resolve(record.hwndOwner), save, record.Flags);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(wanted.acceptMode);
    dialog.setFileMode(wanted.fileMode);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !wanted.confirmOverwrite);
    if (!wanted.title.isEmpty())
        dialog.setWindowTitle(wanted.title);
    showFileTypes(dialog, wanted.types, wanted.typeIndex);
    const QString initialFolder = PathBytes::toToolkit(wanted.initialFolder);
    if (!initialFolder.isEmpty() && QFileInfo(initialFolder).isDir())
        dialog.setDirectory(initialFolder);
    if (!wanted.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(wanted.defaultSuffix);
    // An initial name with a folder opens that folder, as the system does.
    if (!wanted.initialName.isEmpty())
        dialog.selectFile(PathBytes::toToolkit(wanted.initialName));

    if (wanted.helpButton)
        HelpButton::add(dialog, save ? HelpButton::fileSaveHelp() : HelpButton::fileOpenHelp());

    QCheckBox* readOnly = nullptr;
    if (wanted.readOnlyBox) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            readOnly = new QCheckBox(QFileDialog::tr("Open as &read-only"), &dialog);
            readOnly->setObjectName(QStringLiteral("readOnly"));
            readOnly->setChecked(wanted.readOnlyChecked);
            grid->addWidget(readOnly, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return 0;
    const std::optional<QStringList> exact =
        exactChoice(WindowHandles::resolve(record.hwndOwner), dialog.selectedFiles());
    if (!exact)
        return 0;
    Answer answer;
    answer.files = *exact;
    answer.readOnlyChecked = (readOnly != nullptr) && readOnly->isChecked();
    answer.defaultSuffix = wanted.defaultSuffix;
    if (!wanted.types.isEmpty()) {
        const auto* list = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        answer.typeIndex = list ? qMax(list->currentIndex(), 0) : wanted.typeIndex;
    }
    return writeAnswer(record, answer, &m_lastError);
}

// The toolkit's dialog lists only names that are UTF-8: in another code set, a dialog that
// reads the folders' bytes in it.
qint32 QtFileDialogSystem::runByteFileDialog(OpenFileNameRecord& record, const Settings& wanted)
{
    ByteFileDialog dialog(WindowHandles::resolve(record.hwndOwner), wanted, record.Flags);
    if (wanted.helpButton)
        HelpButton::add(dialog,
                        wanted.acceptMode == QFileDialog::AcceptSave ? HelpButton::fileSaveHelp()
                                                                     : HelpButton::fileOpenHelp());
    if (dialog.exec() != QDialog::Accepted || dialog.chosen().isEmpty())
        return 0;
    const std::optional<QStringList> exact =
        exactChoice(WindowHandles::resolve(record.hwndOwner), dialog.chosen(), false);
    if (!exact)
        return 0;
    Answer answer;
    answer.files = *exact;
    answer.readOnlyChecked = dialog.readOnlyChecked();
    answer.defaultSuffix = wanted.defaultSuffix;
    if (!wanted.types.isEmpty())
        answer.typeIndex = dialog.typeIndex();
    return writeAnswer(record, answer, &m_lastError);
}

qint32 QtFileDialogSystem::itemListFromPath(const QByteArray& path)
{
    const QString text = pathFromRecord(path);
    if (text.isEmpty())
        return 0;  // the whole name space
    return m_itemLists.issue(ItemList {text, true});
}

namespace {

// The prompt as a line of text above everything else in the chooser, so that it is seen
// even where the window has no title bar.
void showPromptAbove(QFileDialog& dialog, const QString& prompt)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return;
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    QList<Placed> placed;
    int columns = 1;
    for (int i = grid->count() - 1; i >= 0; --i) {
        Placed p {nullptr, 0, 0, 1, 1};
        grid->getItemPosition(i, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
        p.item = grid->takeAt(i);
        columns = std::max(columns, p.column + p.columnSpan);
        placed.append(p);
    }
    auto* label = new QLabel(prompt, &dialog);
    label->setObjectName(QStringLiteral("prompt"));
    label->setWordWrap(true);
    grid->addWidget(label, 0, 0, 1, columns);
    for (const Placed& p : placed)
        grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
}

}  // namespace

qint32 QtFileDialogSystem::browseForFolder(BrowseInfoRecord& record)
{
    const BrowseSettings wanted = browseSettings(record);
    const ItemList* root = m_itemLists.resolve(record.pidlRoot);
    if (!NarrowText::codeSetIsUtf8())
        return browseByBytes(record, wanted, root ? root->path : QString());
    const QString rootFolder = root ? PathBytes::toToolkit(root->path) : QString();
    const QString rootPath = !rootFolder.isEmpty() && QFileInfo(rootFolder).isDir()
        ? QFileInfo(rootFolder).absoluteFilePath()
        : QString();
    FolderChooser dialog(WindowHandles::resolve(record.hwndOwner), wanted.filesChoosable, rootPath);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, !wanted.filesShown);
    if (!wanted.prompt.isEmpty()) {
        dialog.setWindowTitle(wanted.prompt);
        showPromptAbove(dialog, wanted.prompt);
    }

    if (!rootPath.isEmpty()) {
        dialog.setDirectory(rootPath);
        dialog.setSidebarUrls({QUrl::fromLocalFile(rootPath)});
        // The browser shows nothing above its root.
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
                         [&dialog, root = rootPath](const QString& dir) {
                             if (!isUnder(dir, root))
                                 dialog.setDirectory(root);
                         });
    } else {
        // Where the user chose last time, as long as it is still there; home otherwise.
        dialog.setDirectory(!m_lastBrowsed.isEmpty() && QFileInfo(m_lastBrowsed).isDir()
                                ? m_lastBrowsed
                                : QDir::homePath());
    }

    if (dialog.exec() != QDialog::Accepted || dialog.chosen().isEmpty())
        return 0;
    const QString shown = dialog.chosen();
    const std::optional<QStringList> exact =
        exactChoice(WindowHandles::resolve(record.hwndOwner), {shown});
    if (!exact)
        return 0;
    const QString chosen = exact->first();
    m_lastBrowsed = QFileInfo(shown).isDir() ? shown : QFileInfo(shown).absolutePath();
    return m_itemLists.issue(ItemList {chosen, wanted.hasFileSystemPath});
}

// The toolkit's dialog lists only names that are UTF-8: in another code set, a browser that
// reads the folders' bytes in it.
qint32 QtFileDialogSystem::browseByBytes(const BrowseInfoRecord& record,
                                         const BrowseSettings& wanted, const QString& root)
{
    const std::optional<struct stat> rootStatus = FileByBytes::status(root);
    const QString rootFolder =
        rootStatus && S_ISDIR(rootStatus->st_mode) ? FileByBytes::absolute(root) : QString();
    ByteFolderBrowser dialog(WindowHandles::resolve(record.hwndOwner), wanted.prompt, rootFolder,
                             wanted.filesShown, wanted.filesChoosable);
    if (rootFolder.isEmpty() &&
        !(!m_lastChosenFolder.isEmpty() && dialog.setFolder(m_lastChosenFolder)))
        dialog.setFolder(PathBytes::decode(QFile::encodeName(QDir::homePath())));
    if (dialog.exec() != QDialog::Accepted || !PathBytes::encode(dialog.chosen()))
        return 0;
    const QString chosen = dialog.chosen();
    m_lastChosenFolder = dialog.folder();
    return m_itemLists.issue(ItemList {chosen, wanted.hasFileSystemPath});
}

qint32 QtFileDialogSystem::pathFromItemList(qint32 itemList, QByteArray& buffer)
{
    const ItemList* item = m_itemLists.resolve(itemList);
    if (!item || !item->fileSystem)
        return 0;
    const qsizetype capacity = NarrowText::decode(buffer).size();
    const std::optional<QByteArray> path = pathForRecord(item->path);
    if (!path || item->path.size() + 1 > capacity)
        return 0;
    writeNulEnded(buffer, *path, 1);
    return 1;
}

void QtFileDialogSystem::freeItemList(qint32 itemList)
{
    m_itemLists.release(itemList);
}

QString QtFileDialogSystem::programFolder()
{
    return QCoreApplication::applicationDirPath();
}

qint32 QtFileDialogSystem::programInstance()
{
    // One number for the running program, stable for its lifetime.
    if (m_instance == 0)
        m_instance = m_modules.issue(QCoreApplication::applicationFilePath());
    return m_instance;
}
