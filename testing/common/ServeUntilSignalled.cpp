#include "testing/common/ServeUntilSignalled.h"

#include <csignal>
#include <exception>
#include <iostream>

namespace pellum::standin {

int serveUntilSignalled(const std::string& name, const std::function<void()>& start, const std::function<void()>& stop)
{
    // Blocked before any server thread exists, so that only sigwait below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        start();
        int received = 0;
        sigwait(&signals, &received);
        std::cout << name << ": stopping" << std::endl;
        stop();
    } catch (const std::exception& e) {
        std::cerr << name << ": " << e.what() << std::endl;
        return 1;
    }
    return 0;
}

} // namespace pellum::standin
