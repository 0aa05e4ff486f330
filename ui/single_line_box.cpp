#include "ui/single_line_box.h"

#include <QLineEdit>

#include <algorithm>

namespace {

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

}  // namespace

SingleLineBox::SingleLineBox(QLineEdit* box, Watched watched)
    : QObject(box), m_box(box), m_watched(watched)
{
    if (watched == Watched::UserEdits) {
        // An edit is signalled before the change it makes; the box's own text, not the
        // signal's, since a cleaned insertion is signalled again inside the first signal.
        m_last = box->text();
        connect(box, &QLineEdit::textEdited, this, &SingleLineBox::changed);
        connect(box, &QLineEdit::textChanged, this, [this] { m_last = m_box->text(); });
        return;
    }
    m_last = firstLine(box->text());
    if (m_last != box->text())
        box->setText(m_last);
    connect(box, &QLineEdit::textChanged, this, &SingleLineBox::changed);
}

QString SingleLineBox::firstLine(const QString& inserted)
{
    QString kept;
    kept.reserve(inserted.size());
    for (QChar c : inserted) {
        if (c == u'\r' || c == u'\n')
            break;
        if (!isControl(c))
            kept += c;
    }
    return kept;
}

void SingleLineBox::changed(const QString& text)
{
    if (std::none_of(text.cbegin(), text.cend(), isControl)) {
        m_last = text;
        return;
    }
    // The inserted part ends at the cursor and starts where the text before the change
    // stops matching; what stood before and after it stays as it was.
    const QString before = m_last;
    const qsizetype end = m_box->cursorPosition();
    const qsizetype tail = text.size() - end;
    qsizetype start = 0;
    while (start < end && start < before.size() && text[start] == before[start])
        ++start;
    if (tail < 0 || tail > before.size() - start || text.right(tail) != before.right(tail)) {
        // Not one insertion into the earlier text. A user's undo or redo gives back a text
        // the box held; a text set counts as inserted whole.
        if (m_watched == Watched::UserEdits)
            m_last = text;
        else
            m_box->setText(firstLine(text));
        return;
    }
    const QString inserted = text.mid(start, end - start);
    if (std::none_of(inserted.cbegin(), inserted.cend(), isControl)) {
        m_last = text;  // typed beside control characters the program put in
        return;
    }
    const QString kept = firstLine(inserted);
    // Taken back and made again with the kept part, so that one undo still restores the
    // text as it was before the insertion.
    if (m_box->isUndoAvailable()) {
        m_box->undo();
        if (m_box->text() == before) {
            m_box->setSelection(int(start), int(before.size() - tail - start));
            m_box->insert(kept);
            return;
        }
    }
    m_box->setText(before.left(start) + kept + before.right(tail));
    m_box->setCursorPosition(int(start + kept.size()));
}
