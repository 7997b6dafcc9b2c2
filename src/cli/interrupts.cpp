#include "interrupts.h"

#include "storage/file_layer.h"

#include <csignal>
#include <cstdlib>

#include <pthread.h>

namespace vestora::cli {

namespace {

extern "C" void NoteInterrupt(int) { RequestInterrupt(); }

}  // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked read returns at once
    // SIGHUP last: a test waits for its handler to know that all are there.
    for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool Interrupted() { return InterruptRequested(); }

InterruptsHeld::InterruptsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
}

InterruptsHeld::~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

HeldOutput::HeldOutput(std::FILE* out) : out_(out), held_(open_memstream(&text_, &size_)) {}

HeldOutput::~HeldOutput() {
    if (held_) std::fclose(held_);
    std::free(text_);
}

void HeldOutput::Release() {
    if (!held_) return;
    // Closing the stream makes text_ and size_ final.
    std::fclose(held_);
    held_ = nullptr;
    if (!Interrupted() && size_ > 0) std::fwrite(text_, 1, size_, out_);
}

}  // namespace vestora::cli
