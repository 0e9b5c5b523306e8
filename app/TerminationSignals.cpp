/*
 * Routes SIGTERM and SIGINT through a socket pair. The handler writes one byte, and a socket
 * notifier on the event loop reads it and emits requested once. The destructor puts back the
 * handlers that were there before.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The pair lives at file scope so that the handler, which has no object, can reach it.
int SignalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &byte, 1);
}
}  // namespace

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {
    // A signal handler may only write to a pipe; the event loop reads it.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0) return;
    Notifier_ = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
    connect(Notifier_, &QSocketNotifier::activated, this, [this] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(SignalPipe[0], &byte, 1);
        // Each signal's byte is read, but only the first signal emits.
        const bool first = !Requested_;
        Requested_ = true;
        if (first) emit requested();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &PreviousTerm_);
    sigaction(SIGINT, &action, &PreviousInt_);
}

// The old handlers come back before the pair is closed, so no signal writes to a closed
// descriptor.
TTerminationSignals::~TTerminationSignals() {
    if (!Notifier_) return;
    sigaction(SIGTERM, &PreviousTerm_, nullptr);
    sigaction(SIGINT, &PreviousInt_, nullptr);
    delete Notifier_;
    ::close(SignalPipe[0]);
    ::close(SignalPipe[1]);
    SignalPipe[0] = SignalPipe[1] = -1;
}
