#pragma once

#include <string>
#include <thread>

// What the program sets up for itself before the toolkit starts.
namespace StartUp {

// Raises the soft limit on open descriptors to the hard one and returns the soft limit in
// force afterwards (-1 when it cannot be read).
long raiseDescriptorLimit();

// How many worker threads the toolkit may keep (each holds descriptors of its own) when
// `limit` descriptors are allowed; 0 leaves the toolkit's own choice.
int workerThreadsFor(long limit);

// The arguments the toolkit is given: the program's name only, so that none of its own
// options (-platform, -style, -qwindowtitle, ...) reaches it. The pointers stay valid for
// the program's lifetime.
struct ToolkitArguments {
    int argc;
    char** argv;
};
ToolkitArguments toolkitArguments(int argc, char** argv);

// A session bus, or accessibility bus, that takes a connection and then says nothing would
// hold the toolkit up for good (its accessibility layer waits for it before the window
// opens). Each such bus is set aside for this run; the text returned, for standard error,
// says which (empty when every bus answered).
std::string setAsideSilentBuses(int timeoutMs);

// The system's font configuration read on a thread of its own while the toolkit connects to
// the display: the window's first text then finds it read. Joined when it goes out of scope.
class FontsWarmUp {
public:
    FontsWarmUp();
    ~FontsWarmUp();
    FontsWarmUp(const FontsWarmUp&) = delete;
    FontsWarmUp& operator=(const FontsWarmUp&) = delete;

private:
    std::thread m_thread;
};

}  // namespace StartUp
