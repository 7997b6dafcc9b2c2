// The help window, "Vestora Help": one topic at a time with its links, Back,
// Home, the contents list and a search over all topics. It never keeps the
// program alive and stays usable while a modal dialog is open.
#pragma once

#include <QList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTextBrowser;

namespace vestora::help {

class TopicLibrary;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(const TopicLibrary& topics, QWidget* parent = nullptr);

    // Shows the topic (or says inside the window that it has none) and puts
    // the one shown before on the Back list.
    void ShowTopic(int number);
    void SetHome(int number) { home_ = number; }
    int Home() const { return home_; }
    int CurrentTopic() const { return current_; }
    void GoBack();
    void GoHome() { ShowTopic(home_); }

    // Shown, raised and given the focus; under a modal dialog it is made that
    // dialog's companion so that it takes the mouse and keys.
    void Present();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Display(int number);
    void FillList();
    void FollowLink(const QUrl& url);
    void JoinActiveModal();
    void PlaceBeside(const QWidget* beside);

    const TopicLibrary& topics_;
    QPushButton* back_;
    QPushButton* homeButton_;
    QLineEdit* search_;
    QListWidget* list_;
    QTextBrowser* text_;
    QList<int> history_;
    int current_ = 0;
    int home_ = 3;
    bool placed_ = false;  // placed on its first showing; later where the person left it
};

}  // namespace vestora::help
