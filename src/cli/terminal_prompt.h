// The person behind vestora-cli: every message goes to standard error, the
// questions the tool can meet are answered for the person (a growth rate
// that needs confirming: Yes; a disk error: give up, so that nothing waits),
// and a password is asked on the terminal without echo, or read one line per
// try from standard input when that is not a terminal.
#pragma once

#include "prompt.h"

#include <cstdio>
#include <string>

namespace vestora::cli {

class TerminalPrompt : public Prompt {
public:
    // in is the descriptor passwords are read from; err is where messages go.
    explicit TerminalPrompt(int in = 0, std::FILE* err = stderr) : in_(in), err_(err) {}

    Answer Show(const std::string& text, int style, const std::string& title) override;
    bool AskPassword(const PasswordRequest& request, std::string& password) override;

    // How many message boxes have been shown, questions included.
    int MessagesShown() const { return shown_; }

    // How many messages refused or reported a failure: every box but a
    // question answered Yes. A message between two password requests was the
    // verdict on the first try, and the second request takes it back: a right
    // password at the last try refuses nothing.
    int Refusals() const { return refusals_; }

    // The last password request met the end of the input (or an interrupt).
    bool PasswordInputEnded() const { return passwordEnded_; }

private:
    int in_;
    std::FILE* err_;
    int shown_ = 0;
    int refusals_ = 0;
    int refusalsAtAsk_ = -1;  // Refusals() at the last password request; -1 before any
    bool passwordEnded_ = false;
};

// The answer given for the person to a box with the given style.
Answer AutomaticAnswer(int style);

// A message's text for a terminal: CR LF and lone CR become line feeds.
std::string TerminalText(const std::string& text);

}  // namespace vestora::cli
