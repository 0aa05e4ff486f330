#pragma once

#include "fake_busy_pointer.h"
#include "fake_dialogs.h"
#include "fake_message_boxes.h"
#include "main_controls.h"

#include "desktop/qt_event_pump.h"
#include "platform/clock_random_source.h"
#include "platform/posix_file_system.h"
#include "ui/main_window.h"

// The real main window over the real file system and event processing, with fake dialogs,
// boxes and pointer: what the benchmarks drive.
struct BenchWindow {
    PosixFileSystem fs;
    FakeMessageBoxes messages;
    FakeBusyPointer pointer;
    QtEventPump events;
    FakeDialogs dialogs;
    ClockRandomSource random;
    Main main {{fs, messages, pointer, events, dialogs.system(), random}};
};
