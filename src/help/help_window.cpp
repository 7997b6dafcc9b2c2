/*
 * Shows one help topic at a time in a window that can stay open beside a dialog. The list, the
 * links and Home all go through ShowTopic, which puts the topic being left on history_; GoBack
 * takes a number off it. Both end in Display, where current_, the page, the title and the Back
 * button change together. The search box refills the list on each edit, and every topic row
 * carries its number as item data. Present ties the window to an open modal dialog before showing
 * it.
 */
#include "help/help_window.h"

#include "help/topic_library.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace vestora::help {

namespace {
constexpr int kTopicRole = Qt::UserRole;

QString MissingTopicPage(int number) {
    return QStringLiteral("# Topic not found\n\nThere is no help topic number %1. "
                          "Choose a topic from the contents, search for a word, or go back to "
                          "[the contents](topic:3).\n")
        .arg(number);
}
// "Vestora Help: " and the topic's title, said once when the title says it.
QString TitleFor(const HelpTopic* topic) {
    // A title "Printing" gives "Vestora Help: Printing", while "Vestora Help Contents" stays as it
    // is. A missing topic or an empty title leaves the program's name alone.
    const QString program = QStringLiteral("Vestora Help");
    if (!topic || topic->Title.isEmpty()) return program;
    if (topic->Title.startsWith(program)) return topic->Title;
    return program + QStringLiteral(": ") + topic->Title;
}

}  // namespace

// The library is kept by reference, so it must outlive the window.
HelpWindow::HelpWindow(const TopicLibrary& topics, QWidget* parent)
    : QWidget(parent, Qt::Window), topics_(topics) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Vestora Help"));
    setAttribute(Qt::WA_QuitOnClose, false);

    back_ = new QPushButton(tr("&Back"), this);
    back_->setObjectName(QStringLiteral("HelpBack"));
    homeButton_ = new QPushButton(tr("&Home"), this);
    homeButton_->setObjectName(QStringLiteral("HelpHome"));
    auto* searchLabel = new QLabel(tr("&Search:"), this);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("HelpSearch"));
    search_->setPlaceholderText(tr("words to find in all topics"));
    search_->setClearButtonEnabled(true);
    searchLabel->setBuddy(search_);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("HelpContents"));
    list_->setAccessibleName(tr("Contents"));
    text_ = new QTextBrowser(this);
    text_->setObjectName(QStringLiteral("HelpText"));
    text_->setAccessibleName(tr("Help topic"));
    // QTextBrowser would otherwise try to load "topic:601" as a document itself; anchorClicked
    // still comes, and FollowLink decides.
    text_->setOpenLinks(false);

    auto* bar = new QHBoxLayout;
    bar->addWidget(back_);
    bar->addWidget(homeButton_);
    bar->addSpacing(12);
    bar->addWidget(searchLabel);
    bar->addWidget(search_, 1);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(list_);
    splitter->addWidget(text_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({270, 490});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);

    connect(back_, &QPushButton::clicked, this, &HelpWindow::GoBack);
    connect(homeButton_, &QPushButton::clicked, this, &HelpWindow::GoHome);
    connect(search_, &QLineEdit::textChanged, this, &HelpWindow::FillList);
    connect(list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { ShowTopic(item->data(kTopicRole).toInt()); });
    // One gesture can both click and activate a row; the second call finds the topic already
    // current and ShowTopic drops it.
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ShowTopic(item->data(kTopicRole).toInt()); });
    connect(text_, &QTextBrowser::anchorClicked, this, &HelpWindow::FollowLink);

    setTabOrder(search_, list_);
    setTabOrder(list_, text_);
    setTabOrder(text_, back_);
    setTabOrder(back_, homeButton_);
    // Reads search_ and writes list_, so both must exist by now.
    FillList();
    back_->setEnabled(false);
    resize(760, 520);
}

void HelpWindow::ShowTopic(int number) {
    // Showing the current topic again must not put it on the Back list. Going 3, 601, 3 leaves
    // history_ as 3, 601; current_ is 0 until a first topic is shown, and that 0 is not kept.
    if (number == current_) return;
    if (current_ != 0) history_.append(current_);
    Display(number);
}

void HelpWindow::GoBack() {
    if (history_.isEmpty()) return;
    // Calls Display, not ShowTopic, which would put the topic being left back on the list and make
    // Back swing between two topics.
    Display(history_.takeLast());
}

void HelpWindow::Display(int number) {
    // Set even when the library lacks the number, so a missing topic's page takes its place in the
    // history like any other.
    current_ = number;
    const HelpTopic* topic = topics_.Find(number);
    text_->setMarkdown(topic ? topic->Markdown : MissingTopicPage(number));
    setWindowTitle(TitleFor(topic));
    back_->setEnabled(!history_.isEmpty());
    for (int row = 0; row < list_->count(); ++row) {
        if (list_->item(row)->data(kTopicRole).toInt() == number) {
            // Marks the row without sending the list's signals, so that it does not pass for a
            // choice. A topic the list does not hold leaves the current row alone.
            const QSignalBlocker block(list_);
            list_->setCurrentRow(row);
        }
    }
}

void HelpWindow::FillList() {
    const QString query = search_->text();
    const QList<int> numbers = query.trimmed().isEmpty() ? topics_.Contents() : topics_.Search(query);
    list_->clear();
    for (int number : numbers) {
        // Find's result is used unchecked: Contents and Search must return only numbers that Find
        // knows. Giving list_ as parent also adds the row.
        auto* item = new QListWidgetItem(topics_.Find(number)->Title, list_);
        item->setData(kTopicRole, number);
    }
    if (numbers.isEmpty()) {
        // Without flags the row can be neither selected nor activated; it carries no topic number.
        auto* item = new QListWidgetItem(tr("No topic holds these words."), list_);
        item->setFlags(Qt::NoItemFlags);
    }
}

void HelpWindow::FollowLink(const QUrl& url) {
    // LinkedTopic gives 0 for a link that names no topic. Web links then go to the desktop's
    // browser, and other schemes are ignored.
    if (const int number = LinkedTopic(url.toString())) {
        ShowTopic(number);
    } else if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) {
        QDesktopServices::openUrl(url);
    }
}

void HelpWindow::Present() {
    JoinActiveModal();
    // Clears just the minimized bit, so a maximized window comes back maximized.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!placed_) {
        placed_ = true;
        PlaceBeside(QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow());
    }
    show();
    raise();
    activateWindow();
}

// On the screen of the window it helps with, centred up and down, beside that
// window where there is room (right, else left; narrowed to the room, but not
// below a readable width), else centred on the screen.
void HelpWindow::PlaceBeside(const QWidget* beside) {
    if (beside == this) beside = nullptr;
    const QScreen* screen = beside ? beside->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QSize size = frameGeometry().size().boundedTo(area.size());
    // resize() takes the size without the frame and move() the frame's corner, so the sums use
    // frame sizes and the extra comes off at the end.
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    int left = area.left() + (area.width() - size.width()) / 2;
    if (beside) {
        const QRect owner = beside->window()->frameGeometry();
        // With 8-pixel characters and a 760-pixel window, readable is 480. On a screen from 0 to
        // 1919 with an owner ending at 1199, onRight is 720: the window is narrowed to 720 and put
        // at 1200, ending at 1919.
        const int readable = std::min(size.width(), fontMetrics().averageCharWidth() * 60);
        const int onRight = area.right() - owner.right();
        const int onLeft = owner.left() - area.left();
        if (onRight >= readable) {
            size.setWidth(std::min(size.width(), onRight));
            left = owner.right() + 1;
        } else if (onLeft >= readable) {
            size.setWidth(std::min(size.width(), onLeft));
            left = owner.left() - size.width();
        }
    }
    resize(size - frameExtra);
    move(left, area.top() + (area.height() - size.height()) / 2);
}

// A window that a modal dialog blocks takes neither mouse nor keys; as the
// dialog's transient companion it is not blocked.
void HelpWindow::JoinActiveModal() {
    QWidget* modal = QApplication::activeModalWidget();
    // A window not yet shown may have no native handle, and the transient parent is set on that
    // handle.
    if (!windowHandle()) create();
    if (!modal || modal == this) {
        windowHandle()->setTransientParent(nullptr);
        return;
    }
    if (QWindow* dialog = modal->windowHandle(); dialog && windowHandle()->transientParent() != dialog)
        windowHandle()->setTransientParent(dialog);
}

bool HelpWindow::event(QEvent* event) {
    // Qt sends this when a modal dialog opens over a help window already showing; joining here
    // keeps it usable without another Present.
    if (event->type() == QEvent::WindowBlocked) JoinActiveModal();
    return QWidget::event(event);
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Nothing in this class asks for deletion on close, so the topic, history and position
        // remain for the next Present.
        close();
        return;
    }
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::AltModifier) {
        GoBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace vestora::help
