// Runs a piece of a test in a child process, for calls that could block for
// ever (a FIFO's open, a full pipe, a signal awaited): the child that does not
// end in time is killed, so that the test fails instead of hanging.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vestora::testing {

struct ChildOutcome {
    bool ended = false;  // false: killed at the deadline
    int exitCode = -1;   // the child's exit status; -1 when a signal ended it
    std::string note;    // what the body wrote into its note, for the failure message
};

// Runs body in a forked child, which exits with what body returns. body must
// not use the test framework's assertions: they would be lost with the child.
// It may write a few words into its note.
inline ChildOutcome RunInChild(const std::function<int(std::string& note)>& body,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    ChildOutcome outcome;
    int notes[2];
    if (::pipe(notes) != 0) return outcome;
    const pid_t pid = ::fork();
    if (pid < 0) return outcome;
    if (pid == 0) {
        ::close(notes[0]);
        std::string note;
        const int code = body(note);
        (void)!::write(notes[1], note.data(), note.size());
        ::_exit(code);
    }
    ::close(notes[1]);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(notes[0]);
            outcome.note = "killed after the deadline";
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    outcome.ended = true;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    char buffer[512];
    for (ssize_t got; (got = ::read(notes[0], buffer, sizeof buffer)) > 0;)
        outcome.note.append(buffer, static_cast<std::size_t>(got));
    ::close(notes[0]);
    return outcome;
}

}  // namespace vestora::testing
