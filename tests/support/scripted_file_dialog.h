// A stand-in for the file dialog and for the main window: the dialog answers
// from a script and records every request; the view records every refresh.
// A dialog the script did not expect fails the test.
#pragma once

#include "forms/file_commands.h"
#include "main_view.h"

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

// The main window as the core sees it, keeping what it was told.
class RecordingView : public MainView {
public:
    void ShowStatus(int mode) override { statuses.push_back(mode); }
    void ShowAddTaxRow() override {}
    void HideAddTaxRow() override {}
    void EnableAccountCommands() override { commandsEnabled = true; }
    void DisableAccountCommands() override { commandsEnabled = false; }
    void SetWindowTitle(const std::string& title) override { titles.push_back(title); }

    std::string Title() const { return titles.empty() ? std::string() : titles.back(); }
    int LastStatus() const { return statuses.empty() ? 0 : statuses.back(); }

    std::vector<std::string> titles;
    std::vector<int> statuses;
    std::optional<bool> commandsEnabled;
};

}  // namespace vestora::testing
