// The toolkit's own dialog settings never reach the user's configuration and are never read
// from it: the real file dialogs, folder browser and colour dialog run in a home of the
// test's own, which already holds such settings from an earlier run.
#include "desktop/qt_dialogs.h"
#include "desktop/toolkit_settings.h"
#include "dialogs/cdlg.h"
#include "file_helpers.h"
#include "modal_script.h"

#include <QApplication>
#include <QColorDialog>
#include <QDirIterator>
#include <QFileDialog>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <clocale>
#include <memory>

#include <unistd.h>

namespace {

// Every file under a folder with its content, by path relative to the folder.
QMap<QString, QByteArray> filesUnder(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return files;
}

// A file dialog step: look at it, then close it.
ModalScript::Step onFileDialog(std::function<void(QFileDialog*)> act, bool accept)
{
    return [act, accept](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog)
            return false;
        act(dialog);
        if (accept)
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        else
            dialog->reject();
        return true;
    };
}

}  // namespace

class TestToolkitSettings : public QObject {
    Q_OBJECT

public:
    // The home and configuration folders the process was started with, and a folder that
    // an earlier run left in their settings.
    TestToolkitSettings(QString home, QString config, QString earlier)
        : m_home(std::move(home)), m_config(std::move(config)), m_earlier(std::move(earlier))
    {}

private:
    QString m_home;
    QString m_config;
    QString m_earlier;
    QMap<QString, QByteArray> m_homeBefore;
    QMap<QString, QByteArray> m_configBefore;
    std::unique_ptr<QtDialogs> m_dialogs;
    QTemporaryDir m_work;

    void expectConfigurationUnchanged()
    {
        QCOMPARE(filesUnder(m_config), m_configBefore);
        QCOMPARE(filesUnder(m_home + QStringLiteral("/.config")), m_homeBefore);
    }

private slots:
    void initTestCase()
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        QCOMPARE(qEnvironmentVariable("HOME"), m_home);
        QCOMPARE(qEnvironmentVariable("XDG_CONFIG_HOME"), m_config);
        m_configBefore = filesUnder(m_config);
        m_homeBefore = filesUnder(m_home + QStringLiteral("/.config"));
        QVERIFY(m_configBefore.contains(QStringLiteral("QtProject.conf")));
        QVERIFY(m_work.isValid());
        m_dialogs = std::make_unique<QtDialogs>();
        QVERIFY(!ToolkitSettings::folder().isEmpty());
        QVERIFY(!ToolkitSettings::folder().startsWith(m_home));
        QVERIFY(!ToolkitSettings::folder().startsWith(m_config));
    }

    void cleanupTestCase() { m_dialogs.reset(); }

    void fileDialogsAndFolderBrowser()
    {
        const QString chosen = m_work.filePath(QStringLiteral("выбранный"));
        QVERIFY(QDir().mkpath(chosen));
        Cdlg dlg(m_dialogs->system());

        QStringList sideBar, history;
        ModalScript browse({onFileDialog(
            [&](QFileDialog* d) {
                for (const QUrl& url : d->sidebarUrls())
                    sideBar << url.toLocalFile();
                history = d->history();
                d->setDirectory(chosen);
            },
            true)});
        dlg.ShowFolder();
        QVERIFY(browse.finished());
        QCOMPARE(dlg.InitDir(), chosen);
        // Nothing of the earlier run is offered.
        QVERIFY2(!sideBar.contains(m_earlier), qPrintable(sideBar.join(u',')));
        QVERIFY2(!history.contains(m_earlier), qPrintable(history.join(u',')));
        expectConfigurationUnchanged();

        dlg.setCancelError(true);
        dlg.setFilter(QStringLiteral("Текстовые файлы|*.txt"));
        dlg.setFileName(QStringLiteral("план.txt"));
        QStringList saveHistory;
        ModalScript save({onFileDialog([&](QFileDialog* d) { saveHistory = d->history(); }, true)});
        dlg.ShowSave();
        QVERIFY(save.finished());
        QCOMPARE(dlg.FileName(), chosen + QStringLiteral("/план.txt"));
        // Within the run the toolkit still remembers where its dialogs have been.
        QVERIFY2(saveHistory.contains(chosen), qPrintable(saveHistory.join(u',')));
        QVERIFY(!saveHistory.contains(m_earlier));
        expectConfigurationUnchanged();

        dlg.setCancelError(false);
        ModalScript open({onFileDialog([](QFileDialog*) {}, false)});
        dlg.ShowOpen();
        QVERIFY(open.finished());
        expectConfigurationUnchanged();
    }

    // What a killed process left is removed; what is not plainly such a leftover of this
    // user's stays.
    void leftBehindRemoved()
    {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        QVERIFY(ended.waitForStarted());
        const QString gone = QString::number(ended.processId());
        QVERIFY(ended.waitForFinished());
        const QString alive = QString::number(QCoreApplication::applicationPid());
        const auto folder = [&](const QString& name) {
            const QString path = temp.filePath(name);
            return QDir().mkpath(path + QStringLiteral("/sub")) &&
                makeFiles(path, {QStringLiteral("QtProject.conf"), QStringLiteral("sub/f")});
        };
        const QString killed = QStringLiteral("tallowick-toolkit-%1-aB3xY9").arg(gone);
        const QString earlierVersion = QStringLiteral("tallowick-toolkit-Qw12Er");
        const QString running = QStringLiteral("tallowick-toolkit-%1-zzzzzz").arg(alive);
        const QString notOurs = QStringLiteral("tallowick-toolkit-%1-abc").arg(gone);
        const QString link = QStringLiteral("tallowick-toolkit-%1-linked").arg(gone);
        const QString aFile = QStringLiteral("tallowick-toolkit-%1-asfile").arg(gone);
        const QString otherUser = QStringLiteral("tallowick-toolkit-%1-nobody").arg(gone);
        for (const QString& name : {killed, earlierVersion, running, notOurs})
            QVERIFY(folder(name));
        QVERIFY(folder(QStringLiteral("target")));
        // A link to a folder holding a link out: neither target is touched.
        QVERIFY(QFile::link(temp.filePath(QStringLiteral("target")), temp.filePath(link)));
        QVERIFY(QFile::link(temp.filePath(QStringLiteral("target")),
                            temp.filePath(killed + QStringLiteral("/out"))));
        QVERIFY(makeFiles(temp.path(), {aFile}));
        const bool root = ::geteuid() == 0;
        if (root) {
            QVERIFY(folder(otherUser));
            QVERIFY(::chown(QFile::encodeName(temp.filePath(otherUser)).constData(), 65534,
                            65534) == 0);
        }

        ToolkitSettings::removeLeftBehind(temp.path());

        QVERIFY(!QFileInfo::exists(temp.filePath(killed)));
        QVERIFY(!QFileInfo::exists(temp.filePath(earlierVersion)));
        for (const QString& kept : {running, notOurs})
            QVERIFY2(QFileInfo::exists(temp.filePath(kept + QStringLiteral("/sub/f"))),
                     qPrintable(kept));
        QVERIFY(QFileInfo(temp.filePath(link)).isSymLink());
        QVERIFY(QFileInfo::exists(temp.filePath(QStringLiteral("target/sub/f"))));
        QVERIFY(QFileInfo(temp.filePath(aFile)).isFile());
        if (root)
            QVERIFY(QFileInfo::exists(temp.filePath(otherUser + QStringLiteral("/sub/f"))));
    }

    void colorDialog()
    {
        // The earlier run's custom colour is not read back.
        QVERIFY(QColorDialog::customColor(0) != QColor(0x12, 0x34, 0x56));
        Cdlg dlg(m_dialogs->system());
        dlg.setflags(0x3);  // start on RGBResult, custom part open
        dlg.setRGBResult(0x00563412);
        ModalScript steps({onDialog<QColorDialog>(
            [](QColorDialog* d) {
                d->setCurrentColor(QColor(0x65, 0x43, 0x21));
                QColorDialog::setCustomColor(1, QColor(0x65, 0x43, 0x21));
            },
            true)});
        dlg.ShowColor();
        QVERIFY(steps.finished());
        QCOMPARE(dlg.RGBResult(), 0x00214365);
        expectConfigurationUnchanged();
    }
};

int main(int argc, char* argv[])
{
    // A home and a configuration folder of this test, set before the toolkit starts, holding
    // the toolkit's settings as an earlier run would have left them.
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    const QString home = root.filePath(QStringLiteral("home"));
    const QString config = root.filePath(QStringLiteral("config"));
    const QString earlier = root.filePath(QStringLiteral("home/прошлый запуск"));
    if (!QDir().mkpath(earlier) || !QDir().mkpath(config))
        return 1;
    const QString earlierUrl = QUrl::fromLocalFile(earlier).toString();
    const QByteArray conf = QStringLiteral("[FileDialog]\n"
                                           "history=%1\n"
                                           "lastVisited=%1\n"
                                           "shortcuts=%1\n"
                                           "[Qt]\n"
                                           "customColors\\0=4279383126\n")
                                .arg(earlierUrl)
                                .toUtf8();
    QFile file(config + QStringLiteral("/QtProject.conf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(conf) != conf.size())
        return 1;
    file.close();
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());

    QApplication app(argc, argv);
    TestToolkitSettings test(home, config, earlier);
    return QTest::qExec(&test, argc, argv);
}

#include "test_toolkit_settings.moc"
