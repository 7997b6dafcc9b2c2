// The main window's title, as the file commands set it.
#pragma once

#include <string>
#include <string_view>

namespace vestora {

class Session;

// Sets the main window's title: "Vestora" followed by suffix.
void SetWindowTitle(Session& session, std::string_view suffix);
// " - (untitled)" and " - " followed by a file name.
std::string UntitledSuffix();
std::string NamedSuffix(std::string_view fileName);

}  // namespace vestora
