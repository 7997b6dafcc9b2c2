// The program's state, owned once and passed by reference: no singletons, so
// every test builds its own Session.
#pragma once

#include "model/values.h"
#include "prompt.h"

#include <string>

namespace vestora {

// Start-up state shared by both front ends.
struct StartupState {
    std::string NewLine = "\r\n";
    DateSerial Today = 0;
    YMD TodayYMD;
    DateSerial DefaultEntryDate = 0;
    std::string StartDir;
    std::string StartFile;
    bool HaveStartFile = false;
    bool MenusActive = true;
    bool AccountOpen = false;
    bool AccountUntitled = false;
};

// State of the message boxes.
struct MessageState {
    Answer MsgAnswer = Answer::None;
};

class Session {
public:
    explicit Session(Prompt& prompt) : prompt_(&prompt) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Prompt& prompt() { return *prompt_; }

    // Sets Today and everything that starts from it.
    void SetToday(DateSerial today);

    StartupState startup;
    MessageState messages;

private:
    Prompt* prompt_;
};

}  // namespace vestora
