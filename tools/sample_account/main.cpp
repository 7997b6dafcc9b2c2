// Writes the sample account: vestora-sample-account [--today MM/DD/YYYY] OUT,
// dated from SOURCE_DATE_EPOCH when the build sets it, else from the clock.
// Any message on the way means a step was refused, and the build fails.
#include "sample_account.h"

#include "model/messages.h"
#include "prompt.h"
#include "session.h"
#include "startup_rules.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

class BuildPrompt : public vestora::Prompt {
public:
    // Counts each message, which is what lets main fail the run later. A box with only an OK
    // button gets Ok; one that offers a choice gets Cancel, so no question is ever agreed to.
    vestora::Answer Show(const std::string& text, int style, const std::string&) override {
        ++shown;
        std::fprintf(stderr, "vestora-sample-account: %s\n", text.c_str());
        return vestora::Style::ButtonsOf(style) == vestora::Style::OkOnly ? vestora::Answer::Ok
                                                                          : vestora::Answer::Cancel;
    }
    bool AskPassword(const vestora::PasswordRequest&, std::string&) override { return false; }
    int shown = 0;
};

}  // namespace

int main(int argc, char** argv) {
    BuildPrompt prompt;
    vestora::Session session(prompt);
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    // A null epoch yields the clock's day, so in the failure branch epoch is never null and can be
    // printed.
    const std::optional<vestora::DateSerial> buildDay = vestora::sample::SampleToday(epoch, vestora::ClockToday());
    if (!buildDay) {
        std::fprintf(stderr, "vestora-sample-account: SOURCE_DATE_EPOCH=%s is not a count of seconds\n", epoch);
        return 1;
    }
    vestora::DateSerial today = *buildDay;
    // Index of OUT: 1 when it stands alone (argc 2), 3 after "--today DATE" (argc 4). Other counts
    // fail the argc check below.
    int i = 1;
    if (argc == 4 && std::string(argv[1]) == "--today") {
        const std::optional<vestora::DateSerial> given = vestora::ParseDate(session, argv[2]);
        if (!given) return 1;
        today = *given;
        i = 3;
    }
    if (argc != i + 1) {
        std::fprintf(stderr, "usage: vestora-sample-account [--today MM/DD/YYYY] OUT\n");
        return 2;
    }
    session.SetToday(today);
    const bool written = vestora::sample::WriteSampleAccount(session, today, argv[i]);
    // A successful write isn't enough: one message shown along the way still gives exit code 1,
    // though OUT may already exist.
    return written && prompt.shown == 0 ? 0 : 1;
}
