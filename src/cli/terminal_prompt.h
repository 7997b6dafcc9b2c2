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

private:
    int in_;
    std::FILE* err_;
    int shown_ = 0;
};

// The answer given for the person to a box with the given style.
Answer AutomaticAnswer(int style);

// A message's text for a terminal: CR LF and lone CR become line feeds.
std::string TerminalText(const std::string& text);

}  // namespace vestora::cli
