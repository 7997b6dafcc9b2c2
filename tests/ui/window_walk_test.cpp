// Every window and dialog of the program, opened on the sample account and
// walked as a keyboard and screen-reader user meets it: every control is in
// the Tab cycle, every label is read with what it shows, and nothing is
// narrower or lower than it asks to be. The suite runs again at
// QT_FONT_DPI=144 (see tests/CMakeLists.txt).
#include "widgets/file_dialog.h"
#include "widgets/run_modal.h"
#include "app/startup.h"
#include "forms/transaction_window.h"
#include "session.h"
#include "session_files.h"
#include "startup_rules.h"
#include "storage/account_io.h"
#include "support/map_settings.h"
#include "support/temp_dir.h"

#include "help/help_window.h"
#include "help/topic_library.h"
#include "windows/about.h"
#include "windows/brkr_info.h"
#include "windows/date_find.h"
#include "windows/first_message.h"
#include "windows/grants_included.h"
#include "windows/graph.h"
#include "windows/opt_conditions.h"
#include "windows/opt_exercise.h"
#include "windows/opt_main.h"
#include "windows/passwd.h"
#include "windows/plan_explorer.h"
#include "windows/qa_main.h"
#include "windows/rec_price.h"
#include "windows/select_date.h"
#include "windows/set_growth.h"
#include "windows/stock_split.h"
#include "windows/summary.h"
#include "windows/tax_info.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vestora {
namespace {

// Answers every message with OK and refuses every password, so that a walk
// can open any window; what was said is kept for the failure report.
class QuietPrompt : public Prompt {
public:
    Answer Show(const std::string& text, int, const std::string&) override {
        shown.push_back(text);
        return Answer::Ok;
    }
    bool AskPassword(const PasswordRequest&, std::string&) override { return false; }
    std::vector<std::string> shown;
};

std::string Name(const QWidget* w) {
    return (w->window()->objectName() + "/" + w->objectName() + " (" + w->metaObject()->className() + ")")
        .toStdString();
}

QString AccessibleName(QObject* o) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
    return a ? a->text(QAccessible::Name).simplified() : QString();
}

// What a label shows, as plain text and without its access-key marks.
QString Shown(const QLabel* label) {
    QString text = label->text();
    if (label->textFormat() == Qt::MarkdownText) {
        QTextDocument d;
        d.setMarkdown(text);
        text = d.toPlainText();
    } else if (label->textFormat() == Qt::RichText ||
               (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument d;
        d.setHtml(text);
        text = d.toPlainText();
    } else if (label->buddy()) {
        text.remove(QLatin1Char('&'));
    }
    return text.simplified();
}

// A control a keyboard user must be able to reach: an inner part of a
// compound control (a spin box's edit, a scroll bar) is reached through it.
bool IsControl(const QWidget* w) {
    if (qobject_cast<const QScrollBar*>(w)) return false;
    const QWidget* p = w->parentWidget();
    for (; p; p = p->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QAbstractItemView*>(p))
            return false;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTabBar*>(w);
}

// The widgets Tab stops at, in the window's focus chain.
std::set<const QWidget*> TabStops(QWidget& window) {
    std::set<const QWidget*> stops;
    QWidget* w = &window;
    do {
        w = w->nextInFocusChain();
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            stops.insert(w);
    } while (w != &window);
    return stops;
}

// An option button is reached when its group is: the arrows move within it.
bool ReachedThroughGroup(const QWidget* w, const std::set<const QWidget*>& stops) {
    const auto* radio = qobject_cast<const QRadioButton*>(w);
    if (!radio) return false;
    if (QButtonGroup* group = radio->group()) {
        for (QAbstractButton* b : group->buttons())
            if (stops.contains(b)) return true;
        return false;
    }
    for (const QRadioButton* sibling : radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (stops.contains(sibling)) return true;
    return false;
}

void WalkShown(QWidget& window, const std::string& where);

// Each page of a window with tabs is walked in its turn.
void Walk(QWidget& window, const std::string& where) {
    const QList<QTabWidget*> tabs = window.findChildren<QTabWidget*>();
    if (tabs.isEmpty()) return WalkShown(window, where);
    for (QTabWidget* t : tabs) {
        for (int i = 0; i < t->count(); ++i) {
            t->setCurrentIndex(i);
            WalkShown(window, where + " tab " + t->tabText(i).toStdString());
        }
    }
}

void WalkShown(QWidget& window, const std::string& where) {
    SCOPED_TRACE(where);
    QCoreApplication::processEvents();
    const std::set<const QWidget*> stops = TabStops(window);
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != &window || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        // An option button is one of a set, as a screen reader tells it.
        if (qobject_cast<QRadioButton*>(w)) {
            EXPECT_EQ(QAccessible::queryAccessibleInterface(w)->role(), QAccessible::RadioButton) << Name(w);
        }
        if (IsControl(w) && w->isEnabled()) {
            EXPECT_TRUE(stops.contains(w) || ReachedThroughGroup(w, stops)) << "Tab does not reach " << Name(w);
        }

        // A number, typed or shown, lines up on the right.
        static const QRegularExpression number(QStringLiteral("^-?[0-9][0-9,]*(\\.[0-9]+)?$"));
        if (auto* box = qobject_cast<QLineEdit*>(w); box && number.match(box->text()).hasMatch()) {
            EXPECT_TRUE(box->alignment() & Qt::AlignRight) << Name(w) << " holds " << box->text().toStdString();
        }
        if (auto* label = qobject_cast<QLabel*>(w); label && number.match(label->text()).hasMatch()) {
            EXPECT_TRUE(label->alignment() & Qt::AlignRight) << Name(w) << " shows " << label->text().toStdString();
        }
        if (auto* label = qobject_cast<QLabel*>(w); label && label->pixmap().isNull()) {
            const QString heard = AccessibleName(label);
            const QString shown = Shown(label);
            EXPECT_TRUE(heard.contains(shown)) << Name(w) << " shows \"" << shown.toStdString() << "\" but reads \""
                                               << heard.toStdString() << "\"";
            if (auto* frame = qobject_cast<QGroupBox*>(label->parentWidget()); frame && shown.isEmpty()) {
                EXPECT_NE(heard, frame->title().remove(QLatin1Char('&')).simplified())
                    << Name(w) << " is read as its frame's title";
            }
        }

        // A spin box's arrows are whole: its edit leaves them their place.
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
            QStyleOptionSpinBox option;
            option.initFrom(spin);
            option.rect = spin->rect();
            option.subControls = QStyle::SC_All;
            option.buttonSymbols = spin->buttonSymbols();
            option.frame = spin->hasFrame();
            const QRect up = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
            if (const QLineEdit* edit = spin->findChild<QLineEdit*>(); edit && up.isValid()) {
                EXPECT_FALSE(edit->geometry().intersects(up)) << Name(w) << "'s edit covers its arrows";
            }
        }
        // Nothing clipped: each widget gets at least the size it asks for. The
        // parts of a list (its headers, its viewport) are the list's to size.
        if (qobject_cast<QAbstractItemView*>(w->parentWidget()) ||
            (w->parentWidget() && qobject_cast<QAbstractItemView*>(w->parentWidget()->parentWidget())))
            continue;
        // Whole inside the widget it lies in, unless that one scrolls it.
        if (QWidget* parent = w->parentWidget(); parent && !w->isWindow() &&
                                                  !qobject_cast<QAbstractScrollArea*>(parent->parentWidget())) {
            EXPECT_TRUE(parent->rect().contains(w->geometry()))
                << Name(w) << " is cut by " << Name(parent) << ": " << w->geometry().right() << ","
                << w->geometry().bottom() << " beyond " << parent->width() << "x" << parent->height();
        }
        // A button of an icon alone shows its icon whole.
        if (auto* tool = qobject_cast<QToolButton*>(w); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) {
            EXPECT_TRUE(w->width() >= tool->iconSize().width() && w->height() >= tool->iconSize().height())
                << Name(w) << " cuts its icon";
            continue;
        }
        const QSize hint = w->sizeHint();
        if (!hint.isValid()) continue;
        if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap()) {
            EXPECT_GE(w->height(), label->heightForWidth(w->width())) << Name(w) << " is cut at the bottom";
            continue;
        }
        // A box shows its whole text (a password box at its longest).
        if (auto* box = qobject_cast<QLineEdit*>(w)) {
            // A password is at most 18 characters.
            const QString text = box->echoMode() == QLineEdit::Password
                                     ? QString(std::min(box->maxLength(), 18), QChar(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter)))
                                     : box->text();
            const QMargins m = box->textMargins();
            const int room = box->width() - m.left() - m.right() - 2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4;
            EXPECT_GE(room, box->fontMetrics().horizontalAdvance(text)) << Name(w) << " cuts \"" << text.toStdString() << "\"";
        }
        // A list scrolls, a box scrolls its text and a combo box shortens its
        // entry with an ellipsis: only their height counts.
        // A container (a frame, a splitter, a page) shares out what it is
        // given: its least size counts, below.
        const bool scrolls = qobject_cast<QAbstractItemView*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QTabBar*>(w) ||
                             w->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored;
        const bool container = !qobject_cast<QLabel*>(w) && (qobject_cast<QFrame*>(w) || qobject_cast<QSplitter*>(w) ||
                                                            !strcmp(w->metaObject()->className(), "QWidget"));
        if (!scrolls && !container) {
            EXPECT_GE(w->width(), hint.width()) << Name(w) << " is cut at the side";
        }
        if (!qobject_cast<QAbstractItemView*>(w)) {
            EXPECT_GE(w->height(), std::min(hint.height(), w->minimumSizeHint().height()))
                << Name(w) << " is cut at the bottom";
        }
        const QSize least = w->minimumSizeHint();
        if (least.isValid()) {
            EXPECT_TRUE((scrolls || w->width() >= least.width()) && w->height() >= least.height())
                << Name(w) << " is smaller than its least size: " << w->width() << "x" << w->height() << " for "
                << least.width() << "x" << least.height();
        }
    }
}

// Walks each modal window as it is shown, then closes it.
struct WindowWalk : ::testing::Test {
    WindowWalk() : session(prompt) {
        session.work.WorkFileDir = workDir.path().string();
        session.SetToday(ClockToday());
        sample = (app::ProgramDataDir() + QStringLiteral("/SAMPLDAT.KVT")).toStdString();
        widgets::SetModalRunner([this](QDialog& d) {
            d.show();
            QApplication::setActiveWindow(&d);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            // The graph shows its buttons once it is drawn.
            if (auto* frame = d.findChild<QGroupBox*>(QStringLiteral("ButtonFrame"))) {
                EXPECT_TRUE(QTest::qWaitFor([frame] { return frame->isVisible(); }, 5000));
            }
            Walk(d, where + " " + d.objectName().toStdString());
            ++walked;
            d.hide();
            return static_cast<int>(QDialog::Rejected);
        });
    }
    ~WindowWalk() override { widgets::SetModalRunner(nullptr); }

    void Open() {
        ASSERT_TRUE(ReadAccount(session, sample));
        session.selection.Grant = -1;
    }
    // Runs show for the window named where and checks it was walked.
    void Expect(const std::string& name, const std::function<void()>& show) {
        where = name;
        const int before = walked;
        show();
        EXPECT_GT(walked, before) << name << " was not shown";
    }

    // Shows a window and waits until it is on screen.
    static void Expose(QWidget& window) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Shows a main window as the program does: the session's view, loaded.
    template <typename Main>
    void ShowMain(Main& main) {
        session.SetView(&main);
        main.Load();
        ASSERT_NO_FATAL_FAILURE(Expose(main));
    }

    QuietPrompt prompt;
    testing::TempDir workDir;
    testing::MapSettings settings;
    Session session;
    std::string sample;
    std::string where;
    int walked = 0;
};

TEST_F(WindowWalk, BothMainWindows) {
    {
        app::MainCommands commands(session);
        windows::OptMain main(session, settings, commands);
        ASSERT_NO_FATAL_FAILURE(ShowMain(main));
        // Without an account the empty figures say what they are.
        Walk(main, "OptMain without an account");
        Open();
        main.EnableAccountCommands();
        main.ShowStatus(2);
        ASSERT_NO_FATAL_FAILURE(Expose(main));
        Walk(main, "OptMain");
        session.SetView(nullptr);
    }
    app::MainCommands commands(session);
    windows::QAMain qa(session, settings, commands);
    ASSERT_NO_FATAL_FAILURE(ShowMain(qa));
    Walk(qa, "QAMain");
    session.SetView(nullptr);
}

TEST_F(WindowWalk, EveryTransactionWindowInEachMode) {
    Open();
    using Show = int (*)(Session&, QWidget*, int, std::optional<FoundTransaction>);
    struct Window {
        const char* name;
        std::int16_t kind;
        Show show;
    };
    const Window windows[] = {
        {"OptConditions", TransKind::Grant, &windows::ShowOptConditions},
        {"OptExercise", TransKind::Exercise, &windows::ShowOptExercise},
        {"TaxInfo", TransKind::Tax, &windows::ShowTaxInfo},
        {"BrkrInfo", TransKind::Broker, &windows::ShowBrkrInfo},
        {"StockSplit", TransKind::Split, &windows::ShowStockSplit},
        {"RecPrice", TransKind::Price, &windows::ShowRecPrice},
    };
    for (const Window& w : windows) {
        for (int mode : {ModeNew, ModeModify, ModeDelete, ModeView, ModeSelect, ModeAdjust}) {
            // Choosing is the grant window's; adjusting after a change, the exercise window's.
            if (mode == ModeSelect && w.kind != TransKind::Grant) continue;
            if (mode == ModeAdjust && w.kind != TransKind::Exercise) continue;
            std::optional<FoundTransaction> at;
            if (mode != ModeNew && mode != ModeSelect) at = FindTransOfKind(session, w.kind);
            Expect(std::string(w.name) + " mode " + std::to_string(mode), [&] { w.show(session, nullptr, mode, at); });
        }
    }
    Expect("What-if", [&] { windows::ShowExerciseWhatIf(session, nullptr); });
}

TEST_F(WindowWalk, TheDialogsSummaryGraphAndPlanExplorer) {
    Open();
    Expect("SelectDate", [&] { windows::ShowSelectDate(session, nullptr); });
    Expect("SetGrowth", [&] { windows::ShowSetGrowth(session, nullptr); });
    Expect("GrantsIncluded", [&] { windows::ShowGrantsIncluded(session, nullptr); });
    Expect("DateFind", [&] { windows::ShowDateFind(session, nullptr); });
    Expect("Summary", [&] { windows::ShowSummary(session, nullptr); });
    Expect("Graph", [&] { windows::ShowGraph(session, nullptr, [](std::int32_t) {}); });
    Expect("PlanExplorer", [&] { windows::ShowPlanExplorer(session, nullptr); });
    Expect("About", [&] { windows::ShowAbout(nullptr); });
    Expect("FirstMessage", [&] { windows::ShowFirstMessage(nullptr); });
    Expect("File dialog", [&] {
        widgets::QtFileDialog files(nullptr);
        // A folder of a fixed name: the "Look in" box is as wide as its path.
        files.Ask({.op = FileOp::Open, .title = "File Open", .folder = "/", .filter = "*.kvt", .selection = ""});
    });
    Expect("Passwd", [&] {
        windows::PasswordAsker asker(prompt);
        std::string password;
        asker.Ask({.caption = "Password:", .step = PasswordStep::New}, password, nullptr);
    });
}

TEST_F(WindowWalk, TheTaskWindowsExplanationsStayAboveTheirPrompts) {
    app::MainCommands commands(session);
    windows::QAMain qa(session, settings, commands);
    ASSERT_NO_FATAL_FAILURE(ShowMain(qa));
    auto* list = qa.findChild<QListWidget*>(QStringLiteral("QAChoices"));
    auto* doIt = qa.findChild<QButtonGroup*>(QStringLiteral("Button"))->button(0);
    auto* box = qa.findChild<QLineEdit*>(QStringLiteral("QAGenInpText"));
    auto* label = qa.findChild<QLabel*>(QStringLiteral("QAGenInpLabel"));
    auto* text = qa.findChild<QWidget*>(QStringLiteral("QAText"));
    const auto found = list->findItems(QStringLiteral(" Start a new stock options account."), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    list->setCurrentItem(found.front());
    doIt->click();
    const char* answers[] = {"Hire grant", "1/15/2024", "1/15/2034", "1000", "10", "12", "25", "25"};
    for (const char* answer : answers) {
        SCOPED_TRACE(label->text().toStdString());
        QCoreApplication::processEvents();
        const QRect printed = text->geometry();
        EXPECT_LE(printed.bottom(), label->mapTo(&qa, QPoint(0, 0)).y()) << "the explanation covers the prompt";
        EXPECT_LE(printed.bottom(), box->mapTo(&qa, QPoint(0, 0)).y()) << "the explanation covers the box";
        WalkShown(qa, "QAMain at " + label->text().toStdString());
        box->setText(QString::fromLatin1(answer));
        doIt->click();
    }
    session.SetView(nullptr);
}

TEST_F(WindowWalk, ThePlanExplorersFiguresShowWhole) {
    Open();
    windows::PlanExplorer explorer(session, nullptr);
    ASSERT_NO_FATAL_FAILURE(Expose(explorer));
    explorer.findChild<QLineEdit*>(QStringLiteral("GoalTarget"))->setText(QStringLiteral("5000"));
    for (const char* button : {"GoalSeek", "GridShow"})
        explorer.findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
    Walk(explorer, "PlanExplorer with figures");
    // Every column of the goal's parts in sight, without scrolling sideways.
    auto* goal = explorer.findChild<QTableWidget*>(QStringLiteral("GoalTable"));
    explorer.findChild<QTabWidget*>()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    ASSERT_GT(goal->rowCount(), 0);
    EXPECT_LE(goal->horizontalHeader()->length(), goal->viewport()->width());
}

TEST_F(WindowWalk, TheHelpWindow) {
    const help::TopicLibrary topics;
    help::HelpWindow window(topics);
    window.ShowTopic(3);
    ASSERT_NO_FATAL_FAILURE(Expose(window));
    Walk(window, "Help");
}

}  // namespace
}  // namespace vestora
