// A stand-in for the file dialog: it answers from a script and records every
// request (the main window's stand-in, RecordingView, comes with it). A
// dialog the script did not expect fails the test.
#pragma once

#include "forms/file_commands.h"
#include "support/recording_view.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace vestora::testing {

class ScriptedFileDialog : public FileDialog {
public:
    // Queues a name accepted in the next dialog ("/folder/name", as typed).
    ScriptedFileDialog& Accepting(std::string name) { answers_.push_back(std::move(name)); return *this; }
    // Queues a Cancel of the next dialog.
    ScriptedFileDialog& Cancelling() { answers_.push_back(std::nullopt); return *this; }

    std::optional<std::string> Ask(const FileDialogRequest& request) override {
        requests.push_back(request);
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected file dialog: " << request.title;
            return std::nullopt;
        }
        std::optional<std::string> a = answers_.front();
        answers_.pop_front();
        return a;
    }

    bool ScriptDone() const { return answers_.empty(); }

    std::vector<FileDialogRequest> requests;

private:
    std::deque<std::optional<std::string>> answers_;
};

}  // namespace vestora::testing
