/*
 * Shows a message box with one OK button and waits until the user closes it, using the
 * application's name when no title is given.
 */
#include "desktop/qt_message_boxes.h"

#include <QApplication>
#include <QMessageBox>

void QtMessageBoxes::show(const QString& text, MessageIcon icon, const QString& title)
{
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
    case MessageIcon::None:
        break;
    case MessageIcon::Critical:
        qtIcon = QMessageBox::Critical;
        break;
    case MessageIcon::Question:
        qtIcon = QMessageBox::Question;
        break;
    case MessageIcon::Warning:
        qtIcon = QMessageBox::Warning;
        break;
    case MessageIcon::Information:
        qtIcon = QMessageBox::Information;
        break;
    }
    const QString caption = title.isEmpty() ? QApplication::applicationName() : title;
    QMessageBox box(qtIcon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    // The user must see the box even while the pointer shows busy.
    const bool busy = QApplication::overrideCursor() != nullptr;
    // Override cursors form a stack: the arrow goes on top of the busy pointer and is taken off
    // after the box closes, which brings the busy pointer back. Without one, nothing is pushed or
    // popped.
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
}
