/*
 * Settles the process environment first, then builds the toolkit, then the window, whose event
 * loop gives the exit status. If no display answers, it ends with status 2 before any QApplication
 * exists. The platform choice and the silent buses reach the toolkit through environment
 * variables, so both steps must come before QApplication is constructed.
 */
#include "app/display_check.h"
#include "app/start_up.h"
#include "desktop/qt_busy_pointer.h"
#include "desktop/qt_dialogs.h"
#include "desktop/qt_event_pump.h"
#include "desktop/qt_message_boxes.h"
#include "desktop/qt_translations.h"
#include "desktop/session/session_bus.h"
#include "platform/clock_random_source.h"
#include "platform/posix_file_system.h"
#include "ui/main_window.h"
#include "ui/program_icon.h"
#include "ui/screen_twips.h"

#include <QApplication>
#include <QLocale>
#include <QThreadPool>

#include <cstdio>

int main(int argc, char* argv[])
{
    const long descriptors = StartUp::raiseDescriptorLimit();
    const DisplayCheck::Choice display = DisplayCheck::choose();
    if (display.outcome == DisplayCheck::Choice::None) {
        const std::string message =
            DisplayCheck::noDisplayMessage(display, argc > 0 && argv[0] ? argv[0] : "");
        std::fputs(message.c_str(), stderr);
        return 2;
    }
    DisplayCheck::apply(display);
    // Read while the toolkit connects: the window's first text needs it.
    const StartUp::FontsWarmUp fonts;
    const std::string buses = StartUp::setAsideSilentBuses(SessionBus::kAnswerTimeoutMs);
    std::fputs(buses.c_str(), stderr);
    // The program reads no command line: the toolkit gets the program's name alone.
    StartUp::ToolkitArguments toolkit = StartUp::toolkitArguments(argc, argv);
    ScreenTwips::useWholeScaleFactors();
    // QApplication keeps a reference to argc, so `toolkit` is declared first and outlives it.
    QApplication app(toolkit.argc, toolkit.argv);
    // A limit of 64 descriptors gives (64 - 24) / 8 = 5 threads; 0, for an unreadable limit or one
    // of 256 and more, keeps the pool's default.
    if (const int threads = StartUp::workerThreadsFor(descriptors); threads > 0)
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    QApplication::setApplicationName(QStringLiteral("Tallowick"));
    QApplication::setDesktopFileName(QStringLiteral("tallowick"));
    QApplication::setWindowIcon(programIcon());
    installToolkitTranslations(app, QLocale::system());

    // These are declared before the window, so they are destroyed after it.
    PosixFileSystem fileSystem;
    QtMessageBoxes messages;
    QtBusyPointer pointer;
    QtEventPump events;
    QtDialogs dialogs;
    ClockRandomSource random;

    Main window({fileSystem, messages, pointer, events, dialogs.system(), random});
    window.show();
    return QApplication::exec();
}
