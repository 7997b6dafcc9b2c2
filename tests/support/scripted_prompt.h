// A stand-in for the person: records every message and answers from a script.
// A message that the script did not expect fails the test.
#pragma once

#include "prompt.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace vestora::testing {

struct ShownMessage {
    std::string text;
    int style = 0;
    std::string title;
};

class ScriptedPrompt : public Prompt {
public:
    // Queues the answer of the next message box.
    ScriptedPrompt& Answering(Answer answer) { answers_.push_back(answer); return *this; }
    // Queues the answer of the next password request; cancel = true cancels.
    ScriptedPrompt& TypingPassword(std::string password, bool cancel = false) {
        passwords_.push_back({std::move(password), cancel});
        return *this;
    }

    Answer Show(const std::string& text, int style, const std::string& title) override {
        shown.push_back({text, style, title});
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected message: " << text;
            return Answer::Cancel;
        }
        Answer a = answers_.front();
        answers_.pop_front();
        return a;
    }

    bool AskPassword(const PasswordRequest& request, std::string& password) override {
        passwordCaptions.push_back(request.caption);
        if (passwords_.empty()) {
            ADD_FAILURE() << "unexpected password request: " << request.caption;
            return false;
        }
        auto [text, cancel] = passwords_.front();
        passwords_.pop_front();
        if (cancel) return false;
        password = text;
        return true;
    }

    bool ScriptDone() const { return answers_.empty() && passwords_.empty(); }

    std::vector<ShownMessage> shown;
    std::vector<std::string> passwordCaptions;

private:
    std::deque<Answer> answers_;
    std::deque<std::pair<std::string, bool>> passwords_;
};

}  // namespace vestora::testing
