/*
 * Gives widgets 32-bit handles through one registry with a map for each direction. handleFor()
 * reuses or issues a handle, and the widget's destroyed signal drops both entries.
 */
#include "desktop/window_handles.h"

#include "dialogs/handle_table.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace {

struct Registry {
    HandleTable<QPointer<QWidget>> table {0x10000};
    QHash<const QWidget*, qint32> byWindow;
};

Registry& registry()
{
    static Registry r;
    return r;
}

}  // namespace

namespace WindowHandles {

qint32 handleFor(QWidget* window)
{
    if (!window)
        return 0;
    Registry& r = registry();
    const auto found = r.byWindow.constFind(window);
    if (found != r.byWindow.constEnd())
        return found.value();
    const qint32 handle = r.table.issue(QPointer<QWidget>(window));
    r.byWindow.insert(window, handle);
    // The captured pointer serves only as a hash key and is not dereferenced. Without the removal,
    // a new widget at the same address would inherit the old handle.
    QObject::connect(window, &QObject::destroyed, [handle, window] {
        Registry& reg = registry();
        reg.table.release(handle);
        reg.byWindow.remove(window);
    });
    return handle;
}

QWidget* resolve(qint32 handle)
{
    const QPointer<QWidget>* window = registry().table.resolve(handle);
    return window ? window->data() : nullptr;
}

}  // namespace WindowHandles
