// The calls every window makes for its help. They reach the program's
// HelpSystem through the application object and do nothing when there is none
// (a window test that does not test help).
//
// A control of a .ui form carries its topic there, as the dynamic property
// "helpTopic" (a number), with "helpTopicOpensWindow" (true) for a topic that
// F1 opens in the help window; SetTopic is for the controls a window makes in
// code, or whose topic changes with the window's mode. The walk of every
// window (tests/ui/every_window_keys_test.cpp) finds each topic written.
#pragma once

class QButtonGroup;
class QWidget;

namespace vestora::help {

enum class Opens {
    Popup,   // F1 shows the topic as a pop-up beside the control
    Window,  // F1 opens the topic in the help window
};

// The topic of a control (its property "helpTopic"), set where the window is
// built; a control without one has its parent's.
void SetTopic(QWidget* control, int topic, Opens opens = Opens::Popup);
// The topic F1 on the control shows: its own or the nearest parent's; 0 for none.
int TopicOf(const QWidget* control);
// The browse buttons of a Button array: topic 1260 plus the button's index.
void SetButtonTopics(const QButtonGroup& buttons);

// F1 on task statement n (0 to 49) of the task-statement window: topic
// 1600 + n, opened in the help window for statements 6 to 15 and shown as a
// pop-up beside the list for the others.
void ShowTaskStatementHelp(int statement, QWidget* list);

// F1 anywhere in the window shows the topic of the control that has the
// focus. Call it once the window's controls exist (last in the constructor),
// so that F1 reaches it before the controls' own key handling.
void InstallF1(QWidget* window);

// The help commands: open a topic in the help window ("context"), make a
// topic Home ("set contents"), show one as a pop-up ("context popup") and
// close all help ("quit").
void ShowTopic(int topic);
void SetContents(int topic);
void ShowPopup(int topic, QWidget* control);
void Quit();

}  // namespace vestora::help
