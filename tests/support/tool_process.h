// A command-line program run as a child for a test: its standard input,
// output and error on pipes, its output collected until both streams close
// or a deadline passes (the child is then killed: nothing may hang a test).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vestora::testing {

struct ToolProcess {
    pid_t pid = -1;
    int in = -1;  // the write end of the child's standard input
    int out = -1;
    int err = -1;
};

// Starts program with args (not counting the program itself) in folder cwd,
// with TMPDIR set to tmp. pid is -1 when the pipes or the child could not be
// made.
inline ToolProcess StartTool(const std::string& program, const std::vector<std::string>& args,
                             const std::string& cwd, const std::string& tmp) {
    ToolProcess p;
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) return p;
    p.pid = fork();
    if (p.pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        setenv("TMPDIR", tmp.c_str(), 1);
        std::vector<std::string> copies = args;
        copies.insert(copies.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    p.in = inPipe[1];
    p.out = outPipe[0];
    p.err = errPipe[0];
    return p;
}

// Reads the child's output and error until both close, calling onRead after
// each piece (with what has come so far). False when the deadline came first:
// the child is then killed. The two descriptors are closed either way.
inline bool CollectOutput(ToolProcess& p, std::string& out, std::string& err,
                          std::chrono::steady_clock::time_point deadline,
                          const std::function<void(const std::string& err)>& onRead = {}) {
    pollfd fds[2] = {{p.out, POLLIN, 0}, {p.err, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    while (open > 0) {
        if (onRead) onRead(err);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || poll(fds, 2, static_cast<int>(left)) <= 0) {
            kill(p.pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    p.out = p.err = -1;
    return open == 0;
}

// What a run to its end gave: the exit status (-1 when killed by a signal)
// and the two streams.
struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
    bool ended = false;  // false: the deadline came first and the child was killed
};

// Starts program, writes in to its standard input, and collects its output
// until it ends or timeout passes.
inline ToolResult RunToEnd(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd, const std::string& tmp, const std::string& in = "",
                           std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    ToolResult run;
    ToolProcess tool = StartTool(program, args, cwd, tmp);
    if (tool.pid < 0) return run;
    signal(SIGPIPE, SIG_IGN);
    if (!in.empty()) (void)!write(tool.in, in.data(), in.size());
    close(tool.in);
    run.ended = CollectOutput(tool, run.out, run.err, std::chrono::steady_clock::now() + timeout);
    int wstatus = 0;
    waitpid(tool.pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return run;
}

}  // namespace vestora::testing
