#include "windows/passwd.h"

#include "app/qt_prompt.h"
#include "dialog_script.h"
#include "model/captions.h"
#include "session.h"
#include "forms/passwd.h"
#include "help/help_popup.h"
#include "help/help_system.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QStyle>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vestora {
namespace {

// A password the test never holds whole: its characters masked, so that the
// only plain copies in memory are the program's.
constexpr unsigned char kMask = 0x5A;
const std::vector<unsigned char> kMaskedPassword = [] {
    std::vector<unsigned char> masked;
    for (const char c : std::string("Kq8#Vw2!pZ-m")) masked.push_back(static_cast<unsigned char>(c) ^ kMask);
    return masked;
}();

// How many times the password lies in the process's writable memory, as
// UTF-8 or as UTF-16 (Qt's strings), freed memory included: the heap and
// the anonymous mappings, read through /proc/self/mem.
int PlainCopiesInMemory() {
    std::vector<unsigned char> utf8, utf16;
    for (const unsigned char m : kMaskedPassword) {
        utf8.push_back(m);
        utf16.push_back(m);
        utf16.push_back(kMask);  // a 0 once unmasked
    }
    const auto count = [](const std::vector<unsigned char>& chunk, std::size_t size,
                          const std::vector<unsigned char>& masked) {
        int n = 0;
        const unsigned char first = masked[0] ^ kMask;
        const unsigned char* at = chunk.data();
        const unsigned char* const end = chunk.data() + size;
        while (end - at >= static_cast<std::ptrdiff_t>(masked.size()) &&
               (at = static_cast<const unsigned char*>(std::memchr(at, first, end - at))) != nullptr) {
            std::size_t k = 1;
            while (k < masked.size() && at + k < end && (at[k] ^ kMask) == masked[k]) ++k;
            if (k == masked.size()) ++n;
            ++at;
        }
        return n;
    };
    std::ifstream maps("/proc/self/maps");
    const int mem = ::open("/proc/self/mem", O_RDONLY);
    if (mem < 0) return -1;
    int found = 0;
    std::vector<unsigned char> chunk;
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode >> path;
        if (perms.substr(0, 2) != "rw" || !(path.empty() || path == "[heap]")) continue;
        const unsigned long long begin = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        const unsigned long long end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        if (end - begin > (256ULL << 20)) continue;  // a sanitizer's shadow, not the program's data
        chunk.resize(static_cast<std::size_t>(end - begin));
        const ssize_t got = ::pread(mem, chunk.data(), chunk.size(), static_cast<off_t>(begin));
        if (got > 0) found += count(chunk, static_cast<std::size_t>(got), utf8) +
                              count(chunk, static_cast<std::size_t>(got), utf16);
    }
    ::close(mem);
    return found;
}

using testing::Control;
using testing::DialogScript;

// Expected both when an entry is too short and when typing or pasting would make it too long.
const QString kLengthRule =
    QStringLiteral("Minimum number of characters: 8\nMaximum number of characters: 18");
const QString kSetInfo = QStringLiteral(
    "Type the password and press Enter. Then verify the password by typing it again and "
    "pressing Enter.");

// The real prompt: the password dialog and the message boxes, each scripted.
struct PasswdTest : ::testing::Test {
    PasswdTest() : session(prompt) {}

    static QLineEdit* First(QDialog& d) { return Control<QLineEdit>(d, "Password"); }
    static QLineEdit* Verify(QDialog& d) { return Control<QLineEdit>(d, "VerifyPassword"); }
    static QString Info(QDialog& d) { return Control<QLabel>(d, "InfoLabel")->text(); }

    // A Passwd step: types text into the box that has the focus, then Enter.
    static DialogScript::Step Entry(QString text, std::function<void(QDialog&)> check = {}) {
        // Captures by value, because the step runs after Entry has returned.
        return [text, check](QDialog& d) {
            EXPECT_EQ(d.objectName(), "Passwd");
            EXPECT_EQ(d.windowTitle(), "Password");
            // Runs before any typing, so it sees the dialog as the previous step left it.
            if (check) check(d);
            // Typing into the focused box lets one helper serve both boxes, and it fails the test
            // if the dialog did not move the focus.
            auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->echoMode(), QLineEdit::Password);
            QTest::keyClicks(box, text);
            QTest::keyClick(box, Qt::Key_Return);
        };
    }
    // A message box step: checks it and presses its only button.
    static DialogScript::Step Message(QString text, QMessageBox::Icon icon) {
        return [text, icon](QDialog& d) {
            auto* box = qobject_cast<QMessageBox*>(&d);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), "VESTORA");
            EXPECT_EQ(box->text(), text);
            EXPECT_EQ(box->icon(), icon);
            // Must stop here on a count other than one, since front() needs a button and a second
            // one would make the choice ambiguous.
            ASSERT_EQ(box->buttons().size(), 1);
            box->buttons().front()->click();
        };
    }
    // Finds the dialog even when it is hidden, because topLevelWidgets also lists widgets that are
    // not visible. Gives null when there is none.
    static QDialog* OpenPasswd() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "Passwd") return qobject_cast<QDialog*>(w);
        return nullptr;
    }
    // For use after a call has returned: the dialog still exists then, and must not keep a typed
    // password in its boxes.
    static void ExpectBoxesEmpty() {
        QDialog* d = OpenPasswd();
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(First(*d)->text().isEmpty());
        EXPECT_TRUE(Verify(*d)->text().isEmpty());
    }

    // Declared before session, which takes a reference or copy of it in the constructor: members
    // are built in declaration order.
    app::DialogPrompt prompt;
    Session session;
    DialogScript script;
};

// F1 in the box that has the focus shows its pop-up; the box keeps the focus.
void ExpectF1Shows(help::HelpSystem& help, QLineEdit* box, int topic) {
    ASSERT_TRUE(box->hasFocus());
    QTest::keyClick(box, Qt::Key_F1);
    ASSERT_NE(help.Popup(), nullptr) << topic;
    EXPECT_EQ(help.Popup()->Text(), help::PopupText(*help.Topics().Find(topic)));
    help.Popup()->Dismiss();
    EXPECT_TRUE(box->hasFocus());
}

TEST_F(PasswdTest, SetModeTakesTheEntryThenItsVerifyEntry) {
    help::HelpSystem help;
    script.Then(Entry("abcdefgh", [&help](QDialog& d) {
        ExpectF1Shows(help, First(d), 1270);
        EXPECT_EQ(Info(d), kSetInfo);
        EXPECT_EQ(Control<QLabel>(d, "PasswdLabel1")->text(), "Password:");
        EXPECT_EQ(Control<QLabel>(d, "PasswdLabel2")->text(), "Verify Password:");
        EXPECT_TRUE(First(d)->hasFocus());
        EXPECT_TRUE(Verify(d)->isVisible());
        EXPECT_FALSE(Verify(d)->isEnabled());
        EXPECT_FALSE(Control<QLabel>(d, "PasswdLabel2")->isEnabled());
        EXPECT_EQ(Verify(d)->echoMode(), QLineEdit::Password);
        EXPECT_EQ(First(d)->accessibleName(), "Password");
        EXPECT_EQ(Verify(d)->accessibleName(), "Verify Password");
        // The dots of an 18-character password fit whole.
        for (QLineEdit* box : {First(d), Verify(d)}) {
            const QChar dot(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box));
            EXPECT_GE(box->width() - 2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box) - 4,
                      box->fontMetrics().horizontalAdvance(QString(18, dot)));
        }
    }));
    script.Then(Entry("abcdefgh", [&help](QDialog& d) {
        // The first entry stays as dots in its disabled box.
        EXPECT_FALSE(First(d)->isEnabled());
        EXPECT_FALSE(Control<QLabel>(d, "PasswdLabel1")->isEnabled());
        EXPECT_EQ(First(d)->text().size(), 8);
        EXPECT_TRUE(Verify(d)->isEnabled());
        EXPECT_TRUE(Verify(d)->hasFocus());
        EXPECT_EQ(Info(d), kSetInfo);
        ExpectF1Shows(help, Verify(d), 1271);
    }));
    PasswordArea area{};
    EXPECT_TRUE(AskNewPassword(session, session.password, area));
    EXPECT_TRUE(session.password.HasPassword);
    EXPECT_TRUE(CheckPassword(area, "abcdefgh"));
    ExpectBoxesEmpty();
}

// Once set, the password is in no box and in no buffer the program let go of:
// each copy was overwritten, not only emptied.
TEST_F(PasswdTest, NoPlainCopyOfANewPasswordStaysInMemory) {
    const auto typed = [](QDialog&) {
        auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(box, nullptr);
        for (const unsigned char m : kMaskedPassword) QTest::keyClick(box, static_cast<char>(m ^ kMask));
        QTest::keyClick(box, Qt::Key_Return);
    };
    script.Then(typed);
    script.Then(typed);
    PasswordArea area{};
    ASSERT_TRUE(AskNewPassword(session, session.password, area));
    ExpectBoxesEmpty();
    EXPECT_EQ(PlainCopiesInMemory(), 0) << "after setting it";

    // The same when it is typed to open a protected file.
    script.Then(typed);
    ASSERT_TRUE(RequestPasswordOnOpen(session, area));
    ExpectBoxesEmpty();
    EXPECT_EQ(PlainCopiesInMemory(), 0) << "after opening";
}

TEST_F(PasswdTest, TooShortKeepsTheTextAndAMismatchStartsAgain) {
    script.Then(Entry("short"));
    script.Then(Message(kLengthRule, QMessageBox::Information));
    script.Then(Entry("er!", [](QDialog& d) {
        // The refused entry is still there, selected, so that typing goes on or replaces it.
        EXPECT_TRUE(First(d)->isEnabled());
        EXPECT_TRUE(First(d)->hasFocus());
        EXPECT_EQ(First(d)->selectedText().size(), 5);
        First(d)->end(false);
    }));
    script.Then(Entry("shorter?"));  // does not match "shorter!"
    script.Then([](QDialog& d) {
        // The dialog stays in sight under what is said about its entry.
        QDialog* passwd = OpenPasswd();
        ASSERT_NE(passwd, nullptr);
        EXPECT_TRUE(passwd->isVisible());
        EXPECT_EQ(d.parentWidget(), passwd);
        Message(QStringLiteral("Passwords don't match."), QMessageBox::Information)(d);
    });
    script.Then([](QDialog& d) {
        EXPECT_TRUE(First(d)->text().isEmpty());
        EXPECT_TRUE(Verify(d)->text().isEmpty());
        EXPECT_TRUE(First(d)->isEnabled());
        EXPECT_FALSE(Verify(d)->isEnabled());
        QTest::keyClicks(First(d), "abandoned");
        d.close();  // the close box: the password stays as it was
    });
    PasswordArea area{};
    area[0] = 7;
    session.password.HasPassword = false;
    EXPECT_FALSE(AskNewPassword(session, session.password, area));
    EXPECT_FALSE(session.password.HasPassword);
    EXPECT_EQ(area[0], 7);
    ExpectBoxesEmpty();
}

TEST_F(PasswdTest, NoMoreThanEighteenCharactersTypedOrPasted) {
    const QString eighteen = QStringLiteral("abcdefghijklmnopqr");
    script.Then([&](QDialog& d) {
        QTest::keyClicks(First(d), eighteen);
        QTest::keyClicks(First(d), "s");  // refused, with the length rule
        // Lets pending events run before the text is read, here and after the pastes.
        QCoreApplication::processEvents();
        EXPECT_EQ(First(d)->text(), eighteen);
        // A paste that would make the entry too long is refused whole.
        First(d)->clear();
        // 18 + 2 = 20 characters. The box must stay empty rather than take the first 18.
        QApplication::clipboard()->setText(eighteen + "st");
        First(d)->paste();
        QCoreApplication::processEvents();
        EXPECT_TRUE(First(d)->text().isEmpty());
        // Exactly 18 characters is still allowed, so the limit is inclusive for a paste too.
        QApplication::clipboard()->setText(eighteen);
        First(d)->paste();
        QCoreApplication::processEvents();
        EXPECT_EQ(First(d)->text(), eighteen);
        // The clipboard outlives this test, so the text is not left there.
        QApplication::clipboard()->clear();
        QTest::keyClick(First(d), Qt::Key_Return);
    });
    // Both messages are queued between the step that provokes them and the verify entry, matching
    // the order in which they appear.
    script.Then(Message(kLengthRule, QMessageBox::Information));  // the 19th key
    script.Then(Message(kLengthRule, QMessageBox::Information));  // the long paste
    script.Then(Entry(eighteen));
    PasswordArea area{};
    ASSERT_TRUE(AskNewPassword(session, session.password, area));
    EXPECT_TRUE(CheckPassword(area, eighteen.toStdString()));
}

TEST_F(PasswdTest, CheckModeGivesThreeTries) {
    const PasswordArea area = MakePasswordArea("rightpass");
    const QString caption = QString::fromStdString(CaptionText(4));
    EXPECT_EQ(caption, "Type the file password and then press Enter.");
    struct Case { const char* name; std::vector<const char*> tries; bool opened; };
    // "Rightpass" differs just in case and "rightpas" lacks the last letter, so the comparison
    // must be exact. "wrong" has 5 characters yet gets the mismatch message, so the minimum length
    // is not applied in this mode.
    const Case cases[] = {
        {"right at once", {"rightpass"}, true},
        {"right at the third try", {"wrong", "Rightpass", "rightpass"}, true},
        {"three wrong", {"wrong", "wrong again", "rightpas"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < c.tries.size(); ++i) {
            script.Then(Entry(c.tries[i], [&](QDialog& d) {
                EXPECT_EQ(Info(d), caption);
                EXPECT_FALSE(Verify(d)->isVisible());
                EXPECT_FALSE(Control<QLabel>(d, "PasswdLabel2")->isVisible());
                // A wrong try is cleared, unlike a too short entry in set mode, which stays
                // selected.
                EXPECT_TRUE(First(d)->text().isEmpty());
                EXPECT_TRUE(First(d)->hasFocus());
            }));
            const bool last = i + 1 == c.tries.size();
            // The right password opens the file with no message, so nothing more is queued. In the
            // second case, tries 0 and 1 queue a mismatch message and try 2 ends the loop here.
            if (last && c.opened) break;
            // The third wrong try brings the warning in place of the mismatch message, not in
            // addition to it.
            if (last)
                script.Then(Message(QStringLiteral("Too many unsuccessful tries."), QMessageBox::Warning));
            else
                script.Then(Message(QStringLiteral("Passwords don't match."), QMessageBox::Information));
        }
        EXPECT_EQ(RequestPasswordOnOpen(session, session.password, area), c.opened);
        // The session is shared by the cases, so the last one must turn the flag back to false
        // after two successes.
        EXPECT_EQ(session.password.PasswordAccepted, c.opened);
        ExpectBoxesEmpty();
    }
}

TEST_F(PasswdTest, ClosingTheCheckRefusesTheFileWithoutAMessage) {
    const PasswordArea area = MakePasswordArea("rightpass");
    // Escape is pressed with a partial entry in the box. No message step follows, as giving up is
    // not a wrong try.
    script.Then([](QDialog& d) {
        QTest::keyClicks(First(d), "right");
        QTest::keyClick(First(d), Qt::Key_Escape);
    });
    EXPECT_FALSE(RequestPasswordOnOpen(session, session.password, area));
    EXPECT_FALSE(session.password.PasswordAccepted);
    ExpectBoxesEmpty();
}

TEST_F(PasswdTest, ChangeSetsThePasswordOnlyWhenTheDialogCompleted) {
    session.password.HasPassword = false;
    // Closes the dialog at once; the second call below then starts from an unchanged HasPassword.
    script.Then([](QDialog& d) { d.close(); });
    PasswordArea area{};
    EXPECT_FALSE(PasswordChange(session, session.password, area));
    EXPECT_FALSE(session.password.HasPassword);
    script.Then(Entry("new password")).Then(Entry("new password"));
    EXPECT_TRUE(PasswordChange(session, session.password, area));
    EXPECT_TRUE(session.password.HasPassword);
    EXPECT_TRUE(CheckPassword(area, "new password"));
}

}  // namespace
}  // namespace vestora

namespace vestora {
namespace {

// The dialog is a child of the main window: the window may go first (the end
// of the program), and the prompt must not delete it a second time, nor show
// a later message over a window that is gone.
TEST(PasswdOwner, TheParentWindowMayCloseFirst) {
    // A plain pointer, because the test deletes the window itself while prompt is still alive.
    auto* window = new QWidget;
    {
        app::DialogPrompt prompt(window);
        testing::DialogScript script;
        script.Then([](QDialog& d) {
            EXPECT_EQ(d.parentWidget(), d.parent());
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        std::string password;
        EXPECT_FALSE(prompt.AskPassword({"caption", 18, PasswordStep::Check}, password));
        // Deleting a widget deletes its children, the password dialog among them. The prompt is
        // destroyed later, at the end of the inner block, and must cope with that.
        delete window;
        script.Then([](QDialog& d) {
            // With the window gone, the message has to come up without a parent.
            EXPECT_EQ(d.parentWidget(), nullptr);
            d.close();
        });
        prompt.Show("after the window", 64, kProgramTitle);
    }
    // Reached when the prompt's destructor has run without a crash, which is what the inner block
    // is for.
    SUCCEED();
}

}  // namespace
}  // namespace vestora
