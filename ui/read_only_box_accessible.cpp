/*
 * Gives assistive technology a text interface to read-only line edits through which the text can
 * be read, selected and scrolled but not changed. A factory hands out the interface when the
 * toolkit asks for one, and the toolkit then finds the text part through interface_cast. No text
 * or selection is kept here: each answer is read from the box at the time of the call. Offsets
 * count from 0, and end offsets are exclusive.
 */
#include "ui/read_only_box_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>

namespace {

// The toolkit's interface for a text box changes its text on request whatever the box's
// read-only flag says; this one offers the text and its selection only.
class ReadOnlyBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadOnlyBoxAccessible(QLineEdit* box)
        : QAccessibleWidget(box, QAccessible::EditableText)
    {}

    // The cast comes before the conversion to void*, because the text interface is a second base
    // class and may lie at another address than the object itself.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);  // never the editable text interface
    }

    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return box()->text();
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}

    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.editable = false;
        s.selectableText = true;
        return s;
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && box()->hasSelectedText()) {
            *startOffset = box()->selectionStart();
            *endOffset = *startOffset + box()->selectionLength();
        }
    }
    [[nodiscard]] int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            box()->deselect();
    }
    // A line edit has at most one selection, so an index other than 0 is ignored. Offsets become a
    // start and a length: 3 and 7 select 4 characters from 3.
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            box()->setSelection(startOffset, endOffset - startOffset);
    }
    [[nodiscard]] int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }
    [[nodiscard]] QString text(int startOffset, int endOffset) const override
    {
        return box()->text().mid(startOffset, endOffset - startOffset);
    }
    [[nodiscard]] int characterCount() const override
    {
        return static_cast<int>(box()->text().size());
    }

    [[nodiscard]] QRect characterRect(int offset) const override
    {
        const QString all = box()->text();
        if (offset < 0 || offset >= all.size())
            return {};
        // Where the text starts, scrolled as it is: from the cursor's place, the middle of
        // the rectangle the box gives input methods.
        const QFontMetrics metrics(box()->font());
        const QRect cursor = box()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // With the cursor's middle at x 50 and 30 pixels of text before it, the text starts at 20;
        // a character with 12 pixels before it then stands at 32. The origin is negative when the
        // text is scrolled far enough.
        const int origin = cursor.x() + cursor.width() / 2 -
            metrics.horizontalAdvance(all.left(box()->cursorPosition()));
        const QRect local(origin + metrics.horizontalAdvance(all.left(offset)), cursor.y(),
                          metrics.horizontalAdvance(all.mid(offset, 1)), cursor.height());
        return {box()->mapToGlobal(local.topLeft()), local.size()};
    }
    [[nodiscard]] int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = box()->mapFromGlobal(point);
        if (!box()->rect().contains(local) || box()->text().isEmpty())
            return -1;
        int at = box()->cursorPositionAt(local);  // the nearest place between characters
        // A point in the right half of character 2 gives place 3, whose character starts right of
        // the point, so the answer steps back to 2. The end of the text has no character to
        // measure and steps back at once.
        if (at > 0 &&
            (at == characterCount() ||
             local.x() < box()->mapFromGlobal(characterRect(at).topLeft()).x()))
            --at;
        return at;
    }
    // The end is visited first and the start last, so that the start is in view even when the
    // range is wider than the box. The cursor stays at the start.
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        box()->setCursorPosition(endIndex);
        box()->setCursorPosition(startIndex);
    }
    QString attributes(int /*offset*/, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    [[nodiscard]] QLineEdit* box() const { return static_cast<QLineEdit*>(widget()); }
};

// Null leaves the object to the other factories. The read-only flag is looked at only here, when
// an interface is made.
QAccessibleInterface* readOnlyBoxFactory(const QString& className, QObject* object)
{
    auto* box = qobject_cast<QLineEdit*>(object);
    if (box && box->isReadOnly() && className == QLatin1String("QLineEdit"))
        return new ReadOnlyBoxAccessible(box);
    return nullptr;
}

}  // namespace

// Factories installed later are asked first, so call this once the application object exists and
// before the boxes' interfaces are first requested.
void keepReadOnlyBoxesReadOnly()
{
    QAccessible::installFactory(readOnlyBoxFactory);
}
