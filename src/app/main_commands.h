// The program's commands, made once at start-up and handed to whichever main
// window runs: it owns the controllers (file, transaction and exercise
// commands), joins them, and keeps the closing and the switch to the other
// front end.
#pragma once

#include "app/switch_interfaces.h"
#include "windows/main_command_set.h"

#include <memory>

namespace vestora {
class Session;
}

namespace vestora::app {

class ExerciseCommands;
class FileCommands;
class TransactionCommands;

class MainCommands : public windows::MainCommandSet {
public:
    explicit MainCommands(Session& session);
    ~MainCommands() override;

    // Makes the controllers with window as their parent and joins them: the
    // file dialog's Help button, the work file's note after each Open and
    // Save, the re-check of later exercises after a split's change, and the
    // Help buttons of the transaction windows.
    void Attach(QWidget& window) override;
    void Run(windows::MainCommand command) override;
    bool OpenAccount(const std::string& name) override;
    bool OpenAtStart() override;
    void SetRequestPassword(bool on) override;
    vestora::FileCommands& FileCore() override;
    bool SwitchInterfaces() override;
    // Once the other front end runs the window closes unasked, else the exit
    // question decides; the help window goes with it.
    bool MayClose() override;

    // The start file's backup copy, kept by OpenAtStart so that the window
    // is shown first: written once that window has painted, and in any case
    // before a command runs or the window closes. A failure is told as the
    // opening tells it.
    void WriteBackup();

    // How the other front end is started; tests put in their own.
    void SetProcessStarter(ProcessStarter start) { starter_ = std::move(start); }

private:
    Session& session_;
    QWidget* window_ = nullptr;
    std::unique_ptr<FileCommands> files_;
    std::unique_ptr<TransactionCommands> transactions_;
    std::unique_ptr<ExerciseCommands> exercises_;
    ProcessStarter starter_ = StartDetachedProcess;
    // Set once the other front end runs: the closing asks nothing more.
    bool switched_ = false;
};

}  // namespace vestora::app
