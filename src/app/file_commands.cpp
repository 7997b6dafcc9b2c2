#include "app/file_commands.h"

// Built with the file commands' own work; until then every command does nothing.
namespace vestora::app {

FileCommands::FileCommands(Session& session, QWidget* window) : session_(session), window_(window) {}
bool FileCommands::OpenAccount(const std::string&) { return false; }
bool FileCommands::SaveAccount() { return false; }
bool FileCommands::SaveAccountAs() { return false; }
void FileCommands::PrintToFile() {}
bool FileCommands::AskToSave() { return true; }
bool FileCommands::ConfirmExit() { return true; }
void FileCommands::PasswordChange() {}
void FileCommands::PasswordRemove() {}
void FileCommands::SetRequestPassword(bool) {}

}  // namespace vestora::app
