// The main window as the core and the dialogs see it, keeping what it was
// told: every refresh of the figures, the titles, whether the account's
// commands are on; the price box is filled unless a test says otherwise.
#pragma once

#include "main_view.h"

#include <optional>
#include <string>
#include <vector>

namespace vestora::testing {

class RecordingView : public MainView {
public:
    void ShowStatus(int mode) override { statuses.push_back(mode); }
    void ShowAddTaxRow() override {}
    void HideAddTaxRow() override {}
    void EnableAccountCommands() override { commandsEnabled = true; }
    void DisableAccountCommands() override { commandsEnabled = false; }
    void SetWindowTitle(const std::string& title) override { titles.push_back(title); }
    bool PriceBoxFilled() const override { return priceBoxFilled; }

    std::string Title() const { return titles.empty() ? std::string() : titles.back(); }
    int LastStatus() const { return statuses.empty() ? 0 : statuses.back(); }

    std::vector<std::string> titles;
    std::vector<int> statuses;
    std::optional<bool> commandsEnabled;
    bool priceBoxFilled = true;
};

}  // namespace vestora::testing
