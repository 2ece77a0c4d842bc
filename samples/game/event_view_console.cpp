/*
 * Prints each line to standard output and ends its run on a termination signal. make_console_view
 * blocks the signals, and run then takes one with sigwait.
 */
#include <csignal>
#include <cstdio>
#include <mutex>

#include <pthread.h>

#include "event_view_impl.hpp"

namespace sample {
namespace {

class ConsoleView final : public EventView {
public:
    explicit ConsoleView(sigset_t signals) : signals_(signals) {}

    void show(const std::string& line) override {
        std::lock_guard lock(mutex_);
        std::printf("%s\n", line.c_str());
        // Into a pipe or a file stdout is fully buffered, so without the flush lines would appear
        // late.
        std::fflush(stdout);
    }

    void run() override {
        int received = 0;
        sigwait(&signals_, &received);
    }

private:
    sigset_t signals_;
    std::mutex mutex_;
};

}  // namespace

std::unique_ptr<EventView> make_console_view() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Threads inherit this mask; one started earlier would keep the signals unblocked, and their
    // default action would end the process instead of waking sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return std::make_unique<ConsoleView>(signals);
}

}  // namespace sample
