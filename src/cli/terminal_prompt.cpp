#include "terminal_prompt.h"

#include "interrupts.h"
#include "storage/password.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace vestora::cli {

namespace {

// Longer lines are read to their end but only this much (and no more than
// the buffer holds) is kept: no password is this long, and a stream of bytes
// without a line end cannot fill memory.
constexpr std::size_t kMaxLine = 4096;

// Echo off on a terminal for as long as the object lives.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (tcgetattr(fd_, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    ~EchoOff() {
        if (active_) tcsetattr(fd_, TCSAFLUSH, &saved_);
    }

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

// One line from fd, byte by byte so that nothing after the line is taken
// from a pipe. False at the end of the input with nothing read, or when
// interrupted: an interrupt that comes just before the wait ends it too.
bool ReadLine(int fd, std::string& line) {
    line.clear();
    bool any = false;
    const InterruptsHeld held;
    for (;;) {
        if (Interrupted()) return false;
        pollfd ready{fd, POLLIN, 0};
        if (ppoll(&ready, 1, nullptr, held.waiting()) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR && !Interrupted()) continue;
        if (got <= 0) return any && !Interrupted();
        any = true;
        if (c == '\n') break;
        // Never past the buffer's room either: growing it would leave a copy
        // of what was read so far in the freed old buffer.
        if (line.size() < kMaxLine && line.size() < line.capacity()) line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

void Wipe(std::string& s) {
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

const char* AnswerName(Answer a) {
    switch (a) {
        case Answer::Yes: return "Yes";
        case Answer::No: return "No";
        case Answer::Ok: return "OK";
        case Answer::Cancel: return "Cancel";
        case Answer::Abort: return "Abort";
        default: return "";
    }
}

}  // namespace

Answer AutomaticAnswer(int style) {
    switch (Style::ButtonsOf(style)) {
        case Style::OkOnly: return Answer::Ok;
        // The only yes-or-no questions on the tool's paths are the growth
        // rate's confirmations, which the tool's options answer with Yes.
        case Style::YesNo: return Answer::Yes;
        case Style::AbortRetryIgnore: return Answer::Abort;
        // Retry could wait for ever on a person who is not there; a save
        // question or an overwrite question is never the tool's to answer yes.
        default: return Answer::Cancel;
    }
}

std::string TerminalText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

Answer TerminalPrompt::Show(const std::string& text, int style, const std::string& title) {
    ++shown_;
    // A stopped run says nothing: what failed then failed because of the stop.
    if (Interrupted()) {
        ++refusals_;
        return Answer::Cancel;
    }
    const Answer answer = AutomaticAnswer(style);
    if (answer != Answer::Yes) ++refusals_;
    std::string shown = TerminalText(text);
    if (!title.empty() && title != kProgramTitle) shown = title + ": " + shown;
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    std::fprintf(err_, "%s\n", shown.c_str());
    if (Style::ButtonsOf(style) != Style::OkOnly)
        std::fprintf(err_, "(answered %s)\n", AnswerName(answer));
    std::fflush(err_);
    return answer;
}

bool TerminalPrompt::AskPassword(const PasswordRequest& request, std::string& password) {
    if (refusalsAtAsk_ >= 0) refusals_ = refusalsAtAsk_;
    refusalsAtAsk_ = refusals_;
    // Read straight into the caller's buffer (the locked one of a SecretText),
    // so that no other copy of the password is made.
    std::string& line = password;
    WipeText(line);
    if (line.capacity() < kMaxLine) line.reserve(kMaxLine);
    bool got = false;
    if (isatty(in_)) {
        // Echo off (and what was typed before flushed) before the prompt is
        // shown, as getpass does: whatever is typed once "Password: " stands
        // there is taken unseen.
        EchoOff quiet(in_);
        std::fprintf(err_, "%s\nPassword: ", request.caption.c_str());
        std::fflush(err_);
        got = ReadLine(in_, line);
    } else {
        std::fprintf(err_, "%s\n", request.caption.c_str());
        std::fflush(err_);
        got = ReadLine(in_, line);
    }
    passwordEnded_ = !got;
    if (!got) {
        Wipe(line);
        return false;
    }
    return true;
}

}  // namespace vestora::cli
