/*
 * Builds the main window's title from the program's caption and a suffix, either the untitled
 * caption or a dash and file name, and hands it to the session's view.
 */
#include "forms/window_title.h"

#include "model/captions.h"
#include "session.h"

namespace vestora {

namespace {

constexpr int kCaptionProgram = 5;
constexpr int kCaptionUntitled = 63;

}  // namespace

void SetWindowTitle(Session& session, std::string_view suffix) {
    session.view().SetWindowTitle(CaptionText(kCaptionProgram) + std::string(suffix));
}

std::string UntitledSuffix() { return CaptionText(kCaptionUntitled); }

std::string NamedSuffix(std::string_view fileName) { return " - " + std::string(fileName); }

}  // namespace vestora
