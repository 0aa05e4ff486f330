/*
 * Checks that installing the toolkit's translations reports failure and changes no text for a
 * language without them, and gives Russian button texts where the Russian ones are installed.
 */
#include "desktop/qt_translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>

class TestToolkitTranslations : public QObject {
    Q_OBJECT

private slots:
    void unknownLanguageLeavesTheTextsAlone()
    {
        QVERIFY(!installToolkitTranslations(*QCoreApplication::instance(), QLocale(QLocale::Zulu)));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }

    void russianSystemGetsRussianButtons()
    {
        // A false return means that no translation was found, which depends on the machine, so the
        // test skips instead of failing.
        if (!installToolkitTranslations(*QCoreApplication::instance(), QLocale(QLocale::Russian)))
            QSKIP("the toolkit's translations are not installed (qt6-translations-l10n)");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    }
};

QTEST_GUILESS_MAIN(TestToolkitTranslations)
#include "test_toolkit_translations.moc"
