#pragma once

#include <QByteArray>

#include <dlfcn.h>

// The test's side of the fault library (fault_shim.cpp), loaded into the test by LD_PRELOAD
// (tallowick_preload_fault_shim in tests/support/CMakeLists.txt). A test that needs it skips
// when it is not loaded:
//
//     if (!FaultShim::loaded())
//         QSKIP("needs the fault library (LD_PRELOAD)");
//     FaultShim faults("all", "link,fchmod");  // every call interrupted once; FAT-like
//
// The faults hold for the life of the object, in every thread of the process.
class FaultShim {
public:
    explicit FaultShim(const char* eintr, const char* refuse = "")
    {
        if (auto* set = function<Set>("tallowick_faults_set"))
            set(eintr, refuse);
    }
    ~FaultShim()
    {
        if (auto* set = function<Set>("tallowick_faults_set"))
            set("", "");
    }
    FaultShim(const FaultShim&) = delete;
    FaultShim& operator=(const FaultShim&) = delete;

    static bool loaded() { return function<Set>("tallowick_faults_set") != nullptr; }

    // How often the named call reached the system since the last reset.
    static unsigned long count(const char* call)
    {
        auto* f = function<Count>("tallowick_faults_count");
        return f ? f(call) : 0;
    }
    // Kills the process (SIGKILL) on its `nth` call of `call` from now on, before the call
    // does anything. For a child process made for the purpose.
    static void killAt(const char* call, unsigned long nth = 1)
    {
        if (auto* f = function<KillAt>("tallowick_faults_kill_at"))
            f(call, nth);
    }
    // Fails the `nth` call of `call` from now on with `err`, doing nothing ("create" and
    // "fsync-file" name the opens that make a file and the flushes of a file).
    static void failAt(const char* call, unsigned long nth, int err)
    {
        if (auto* f = function<FailAt>("tallowick_faults_fail_at"))
            f(call, nth, err);
    }
    // Every write writes half of what it is given.
    static void shortWrites(bool on)
    {
        if (auto* f = function<ShortWrites>("tallowick_faults_short_writes"))
            f(on);
    }
    // The calls that make, write, flush and name files, in the order made since logStart():
    // "create,pwrite,fsync-file,renameat,fsync-dir,".
    static void logStart()
    {
        if (auto* f = function<Reset>("tallowick_faults_log_start"))
            f();
    }
    static QByteArray log()
    {
        auto* f = function<Log>("tallowick_faults_log");
        return f ? QByteArray(f()) : QByteArray();
    }
    static void resetCounts()
    {
        if (auto* f = function<Reset>("tallowick_faults_reset_counts"))
            f();
    }

private:
    using Set = void(const char*, const char*);
    using Count = unsigned long(const char*);
    using Reset = void();
    using KillAt = void(const char*, unsigned long);
    using FailAt = void(const char*, unsigned long, int);
    using ShortWrites = void(bool);
    using Log = const char*();

    template <typename F>
    static F* function(const char* name)
    {
        return reinterpret_cast<F*>(::dlsym(RTLD_DEFAULT, name));
    }
};
