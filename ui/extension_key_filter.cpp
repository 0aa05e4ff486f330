/*
 * Sits in front of a text box as an event filter and strips refused characters from typed input
 * before the box sees it. A key press that loses characters is replaced by a rebuilt one, while an
 * input method's commit is edited in place and passed on.
 */
#include "ui/extension_key_filter.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

ExtensionKeyFilter::ExtensionKeyFilter(QObject* box) : QObject(box), m_box(box)
{
    box->installEventFilter(this);
}

QString ExtensionKeyFilter::withoutRefused(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text)
        if (!Refused.contains(c))
            kept += c;
    return kept;
}

bool ExtensionKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_box)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString kept = withoutRefused(key->text());
        if (kept.size() == key->text().size())
            return false;
        // The same key without the refused characters: the box applies its own rules to
        // the rest (a shortcut stays a shortcut, a Ctrl key inserts nothing).
        QKeyEvent filtered(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(),
                           key->nativeVirtualKey(), key->nativeModifiers(), kept,
                           key->isAutoRepeat(), key->count());
        // This event runs through the filter again. Its text holds no refused character by now, so
        // the size test lets it pass and the recursion ends.
        QCoreApplication::sendEvent(m_box, &filtered);
        return true;
    }
    if (event->type() == QEvent::InputMethod) {
        auto* input = static_cast<QInputMethodEvent*>(event);
        const QString kept = withoutRefused(input->commitString());
        // The replacement range is handed back because setCommitString sets it to zero when it is
        // left out.
        if (kept.size() != input->commitString().size())
            input->setCommitString(kept, input->replacementStart(), input->replacementLength());
    }
    return false;
}
