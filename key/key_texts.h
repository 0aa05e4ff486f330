#pragma once

#include <QCoreApplication>

// The context of the key companion's translatable messages (tallowick-key_ru.ts).
class KeyTexts {
    Q_DECLARE_TR_FUNCTIONS(KeyTexts)
};
