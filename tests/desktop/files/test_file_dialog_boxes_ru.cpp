// The boxes of the real file dialogs and their read-only box under a Russian locale: the
// texts our dialogs add in the toolkit's name read in Russian, as the toolkit's own do.
#include "desktop/qt_dialogs.h"
#include "desktop/qt_translations.h"
#include "dialogs/cdlg.h"
#include "file_helpers.h"
#include "modal_script.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// checkBoxes_data() stores this value in an int column, so the rows cast it on the way in and
// checkBoxes() compares it with int(Prepare::ReadOnlyFile) on the way out.
enum class Prepare { Nothing, ReadOnlyFile };

// A file the user may not write: by its mode, or for root on a file system mounted read-only.
class ReadOnlyFile {
public:
    // `folder` must already exist. For an ordinary user mode 0444 is enough, but root may write in
    // spite of the mode bits, so root gets a tmpfs mounted over the folder instead. Nothing is
    // thrown on failure: m_ok stays false and the caller has to ask ok() before using path().
    explicit ReadOnlyFile(const QString& folder) : m_folder(folder)
    {
        if (geteuid() != 0) {
            // The file is written before its mode is changed, since a file with mode 0444 could
            // not be opened for writing afterwards.
            m_ok =
                writeFile(path(), "x") && ::chmod(QFile::encodeName(path()).constData(), 0444) == 0;
            return;
        }
        m_mounted = QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                       QStringLiteral("tmpfs"), folder}) == 0;
        // The file has to be made before the remount, while the tmpfs still takes writes.
        // m_mounted is kept apart from m_ok because a failed write or remount still leaves a mount
        // that the destructor must undo.
        m_ok = m_mounted && writeFile(path(), "x") &&
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-o"), QStringLiteral("remount,ro"), folder}) == 0;
    }
    ~ReadOnlyFile()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_folder});
    }
    bool ok() const { return m_ok; }
    QString path() const { return m_folder + QStringLiteral("/план.txt"); }

private:
    QString m_folder;
    bool m_mounted = false;
    bool m_ok = false;
};

}  // namespace

class TestFileDialogBoxesRu : public QObject {
    Q_OBJECT

    QtDialogs system;

private slots:
    // A skip or a failure here keeps the other tests from running, so they can rely on the Russian
    // locale and on the toolkit's translations being installed before the first dialog is made.
    void initTestCase()
    {
        if (!std::setlocale(LC_ALL, "") || QLocale::system().language() != QLocale::Russian)
            QSKIP("the ru_RU.UTF-8 locale is not generated on this machine");
        QVERIFY(installToolkitTranslations(*QCoreApplication::instance(), QLocale::system()));
    }

    // What a check of the typed name says, read from its box.
    void checkBoxes_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<qint32>("flags");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("prepare");
        QTest::addColumn<QString>("named");  // what the box names first, under the folder
        QTest::addColumn<QString>("text");
        // checkBoxes() puts the temporary folder in place of '@'. With /tmp/ab the box must begin
        // with "/tmp/ab/нет такой": it names the missing folder, not the file typed under it.
        QTest::newRow("path must exist")
            << true << qint32(0x800) << QStringLiteral("нет такой/plan.txt")
            << int(Prepare::Nothing) << QStringLiteral("@/нет такой")
            << QStringLiteral("Путь не существует.\nПроверьте путь и повторите попытку.");
        QTest::newRow("create prompt")
            << false << qint32(0x2000 | 0x4) << QStringLiteral("новый.txt") << int(Prepare::Nothing)
            << QStringLiteral("новый.txt")
            << QStringLiteral("Этот файл не существует.\nСоздать его?");
        // The typed name is relative to the dialog's folder and leads to the file
        // ReadOnlyFile::path() names, so the two spellings must stay the same.
        QTest::newRow("read-only file")
            << true << qint32(0x8000) << QStringLiteral("ro/план.txt") << int(Prepare::ReadOnlyFile)
            << QStringLiteral("план.txt")
            << QStringLiteral("Файл доступен только для чтения.\nИспользуйте другое имя.");
    }
    void checkBoxes()
    {
        QFETCH(bool, save);
        QFETCH(qint32, flags);
        QFETCH(QString, typed);
        QFETCH(int, prepare);
        QFETCH(QString, named);
        QFETCH(QString, text);
        QTemporaryDir temp;
        // Declared after `temp` so that it is destroyed first: the tmpfs must be unmounted before
        // QTemporaryDir removes the folder it lies on.
        std::unique_ptr<ReadOnlyFile> readOnly;
        if (prepare == int(Prepare::ReadOnlyFile)) {
            QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("ro")));
            readOnly = std::make_unique<ReadOnlyFile>(temp.filePath(QStringLiteral("ro")));
            if (!readOnly->ok())
                QSKIP("no read-only file can be made here (a tmpfs mount as root)");
        }
        Cdlg dlg(system.system());
        dlg.setInitDir(temp.path());
        dlg.setflags(flags);
        QString shown;
        // The script has to exist before the dialog is shown, because ShowSave() and ShowOpen()
        // return only when the dialog closes. The steps follow the user: type and accept, answer
        // the box, then give up on the dialog.
        ModalScript script({
            [&](QWidget* w) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog)
                    return false;
                auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (edit)
                    edit->setText(typed);
                // Queued, so that this step returns before accept() runs; accept() may open the
                // message box, which the next step has to handle.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                return true;
            },
            [&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box)
                    return false;
                shown = box->text();
                // A question is answered No and a plain warning Ok, so in both cases the typed
                // name is not taken and the dialog remains for the last step to reject.
                box->button(box->standardButtons() & QMessageBox::No ? QMessageBox::No
                                                                     : QMessageBox::Ok)
                    ->click();
                return true;
            },
            [](QWidget* w) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (dialog)
                    dialog->reject();
                return dialog != nullptr;
            },
        });
        if (save)
            dlg.ShowSave();
        else
            dlg.ShowOpen();
        QVERIFY(script.finished());
        QCOMPARE(shown, QString(named).replace(u'@', temp.path()) + u'\n' + text);
    }

    void readOnlyBox()
    {
        QTemporaryDir temp;
        Cdlg dlg(system.system());
        dlg.setInitDir(temp.path());
        QString caption;
        ModalScript script({[&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog)
                return false;
            if (auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("readOnly")))
                caption = box->text();
            dialog->reject();
            return true;
        }});
        dlg.ShowOpen();
        QVERIFY(script.finished());
        // The ampersand marks the keyboard shortcut, and text() returns it as part of the caption.
        QCOMPARE(caption, QStringLiteral("Открыть только для &чтения"));
    }
};

// Written out instead of QTEST_MAIN because the environment must be set before QApplication is
// constructed.
int main(int argc, char** argv)
{
    // The locale a Russian user has, for the toolkit's choice of language too.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    qunsetenv("LANGUAGE");
    QApplication app(argc, argv);
    TestFileDialogBoxesRu test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_file_dialog_boxes_ru.moc"
