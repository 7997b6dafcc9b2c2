// The pieces of vestora-cli that need no account: the command line, the
// output forms and the prompt's answers and password reading.
#include "arguments.h"
#include "output.h"
#include "interrupts.h"
#include "terminal_prompt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <future>
#include <string>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace vestora::cli {
namespace {

// Takes the list by value so that a test can write it in braces. The result holds either Arguments
// or a UsageError, and std::get throws on the wrong one, so the tests check which it holds before
// reading a field they depend on.
std::variant<Arguments, UsageError> Parse(std::vector<std::string> args) {
    return ParseArguments(args);
}

TEST(ParseArguments, CommandsFilesAndOptionsInOrder) {
    // The global --today stands before the command. The -5 after --growth begins with a dash and
    // is still that option's value, and --price=12.5 is the joined spelling of --price 12.5.
    const auto r = Parse({"--today", "06/15/2025", "status", "a.kvt", "--grant", "2", "--growth",
                          "-5", "--price=12.5", "--grant", "all", "--json"});
    ASSERT_TRUE(std::holds_alternative<Arguments>(r));
    const Arguments& a = std::get<Arguments>(r);
    EXPECT_EQ(a.today, "06/15/2025");
    EXPECT_EQ(a.command, Command::Status);
    EXPECT_EQ(a.file, "a.kvt");
    EXPECT_TRUE(a.json);
    // Names are kept without their dashes and in the order typed, and a repeated --grant stays as
    // two entries. --today and --json set fields of their own and do not appear in this list.
    EXPECT_EQ(a.options, (std::vector<Option>{{"grant", "2"}, {"growth", "-5"}, {"price", "12.5"},
                                              {"grant", "all"}}));

    // For export the second bare argument lands in out, while file still takes the first.
    const auto e = Parse({"export", "a.kvt", "out.csv", "--date", "1/2/2020"});
    ASSERT_TRUE(std::holds_alternative<Arguments>(e));
    EXPECT_EQ(std::get<Arguments>(e).out, "out.csv");
    EXPECT_EQ(std::get<Arguments>(e).Value("date"), "1/2/2020");

    // Each --grant opens a group, and the counts after it belong to that group. Within a group the
    // order is free: grant 1 gives --exercise first, grant 2 gives --sell first.
    const auto p = Parse({"plan", "a.kvt", "--date", "1/2/2020", "--price", "20", "--grant", "1",
                          "--exercise", "10", "--sell", "5", "--grant", "2", "--sell", "0",
                          "--exercise", "3"});
    EXPECT_TRUE(std::holds_alternative<Arguments>(p));

    // After a bare -- a leading dash no longer marks an option, so -odd.kvt is taken as the file.
    const auto dashed = Parse({"check", "--", "-odd.kvt"});
    ASSERT_TRUE(std::holds_alternative<Arguments>(dashed));
    EXPECT_EQ(std::get<Arguments>(dashed).file, "-odd.kvt");
    EXPECT_TRUE(std::get<Arguments>(Parse({"--help"})).help);
    EXPECT_TRUE(std::get<Arguments>(Parse({"--version"})).version);
}

// Each row is a command line with the exact text of its error. Rows with more than one fault also
// fix which is reported: plan with --grant all lacks a date and a price too, yet the message is
// about the grant value.
TEST(ParseArguments, UsageErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    // Numbers fail in two ways. A character the option does not admit is named by itself, as the a
    // in 12a; text made of admitted characters that still forms no number is quoted whole, as
    // 1.5.5. The admitted set depends on the option: a colon passes the first check for --price
    // (12:5 fails as a number) but not for --exercise (1:0 fails at the colon), and a minus passes
    // for --growth but not for --price.
    const Case cases[] = {
        {"nothing", {}, "no command given"},
        {"unknown command", {"show", "a.kvt"}, "unknown command show"},
        {"unknown option", {"status", "a.kvt", "--frobnicate", "1"},
         "unknown option --frobnicate for status"},
        {"an option of another command", {"list", "a.kvt", "--price", "1"},
         "unknown option --price for list"},
        {"a short option", {"status", "-x", "a.kvt"}, "unknown option -x"},
        {"no file", {"status"}, "status needs FILE"},
        {"export without OUT", {"export", "a.kvt"}, "export needs FILE and OUT"},
        {"two files", {"check", "a.kvt", "b.kvt"}, "unexpected argument b.kvt"},
        {"a value missing", {"status", "a.kvt", "--price"}, "--price needs a value"},
        {"an empty value", {"status", "a.kvt", "--price="}, "--price needs a value"},
        {"a price with a letter", {"status", "a.kvt", "--price", "12a"},
         "--price: the box does not take \"a\" in 12a"},
        {"a negative price", {"status", "a.kvt", "--price", "-5"},
         "--price: the box does not take \"-\" in -5"},
        {"a growth rate with a comma", {"status", "a.kvt", "--growth", "1,5"},
         "--growth: the box does not take \",\" in 1,5"},
        {"a count with a colon", {"plan", "a.kvt", "--date", "1/1/2020", "--price", "1", "--grant",
                                  "1", "--exercise", "1:0", "--sell", "0"},
         "--exercise: the box does not take \":\" in 1:0"},
        {"a price with two points", {"status", "a.kvt", "--price", "1.5.5"},
         "--price takes a number, not 1.5.5"},
        {"a price of a point alone", {"status", "a.kvt", "--price", "."},
         "--price takes a number, not ."},
        {"a price with a colon", {"status", "a.kvt", "--price", "12:5"},
         "--price takes a number, not 12:5"},
        {"a growth rate with a minus inside", {"status", "a.kvt", "--growth", "5-1"},
         "--growth takes a number, not 5-1"},
        {"a count with two points", {"plan", "a.kvt", "--date", "1/1/2020", "--price", "1",
                                     "--grant", "1", "--exercise", "1.0.0", "--sell", "0"},
         "--exercise takes a number, not 1.0.0"},
        {"a fair market value ending in a colon", {"plan", "a.kvt", "--date", "1/1/2020", "--price",
                                                   "1", "--fmv", "2:", "--grant", "1",
                                                   "--exercise", "1", "--sell", "0"},
         "--fmv takes a number, not 2:"},
        {"grant zero", {"status", "a.kvt", "--grant", "0"},
         "--grant takes all or a grant number, not 0"},
        {"grant all in a plan", {"plan", "a.kvt", "--grant", "all"},
         "--grant takes a grant number, not all"},
        {"a two-digit year", {"summary", "a.kvt", "--year", "93"},
         "--year takes a four-digit year, not 93"},
        {"plan without a date", {"plan", "a.kvt", "--price", "1", "--grant", "1", "--exercise", "1",
                                 "--sell", "1"},
         "plan needs --date"},
        {"plan without a group", {"plan", "a.kvt", "--date", "1/1/2020", "--price", "1"},
         "plan needs --grant N --exercise X --sell Y"},
        {"an incomplete group", {"plan", "a.kvt", "--date", "1/1/2020", "--price", "1", "--grant",
                                 "1", "--exercise", "1"},
         "each --grant takes one --exercise and one --sell"},
        {"a number before its grant", {"plan", "a.kvt", "--date", "1/1/2020", "--price", "1",
                                       "--exercise", "1", "--grant", "1", "--sell", "1"},
         "--exercise comes after its --grant"},
        {"a date twice", {"export", "a.kvt", "o.csv", "--date", "1/1/2020", "--date", "1/2/2020"},
         "--date is given twice"},
        {"today twice", {"--today", "1/1/2020", "check", "a.kvt", "--today", "1/2/2020"},
         "--today is given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = Parse(c.args);
        // ASSERT leaves the whole test at the first row that parses, so later rows are not tried;
        // going on would make std::get throw. The trace above names the row.
        ASSERT_TRUE(std::holds_alternative<UsageError>(r));
        EXPECT_EQ(std::get<UsageError>(r).message, c.message);
    }
}

// A value the command could not hold is a usage error before any file is
// read (309 nines once ended the tool with an uncaught overflow).
TEST(ParseArguments, ValuesTooLargeAreUsageErrors) {
    // 309 nines is just under 1e309, beyond the largest double (about 1.8e308). The text is digits
    // throughout, so it is a well-formed number and can be refused only for its size.
    const std::string nines(309, '9');
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // A std::string here, since several messages are built by joining the text with nines; a
        // const char* into such a temporary would dangle.
        std::string message;
    };
    const std::vector<std::string> plan = {"plan", "a.kvt", "--date", "1/1/2020", "--price", "1"};
    // Copies the common plan arguments before adding to them, so one row's options never reach the
    // next.
    const auto withPlan = [&](std::vector<std::string> more) {
        std::vector<std::string> args = plan;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // The refused count 2147483648 is 2^31, one more than a signed 32-bit integer holds;
    // 2147483647 is accepted below, which pins that limit exactly.
    const Case cases[] = {
        {"a grid step", {"grid", "a.kvt", "--step", nines}, "--step is too large: " + nines},
        {"a status price", {"status", "a.kvt", "--price", "1000000000000000"},
         "--price is too large: 1000000000000000"},
        {"a growth rate", {"grid", "a.kvt", "--growth", nines}, "--growth is too large: " + nines},
        {"a goal's target", {"goal", "a.kvt", "--price", "1", "--target", nines},
         "--target is too large: " + nines},
        {"a fair market value", withPlan({"--fmv", nines, "--grant", "1", "--exercise", "1", "--sell", "0"}),
         "--fmv is too large: " + nines},
        {"a count to exercise", withPlan({"--grant", "1", "--exercise", "2147483648", "--sell", "0"}),
         "--exercise is too large: 2147483648"},
        {"a count to sell", withPlan({"--grant", "1", "--exercise", "1", "--sell", nines}),
         "--sell is too large: " + nines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = Parse(c.args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(r));
        EXPECT_EQ(std::get<UsageError>(r).message, c.message);
    }
    // The largest values held are still taken.
    EXPECT_TRUE(std::holds_alternative<Arguments>(
        Parse(withPlan({"--grant", "1", "--exercise", "2147483647", "--sell", "0"}))));
    // Prices are only bracketed: 900000000000000 is taken and 1000000000000000 is refused above,
    // so the limit may move between the two without failing this test.
    EXPECT_TRUE(std::holds_alternative<Arguments>(Parse({"status", "a.kvt", "--price", "900000000000000"})));
}

TEST(Output, CaptionsJsonAndPlainValues) {
    // A doubled & shows as one, and a single & is dropped, even as the last character with nothing
    // after it.
    EXPECT_EQ(ShownCaption("R&&D bonus"), "R&D bonus");
    EXPECT_EQ(ShownCaption("&Add"), "Add");
    EXPECT_EQ(ShownCaption("a&"), "a");
    EXPECT_EQ(JsonString("say \"hi\"\\\n\t\x01"), "\"say \\\"hi\\\"\\\\\\n\\t\\u0001\"");
    EXPECT_EQ(JsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");   // UTF-8 passes
    EXPECT_EQ(JsonString("caf\xe9"), "\"caf\xc3\xa9\"");        // Latin-1 becomes UTF-8
    // The three bytes have the shape of UTF-8 but would decode to the surrogate U+D800, so each
    // byte is converted as Latin-1 instead: ED gives C3 AD, A0 gives C2 A0 and 80 gives C2 80.
    EXPECT_EQ(JsonString("\xed\xa0\x80"), "\"\xc3\xad\xc2\xa0\xc2\x80\"");  // no surrogates
    // The expected text reads as a, \x0a, b, \x7f: the b after 0a is the letter from the input,
    // not a third hex digit.
    EXPECT_EQ(PlainValue("a\nb\x7f"), "a\\x0ab\\x7f");
    // The control characters U+0081 and U+009F are escaped by code point, while the printable é
    // and € pass unchanged.
    EXPECT_EQ(PlainValue("\u00e9\u0081\u009f\u20ac"), "\u00e9\\u0081\\u009f\u20ac");
}

// Runs print on a memory stream and returns what it wrote. The stream is closed here, so print
// must leave it open.
std::string Printed(auto print) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    print(f);
    // buffer and size are only sure to be current after a flush or close, so the close comes
    // before the copy. The buffer then belongs to the caller, who frees it.
    std::fclose(f);
    std::string s(buffer, size);
    std::free(buffer);
    return s;
}

TEST(Output, FieldsAndRecords) {
    const Fields fields = {{"grant", "All grants"}, {"additional_tax", ""}};
    // An empty value leaves no blank after the colon in the plain form; the JSON form keeps the
    // field with an empty string.
    EXPECT_EQ(Printed([&](std::FILE* f) { PrintFields(f, fields, false); }),
              "grant: All grants\nadditional_tax:\n");
    EXPECT_EQ(Printed([&](std::FILE* f) { PrintFields(f, fields, true); }),
              "{\"grant\": \"All grants\", \"additional_tax\": \"\"}\n");

    // The flags run parallel to the fields, and the one set for broker matches the value that is
    // quoted in the plain form. With the argument 2, the first two fields print as bare values
    // without their names. In JSON each value is a quoted string, whatever its flag.
    const std::vector<ListedRecord> records = {
        {{{"record", "2"}, {"kind", "broker"}, {"broker", "A \"B\""}, {"flat", "9.95"}},
         {false, false, true, false}}};
    EXPECT_EQ(Printed([&](std::FILE* f) { PrintRecords(f, records, 2, false); }),
              "2 broker broker=\"A \\\"B\\\"\" flat=9.95\n");
    EXPECT_EQ(Printed([&](std::FILE* f) { PrintRecords(f, records, 2, true); }),
              "{\"records\": [\n  {\"record\": \"2\", \"kind\": \"broker\", \"broker\": "
              "\"A \\\"B\\\"\", \"flat\": \"9.95\"}\n]}\n");
    EXPECT_EQ(Printed([&](std::FILE* f) { PrintRecords(f, {}, 2, true); }), "{\"records\": []}\n");
}

// Where Cancel is among the buttons it is the answer, even beside Yes or Retry. Without it, YesNo
// gives Yes and AbortRetryIgnore gives Abort.
TEST(TerminalPrompt, AnswersForThePerson) {
    EXPECT_EQ(AutomaticAnswer(Style::Exclamation + Style::OkOnly), Answer::Ok);
    EXPECT_EQ(AutomaticAnswer(Style::Question + Style::YesNo), Answer::Yes);
    EXPECT_EQ(AutomaticAnswer(Style::Exclamation + Style::RetryCancel), Answer::Cancel);
    EXPECT_EQ(AutomaticAnswer(Style::Question + Style::YesNoCancel), Answer::Cancel);
    EXPECT_EQ(AutomaticAnswer(Style::Information + Style::OkCancel), Answer::Cancel);
    EXPECT_EQ(AutomaticAnswer(Style::Stop + Style::AbortRetryIgnore), Answer::Abort);
    // CR LF counts as one line end, so it must not turn into two newlines; a lone CR becomes a
    // newline as well.
    EXPECT_EQ(TerminalText("a\r\nb\rc\n"), "a\nb\nc\n");

    std::string err = Printed([](std::FILE* f) {
        TerminalPrompt prompt(0, f);
        // The title VESTORA is left out of the output, whereas Disk Errors below is put before its
        // message. The % in the text has to come out as it is.
        EXPECT_EQ(prompt.Show("Do you want?\r150%", Style::Question + Style::YesNo, "VESTORA"),
                  Answer::Yes);
        EXPECT_EQ(prompt.Show("Disk is full. Continue?", Style::Exclamation + Style::RetryCancel,
                              "Disk Errors"),
                  Answer::Cancel);
        EXPECT_EQ(prompt.MessagesShown(), 2);
    });
    EXPECT_EQ(err,
              "Do you want?\n150%\n(answered Yes)\n"
              "Disk Errors: Disk is full. Continue?\n(answered Cancel)\n");
}

TEST(TerminalPrompt, PasswordsOneLinePerTryFromAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string input = "first try\r\nsecond\n" + std::string(5000, 'x') + "\nlast";
    // The whole input is written before anyone reads. At 5,023 bytes it fits in a Linux pipe's
    // default buffer, so the write does not block.
    ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // Closing the write end gives the reader an end of file. That completes "last", which has no
    // newline, and then makes the next AskPassword return false, which ends the loop below; with
    // the end open the read would wait.
    close(fds[1]);
    std::vector<std::string> got;
    const std::string err = Printed([&](std::FILE* f) {
        TerminalPrompt prompt(fds[0], f);
        std::string password;
        while (prompt.AskPassword({"Type the file password and then press Enter.", 18}, password))
            got.push_back(password);
    });
    close(fds[0]);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "first try");
    EXPECT_EQ(got[1], "second");
    // Of the 5,000 characters 4,096 are kept and the other 904 are read and dropped. Were they
    // left in the pipe, they would turn up as the next try in place of "last".
    EXPECT_EQ(got[2], std::string(4096, 'x'));  // kept to a bound, read to its end
    EXPECT_EQ(got[3], "last");
    EXPECT_EQ(err.find("first"), std::string::npos);  // never shown
}

// A person who types the password the moment "Password: " appears: the echo
// must be off by then, so that nothing typed is shown or thrown away.
struct PromptWatcher {
    // The person's end of the pseudo-terminal: what is written here arrives as typing, and what
    // the terminal echoes can be read back. The prompt reads from slave.
    int master = -1;
    int slave = -1;
    bool promptSeen = false;
    // Starts as true, so a prompt that never appears fails the check instead of passing it.
    bool echoWhenPrompted = true;
    // Gathers the output over calls, since the prompt text may arrive split between two writes.
    std::string written;
};

// Called by stdio when the stream is flushed, on the thread inside AskPassword, so the terminal is
// examined at the very moment the prompt comes out. promptSeen makes the typing happen once.
// Returning size reports the data as fully taken; a smaller count would be a write error.
ssize_t WatchPrompt(void* cookie, const char* data, std::size_t size) {
    auto& w = *static_cast<PromptWatcher*>(cookie);
    w.written.append(data, size);
    if (!w.promptSeen && w.written.find("Password: ") != std::string::npos) {
        w.promptSeen = true;
        termios now{};
        tcgetattr(w.slave, &now);
        w.echoWhenPrompted = (now.c_lflag & ECHO) != 0;
        const std::string typed = "typed at once\n";
        (void)!write(w.master, typed.data(), typed.size());
    }
    return static_cast<ssize_t>(size);
}

TEST(TerminalPrompt, EchoIsOffBeforeThePromptIsShown) {
    PromptWatcher w;
    ASSERT_EQ(openpty(&w.master, &w.slave, nullptr, nullptr, nullptr), 0);
    cookie_io_functions_t io{};
    io.write = WatchPrompt;
    // The stream is buffered, so the watcher sees the prompt only when it is flushed. A prompt
    // still in the buffer when the read begins would get no typing, and the wait below would run
    // out.
    std::FILE* err = fopencookie(&w, "w", io);
    ASSERT_NE(err, nullptr);

    std::string password;
    // Asks on a thread of its own so that this one can limit the wait. The lambda holds w, err and
    // password by reference, so they must outlive it.
    auto asked = std::async(std::launch::async, [&] {
        TerminalPrompt prompt(w.slave, err);
        return prompt.AskPassword({"Type the file password and then press Enter.", 18}, password);
    });
    // A password typed too early is flushed away and the read waits for ever:
    // closing the terminal's other end then ends it.
    const bool ended = asked.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended) close(w.master);
    // Waits for the thread to finish; only after this may err be closed and w and password be read
    // without a race.
    const bool got = asked.get();
    std::fclose(err);

    EXPECT_TRUE(ended) << "the password typed after the prompt was lost";
    EXPECT_TRUE(w.promptSeen);
    EXPECT_FALSE(w.echoWhenPrompted);
    EXPECT_TRUE(got);
    EXPECT_EQ(password, "typed at once");
    if (ended) {
        // The slave is still open, so once the echoed bytes are drained a blocking read would wait
        // for more; non-blocking, it returns -1 and the loop ends. In the other case master is
        // already closed, hence the condition.
        fcntl(w.master, F_SETFL, O_NONBLOCK);
        std::string echoed;
        char buffer[256];
        for (ssize_t n; (n = read(w.master, buffer, sizeof buffer)) > 0;) echoed.append(buffer, static_cast<std::size_t>(n));
        // Looks for the typed word rather than for no output, so an echoed line end does not fail
        // the test.
        EXPECT_EQ(echoed.find("typed"), std::string::npos) << echoed;
        close(w.master);
    }
    close(w.slave);
}

// An interrupt that comes after the question is shown but before the read
// begins must still end the wait (in a child, so that the noted interrupt
// stays there; an alarm ends a child that would wait for ever).
TEST(TerminalPrompt, AnInterruptJustBeforeTheReadEndsTheWait) {
    // raise returns after the handler has run, so no signal is left to break off the read:
    // AskPassword has to notice the interrupt already noted. The pipe's write end stays open in
    // the child, so end of file cannot end the wait instead. Exit 0 needs both a refused password
    // and the noted interrupt; 1 means one was missing, 3 that no pipe could be made, and a death
    // by the alarm is not an exit, so it fails too.
    EXPECT_EXIT(
        {
            alarm(10);
            InstallInterruptHandlers();
            int fds[2];
            if (pipe(fds) != 0) _exit(3);
            raise(SIGINT);
            std::FILE* err = std::fopen("/dev/null", "w");
            TerminalPrompt prompt(fds[0], err);
            std::string password;
            const bool got = prompt.AskPassword({"Type the file password and then press Enter.", 18}, password);
            _exit(!got && Interrupted() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vestora::cli
