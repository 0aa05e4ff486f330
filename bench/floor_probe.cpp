// The floor for copying a folder's files into an empty folder on this machine: each file
// copied into an anonymous new file (O_TMPFILE) by copy_file_range and named by linkat, on
// four threads, then one syncfs of the destination. No window, no plan, no checks beyond
// each call's result. Prints the wall time of the copies and the flush.
//
//   floor_probe SRC DST      (DST an empty folder)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 4;

[[nodiscard]] bool copyOne(const std::string& from, int folder, const std::string& name)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info {};
    bool ok = fstat(in, &info) == 0;
    const int out = ok ? openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644) : -1;
    ok = out >= 0;
    for (off_t left = info.st_size; ok && left > 0;) {
        const ssize_t done =
            copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        ok = done > 0;
        left -= done;
    }
    if (ok) {
        const std::string self = "/proc/self/fd/" + std::to_string(out);
        ok = linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    if (out >= 0)
        close(out);
    close(in);
    return ok;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fputs("usage: floor_probe SRC DST\n", stderr);
        return 2;
    }
    const std::string source = argv[1];
    std::vector<std::string> files;
    if (DIR* dir = opendir(source.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_type == DT_REG)
                files.push_back(source + '/' + entry->d_name);
        closedir(dir);
    }
    const int folder = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || files.empty()) {
        std::fputs("floor_probe: no files or no destination folder\n", stderr);
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    std::atomic<size_t> next {0};
    std::atomic<int> failed {0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&] {
            for (size_t i = next++; i < files.size(); i = next++)
                if (!copyOne(files[i], folder, std::to_string(i) + ".bin"))
                    ++failed;
        });
    for (std::thread& worker : workers)
        worker.join();
    const auto copied = std::chrono::steady_clock::now();
    const bool synced = syncfs(folder) == 0;
    const auto end = std::chrono::steady_clock::now();
    close(folder);

    const auto seconds = [](auto from, auto to) {
        return std::chrono::duration<double>(to - from).count();
    };
    std::printf("files %zu failures %d seconds %.6f flush %.6f\n", files.size(), failed.load(),
                seconds(start, end), seconds(copied, end));
    return failed == 0 && synced ? 0 : 1;
}
