#include "app/stop_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vestora::app {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The handler's one way out: the signal's number written to this socket.
// A signal is the process's own, so its handler's descriptor is too.
volatile std::sig_atomic_t gSignalSocket = -1;

extern "C" void OnStopSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (gSignalSocket >= 0) (void)!::write(gSignalSocket, &number, 1);
    errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> onStop, QObject* parent)
    : QObject(parent), onStop_(std::move(onStop)) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) return;
    gSignalSocket = pair[1];
    notifier_ = new QSocketNotifier(pair[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::Stop);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kStopSignals) ::sigaction(s, &action, nullptr);
}

StopSignals::~StopSignals() {
    for (int s : kStopSignals) ::signal(s, SIG_DFL);
    if (notifier_) {
        const int read = static_cast<int>(notifier_->socket());
        notifier_->setEnabled(false);
        ::close(read);
        ::close(gSignalSocket);
        gSignalSocket = -1;
    }
}

void StopSignals::Stop() {
    unsigned char number = 0;
    if (::read(static_cast<int>(notifier_->socket()), &number, 1) != 1) return;
    try {
        if (onStop_) onStop_(number);
    } catch (...) {
        // Nothing may keep the program from ending now.
    }
    // Ends as the signal ends a program that does not catch it.
    ::signal(number, SIG_DFL);
    ::raise(number);
}

}  // namespace vestora::app
