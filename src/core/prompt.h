// The one door through which the core talks to the person. The program
// implements it with real dialogs; tests implement it with a scripted stand-in.
#pragma once

#include <string>

namespace vestora {

// Message-box style values: an icon plus a button set.
namespace Style {
constexpr int Stop = 16;
constexpr int Question = 32;
constexpr int Exclamation = 48;
constexpr int Information = 64;

constexpr int OkOnly = 0;
constexpr int OkCancel = 1;
constexpr int AbortRetryIgnore = 2;
constexpr int YesNoCancel = 3;
constexpr int YesNo = 4;
constexpr int RetryCancel = 5;

constexpr int IconOf(int style) { return style & 0x70; }
constexpr int ButtonsOf(int style) { return style & 0x0F; }
}  // namespace Style

// The answers of a message box, numbered as the platform numbers them.
enum class Answer : int { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// Which entry of the password dialog a request stands for.
enum class PasswordStep {
    Check,   // the password of a file being opened
    New,     // set mode: the new password (the first box)
    Verify,  // set mode: the new password typed again (the verify box)
};

// How a password is asked for; the caption tells the dialog what to say.
struct PasswordRequest {
    std::string caption;   // the text shown above the box
    int maxLength = 18;
    PasswordStep step = PasswordStep::Check;
};

class Prompt {
public:
    virtual ~Prompt() = default;
    // Shows text in a message box of the given style and title; returns the
    // button pressed.
    virtual Answer Show(const std::string& text, int style, const std::string& title) = 0;
    // A Yes/No/Cancel box (style's buttons) whose three buttons carry
    // captions of their own; the answer is still Yes, No or Cancel. Without
    // a box of its own, the stand-in shows the plain one.
    struct Captions {
        std::string yes, no, cancel;
    };
    virtual Answer ShowChoice(const std::string& text, int style, const std::string& title, const Captions&) {
        return Show(text, style, title);
    }
    // Asks for a password. Returns false when the person cancels; otherwise
    // fills password (which the caller wipes once it has checked it).
    virtual bool AskPassword(const PasswordRequest& request, std::string& password) = 0;
};

// The title of every message box that names no title of its own.
inline constexpr const char* kProgramTitle = "VESTORA";

}  // namespace vestora
