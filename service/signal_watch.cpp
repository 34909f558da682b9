/*
 * Turns SIGTERM and SIGINT into service control codes delivered on one watcher thread. Start opens
 * a signalfd for the two signals and an eventfd used only to wake the thread, then polls both;
 * Stop writes the eventfd, joins the thread, and only then closes the descriptors, so neither is
 * closed while the thread still polls it.
 */
#include "service/signal_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>

#include "service/scm.h"

namespace service {
namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

void BlockStopSignals() {
    sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool StopSignalWatcher::Start(Callback callback) {
    // A second Start while the thread runs keeps the first callback and reports success.
    if (thread_.joinable()) return true;
    sigset_t set = StopSignals();
    signalFd_ = signalfd(-1, &set, SFD_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    if (signalFd_ < 0 || wakeFd_ < 0) {
        Stop();
        return false;
    }
    thread_ = std::thread([this, callback = std::move(callback)] {
        for (;;) {
            pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            // A failed poll, for example one interrupted by a signal, simply polls again.
            if (poll(fds, 2, -1) < 0) continue;
            // A wake from Stop ends the thread even if a signal is pending at the same time.
            if (fds[1].revents) return;
            if (fds[0].revents) {
                signalfd_siginfo info{};
                if (read(signalFd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
                // SIGINT becomes a shutdown control and SIGTERM a stop control.
                callback(info.ssi_signo == SIGINT ? kControlShutdown : kControlStop);
            }
        }
    });
    return true;
}

void StopSignalWatcher::Stop() {
    if (thread_.joinable()) {
        std::uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    if (signalFd_ >= 0) close(signalFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
    signalFd_ = wakeFd_ = -1;
}

}  // namespace service
