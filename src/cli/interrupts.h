// Ctrl+C, a quit key, a hang-up or a termination request while the tool runs.
// The handlers only note it, in the core's file layer: a blocked password
// read returns, every file call gives way, the work file is still removed,
// and the tool ends with kExitInterrupted having printed no figures.
#pragma once

#include <csignal>
#include <cstdio>

namespace vestora::cli {

// SIGINT, SIGQUIT, SIGTERM and SIGHUP, without restart so that a blocked read
// returns at once; SIGPIPE is ignored, so that a closed output is an error
// the tool reports.
void InstallInterruptHandlers();
bool Interrupted();

// The stop signals held for as long as the object lives, so that the flag
// can be looked at before a wait, or before the figures go out, without one
// slipping in between.
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
    // The mask to wait with: the signals come through only while waiting.
    const sigset_t* waiting() const { return &before_; }

private:
    sigset_t before_{};
};

// What the commands print, held back until the tool knows that it was not
// interrupted. Where memory cannot hold it, the commands print straight to
// out.
class HeldOutput {
public:
    explicit HeldOutput(std::FILE* out);
    ~HeldOutput();
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;

    std::FILE* file() const { return held_ ? held_ : out_; }
    // Passes what was printed on to out; after an interrupt it is dropped.
    void Release();

private:
    std::FILE* out_;
    std::FILE* held_ = nullptr;
    char* text_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace vestora::cli
