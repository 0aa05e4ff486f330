#include "desktop/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <array>

namespace {

struct OwnText {
    const char* context;
    const char* source;
    const char16_t* russian;
};

// The file dialogs' checks and their read-only box, in the toolkit's context.
const std::array<OwnText, 4> kRussianTexts {{
    {"QFileDialog", "%1\nThe path does not exist.\nCheck the path and try again.",
     u"%1\nПуть не существует.\nПроверьте путь и повторите попытку."},
    {"QFileDialog", "%1\nThis file does not exist.\nCreate the file?",
     u"%1\nЭтот файл не существует.\nСоздать его?"},
    {"QFileDialog", "%1\nThe file is read-only.\nUse a different name.",
     u"%1\nФайл доступен только для чтения.\nИспользуйте другое имя."},
    {"QFileDialog", "Open as &read-only", u"Открыть только для &чтения"},
}};

// A translator over a fixed table; consulted before the translators installed earlier.
class OwnTexts : public QTranslator {
public:
    explicit OwnTexts(QObject* parent) : QTranslator(parent) {}

    [[nodiscard]] QString translate(const char* context, const char* sourceText,
                                    const char* disambiguation, int n) const override
    {
        static_cast<void>(disambiguation);
        static_cast<void>(n);
        if (!context || !sourceText)
            return {};
        for (const OwnText& text : kRussianTexts)
            if (qstrcmp(context, text.context) == 0 && qstrcmp(sourceText, text.source) == 0)
                return QString::fromUtf16(text.russian);
        return {};
    }
    [[nodiscard]] bool isEmpty() const override { return false; }
};

}  // namespace

bool installToolkitTranslations(QCoreApplication& app, const QLocale& locale)
{
    bool installed = false;
    auto* translator = new QTranslator(&app);
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installed = QCoreApplication::installTranslator(translator);
    else
        delete translator;
    if (locale.language() == QLocale::Russian)
        installed = QCoreApplication::installTranslator(new OwnTexts(&app)) || installed;
    return installed;
}
