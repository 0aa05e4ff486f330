#pragma once

class QCoreApplication;
class QLocale;

// The toolkit's own texts (dialog buttons, file dialog labels) in the language of the
// given locale, where the system has them; then, over them, the texts our file dialogs add
// in the toolkit's name that its own translation lacks. True when a translation was
// installed.
bool installToolkitTranslations(QCoreApplication& app, const QLocale& locale);
