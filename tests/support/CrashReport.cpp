#include "tests/support/CrashReport.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <execinfo.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pellum::test {

namespace {

const char* (*g_testName)() = nullptr;

void say(const char* text)
{
    const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)written;
}

// Lets a debugger attach to this process, then waits for it to print every thread's
// stack. False when none could be run.
bool debuggerTrace()
{
    char pid[24];
    std::snprintf(pid, sizeof pid, "%d", static_cast<int>(::getpid()));
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execlp("timeout", "timeout", "120", "gdb", "-nx", "-batch", "-p", pid, "-ex", "thread apply all bt 40",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false; // not ours to wait for (children reaped elsewhere): print the frames
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void onFatalSignal(int signal)
{
    char line[640];
    const char* test = g_testName ? g_testName() : nullptr;
    std::snprintf(line, sizeof line, "\n*** %s in %s\n", strsignal(signal), test && *test ? test : "(no test running)");
    say(line);
    if (!debuggerTrace()) {
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    }
    // The handler was reset on entry: the same signal now ends the process as it would have.
    ::raise(signal);
}

} // namespace

void installCrashReport(const char* (*testName)())
{
    g_testName = testName;
    // Loads the unwinder now rather than inside the handler.
    void* warm[1];
    ::backtrace(warm, 1);
    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        ::sigaction(signal, &action, nullptr);
}

} // namespace pellum::test
