// Writes the large and the medium account files into a folder:
//   vestora_large_account [--through-core] FOLDER
// By default the files are encoded directly from the plan; --through-core
// builds each account with the core's own operations and saves it with
// WriteAccount instead (the same bytes, more slowly).
#include "large_account.h"

#include "storage/account_file.h"
#include "storage/account_io.h"
#include "prompt.h"
#include "session.h"
#include "session_files.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Nobody is there to answer: every message is printed and cancelled.
class PrintingPrompt : public vestora::Prompt {
public:
    // Counts on stderr so that stdout carries just the summary lines. The style is ignored, so
    // even a message that merely informs is answered with Cancel.
    vestora::Answer Show(const std::string& text, int, const std::string&) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return vestora::Answer::Cancel;
    }
    bool AskPassword(const vestora::PasswordRequest&, std::string&) override { return false; }
};

// Uses the steady clock, so a change of the system time during a long run can't distort the
// figures.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Plans one account, writes it by the chosen route and prints a summary. Returns false after a
// line on stderr when the write fails.
bool WriteOne(const vestora::large_account::AccountShape& shape, const std::string& folder,
              bool throughCore) {
    namespace la = vestora::large_account;
    const std::string path = (std::filesystem::path(folder) / (shape.name + ".kvt")).string();
    const auto start = std::chrono::steady_clock::now();
    const la::AccountPlan plan = la::PlanAccount(shape);
    const double planned = Seconds(start);
    bool ok = false;
    if (throughCore) {
        PrintingPrompt prompt;
        vestora::Session session(prompt);
        session.work.WorkFileDir = folder;
        // WriteAccount runs only if the whole plan could be built, so a half-built account is
        // never saved under the final name.
        ok = la::BuildThroughCore(session, plan) && vestora::WriteAccount(session, path);
        // Reached after success and failure alike, as ok is examined only further down.
        vestora::DiscardWorkFile(session);
    } else {
        ok = la::WriteBytes(path, la::AccountImage(plan));
    }
    if (!ok) {
        std::fprintf(stderr, "%s: the %s account could not be written\n", path.c_str(),
                     shape.name.c_str());
        return false;
    }
    // The clock is not restarted after planning, so the write time is the total less the planning
    // time: 5 s in all with 2 s planned prints 3 s.
    std::printf("%s: %d grants, %d exercises, %d tax, %d broker, %d splits, %d prices "
                "(planned in %.2f s, written %s in %.2f s)\n",
                path.c_str(), plan.CountOf(vestora::TransKind::Grant),
                plan.CountOf(vestora::TransKind::Exercise), plan.CountOf(vestora::TransKind::Tax),
                plan.CountOf(vestora::TransKind::Broker), plan.CountOf(vestora::TransKind::Split),
                plan.CountOf(vestora::TransKind::Price), planned,
                throughCore ? "through the core" : "directly", Seconds(start) - planned);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool throughCore = false;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--through-core") == 0) throughCore = true;
        else if (folder.empty()) folder = argv[i];
        else folder.clear(), i = argc;
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: %s [--through-core] FOLDER\n", argv[0]);
        return 2;
    }
    namespace la = vestora::large_account;
    // The medium account goes first; if it fails, the large one is not attempted and the exit code
    // is 1.
    const bool ok = WriteOne(la::MediumShape(), folder, throughCore) &&
                    WriteOne(la::LargeShape(), folder, throughCore);
    return ok ? 0 : 1;
}
