/*
 * Pushes one wait cursor onto Qt's override stack while busy; the destructor pops it if still
 * there.
 */
#include "desktop/qt_busy_pointer.h"

#include <QApplication>

QtBusyPointer::~QtBusyPointer()
{
    setBusy(false);
}

void QtBusyPointer::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
