// vestora_cli_bench: vestora-cli as a whole process on the large account.
//   cli_status  a status, start to exit, against a cp of the account file,
//               the two in turn (each pair in both orders by turns), the
//               ratio of the medians of 15 pairs                 limit 3
//               (the copy goes to a folder in memory, /dev/shm where there
//               is one, so that the disk's write-back never holds it up and
//               it moves the file through memory as the status does)
//   cli_stop    the longest time from a stop signal (SIGINT, SIGTERM,
//               SIGHUP, SIGQUIT by turns) to the tool's exit, the signal
//               sent at points spread over long commands (a grid of many
//               dates, a status of many options, the summary, the export,
//               the list)                                       limit 100 ms
// It ends with one line per target, "target NAME ratio R limit L ok" or
// "target NAME ms M limit L ok" (or "over"), for scripts.
//
//   cmake --build build --target vestora_cli_bench && ./build/bench/vestora_cli_bench
#include "large_account.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace la = vestora::large_account;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Starts program with args in folder, output to /dev/null.
pid_t Start(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2}) dup2(null, fd);
        if (chdir(folder.c_str()) != 0) _exit(126);
        std::vector<std::string> copies = args;
        copies.insert(copies.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Milliseconds of one whole run; a run that fails ends the benchmark.
double TimedRun(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    const auto start = Clock::now();
    const int status = Wait(Start(program, args, folder));
    const double ms = Ms(Clock::now() - start);
    if (status != 0) {
        std::fprintf(stderr, "vestora_cli_bench: %s ended with %d\n", program.c_str(), status);
        std::exit(1);
    }
    return ms;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// True once pid has its own handler for SIGHUP, the last stop signal the
// tool installs: a signal before that would end it unhandled.
bool CatchesStops(pid_t pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return false;
    char line[256];
    bool caught = false;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long mask = 0;
        if (std::sscanf(line, "SigCgt: %llx", &mask) == 1) caught = (mask >> (SIGHUP - 1)) & 1;
    }
    std::fclose(f);
    return caught;
}

struct Stop {
    double ms = 0;  // from the signal to the exit
    int status = 0;
};

Stop StopAfter(const std::string& cli, const std::vector<std::string>& args, const std::string& folder,
               int signal, double delayMs) {
    const pid_t pid = Start(cli, args, folder);
    const auto start = Clock::now();
    while (!CatchesStops(pid) && Ms(Clock::now() - start) < 5000) usleep(100);
    while (Ms(Clock::now() - start) < delayMs) usleep(100);
    const auto sent = Clock::now();
    kill(pid, signal);
    const int status = Wait(pid);
    return {Ms(Clock::now() - sent), status};
}

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vestora-cli-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "vestora_cli_bench: cannot make a folder for the account\n");
        return 1;
    }
    const std::string folder = pattern;
    const la::AccountShape shape = la::LargeShape();
    const std::string file = shape.name + ".kvt";
    if (!la::WriteBytes(folder + "/" + file, la::AccountImage(la::PlanAccount(shape)))) return 1;
    const std::string cli = VESTORA_CLI;
    const std::string cp = "/bin/cp";
    const std::vector<std::string> status = {"--today", "06/15/2025", "status", file};
    // The copy's folder in memory where the system has one.
    std::string shm = "/dev/shm/vestora-cli-bench-XXXXXX";
    const bool inMemory = std::filesystem::is_directory("/dev/shm") && ::mkdtemp(shm.data());
    const std::string copyTo = inMemory ? shm + "/copy.kvt" : folder + "/copy.kvt";
    const std::vector<std::string> copy = {file, copyTo};

    // The status against the copy, each pair in both orders by turns, so
    // that neither side always runs on caches the other warmed.
    TimedRun(cli, status, folder);
    TimedRun(cp, copy, folder);
    constexpr int kPairs = 15;
    std::vector<double> statusMs, copyMs;
    for (int k = 0; k < kPairs; ++k) {
        if (k % 2 == 0) {
            statusMs.push_back(TimedRun(cli, status, folder));
            copyMs.push_back(TimedRun(cp, copy, folder));
        } else {
            copyMs.push_back(TimedRun(cp, copy, folder));
            statusMs.push_back(TimedRun(cli, status, folder));
        }
    }
    const double statusMedian = Median(statusMs);
    const double copyMedian = Median(copyMs);
    const double statusRatio = statusMedian / copyMedian;
    std::printf("status of the large account (%d records): median %.2f ms; cp of its file to %s: median %.2f ms; "
                "%d pairs\n",
                shape.InMemoryRecords(), statusMedian, inMemory ? "/dev/shm" : "the disk", copyMedian, kPairs);

    // The long commands, each timed whole first, and the signals spread over them.
    std::vector<std::string> grid = {"--today", "06/15/2025", "grid", file, "--step", "1", "--steps", "50"};
    for (int k = 0; k < 200; ++k)
        grid.insert(grid.end(), {"--date", std::to_string(1 + k % 12) + "/15/" + std::to_string(2010 + k % 15)});
    std::vector<std::string> options = {"--today", "06/15/2025", "status", file};
    for (int k = 0; k < 4000; ++k) options.insert(options.end(), {"--growth", std::to_string(1 + k % 50)});
    const std::vector<std::vector<std::string>> commands = {
        grid,
        options,
        {"--today", "06/15/2025", "summary", file},
        {"--today", "06/15/2025", "export", file, "out.csv"},
        {"--today", "06/15/2025", "list", file},
    };
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    constexpr int kPoints = 8;
    double worst = 0;
    int stops = 0;
    for (const std::vector<std::string>& command : commands) {
        const double whole = TimedRun(cli, command, folder);
        double longest = 0;
        for (int k = 0; k < kPoints; ++k) {
            const Stop s = StopAfter(cli, command, folder, signals[k % 4], whole * k / kPoints);
            // A run that was over before the signal came is not a stop.
            if (s.status == 0) continue;
            if (s.status != 130) {
                std::fprintf(stderr, "vestora_cli_bench: a stopped %s ended with %d\n", command[2].c_str(),
                             s.status);
                return 1;
            }
            ++stops;
            longest = std::max(longest, s.ms);
        }
        std::printf("%-8s whole %9.1f ms; longest from a stop signal to the exit %6.2f ms\n", command[2].c_str(),
                    whole, longest);
        worst = std::max(worst, longest);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (inMemory) std::filesystem::remove_all(shm, ec);

    std::printf("%d stopped runs\n", stops);
    const bool statusOk = statusRatio <= 3;
    const bool stopOk = stops > 0 && worst <= 100;
    std::printf("target cli_status ratio %.2f limit 3 %s\n", statusRatio, statusOk ? "ok" : "over");
    std::printf("target cli_stop ms %.2f limit 100 %s\n", worst, stopOk ? "ok" : "over");
    return statusOk && stopOk ? 0 : 1;
}
