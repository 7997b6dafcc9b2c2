// What the benchmarks on the large account share: a prompt that stops the
// program on any message, the median of timed runs, the targets and their
// closing lines, and the large account opened in a fresh temporary folder.
#pragma once

#include "large_account.h"

#include "prompt.h"
#include "session.h"
#include "session_files.h"
#include "storage/account_io.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace vestora::bench {

using Clock = std::chrono::steady_clock;

// A benchmark asks nothing: any message means the run went wrong.
class QuietPrompt : public Prompt {
public:
    explicit QuietPrompt(const char* program) : program_(program) {}
    Answer Show(const std::string& text, int, const std::string&) override {
        std::fprintf(stderr, "%s: message: %s\n", program_, text.c_str());
        std::exit(1);
    }
    bool AskPassword(const PasswordRequest&, std::string&) override { return false; }

private:
    const char* program_;
};

inline double Ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double Median(std::vector<double> ms) {
    std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(ms.size() / 2), ms.end());
    return ms[ms.size() / 2];
}

inline double MedianMs(int runs, const std::function<double()>& op) {
    // Keeps the results from being optimised away.
    volatile double sink = 0;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        sink = sink + op();
        ms.push_back(Ms(start));
    }
    return Median(ms);
}

struct Target {
    const char* name;
    double limit;
    double ms = 0;
};

// One line per target for scripts; true when all are within their limits.
inline bool PrintTargets(std::span<const Target> targets) {
    bool allOk = true;
    for (const Target& t : targets) {
        const bool ok = t.ms <= t.limit;
        allOk = allOk && ok;
        std::printf("target %s ms %.3f limit %g %s\n", t.name, t.ms, t.limit, ok ? "ok" : "over");
    }
    return allOk;
}

// The large account written to a fresh temporary folder and opened there,
// its work file beside it.
struct LargeAccountRun {
    explicit LargeAccountRun(const char* program) : program(program), prompt(program), session(prompt) {}

    const char* program;
    QuietPrompt prompt;
    Session session;
    large_account::AccountShape shape = large_account::LargeShape();
    std::string folder;
    std::string path;
    DateSerial today{};

    // folderStem names the folder under the temporary one ("...-XXXXXX" is
    // added); false, after saying why, when the account cannot be opened.
    bool Open(const std::string& folderStem) {
        std::string pattern = (std::filesystem::temp_directory_path() / (folderStem + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "%s: cannot make a folder for the account\n", program);
            return false;
        }
        folder = pattern;
        path = folder + "/" + shape.name + ".kvt";
        if (!large_account::WriteBytes(path, large_account::AccountImage(large_account::PlanAccount(shape))))
            return false;
        today = large_account::BenchmarkToday(shape);
        session.SetToday(today);
        session.work.WorkFileDir = folder;
        if (!ReadAccount(session, path, {.MakeBackup = false})) {
            std::fprintf(stderr, "%s: cannot open %s\n", program, path.c_str());
            return false;
        }
        return true;
    }

    // Drops the work file and the folder.
    void Close() {
        DiscardWorkFile(session);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

}  // namespace vestora::bench
