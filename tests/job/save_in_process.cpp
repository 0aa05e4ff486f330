// Saves a plan through the Save command, as the window would, in a process of its own: for the
// tests that run Save as another user or kill it part way.
//
//     save_in_process PATH [ROWS]
//
// PATH is the name the save dialog answers; ROWS, when given, a plan of that many long rows in
// place of the two-row example. Each message box shown goes to standard output, one a line.
// Exit status: 0 written, 1 failed, 2 cancelled.

#include "example_plan.h"
#include "fake_dialogs.h"
#include "fake_message_boxes.h"
#include "string_plan_list.h"

#include "dialogs/cdlg.h"
#include "job/save_command.h"
#include "platform/path_bytes.h"
#include "platform/posix_file_system.h"

#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    const QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: save_in_process PATH [ROWS]\n", stderr);
        return 3;
    }
    QStringList sources = kExampleSources, destinations = kExampleDestinations;
    if (argc > 2) {
        sources.clear();
        destinations.clear();
        makeLongPlan(std::atoi(argv[2]), sources, destinations);
    }
    FakeDialogs dialogs;
    Cdlg cdlg {dialogs.system()};
    StringPlanList bat1(sources), bat2(destinations);
    PosixFileSystem fs;
    FakeMessageBoxes messages;
    dialogs.files.fileAnswers.append(FakeFileDialogSystem::FileAnswer::chosen(
        PathBytes::decode(QByteArrayView(argv[1], static_cast<qsizetype>(std::strlen(argv[1]))))));
    const SaveCommand::Outcome outcome = SaveCommand(cdlg, bat1, bat2, fs, messages).run();
    for (const FakeMessageBoxes::Shown& shown : messages.shown)
        std::printf("%s\n", shown.text.toUtf8().constData());
    return outcome == SaveCommand::Outcome::Written ? 0
        : outcome == SaveCommand::Outcome::Failed   ? 1
                                                    : 2;
}
