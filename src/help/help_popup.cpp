/*
 * Shows help text in a tool-tip window beside a control until the next key, click, wheel turn or
 * change of focus. Having no focus, it gets no keys of its own, so from showEvent on it filters
 * the events of the whole application. The ways out it handles itself lead through Dismiss, which
 * takes the filter off before it closes the window.
 */
#include "help/help_popup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace vestora::help {

HelpPopup::HelpPopup(const QString& markdown, QWidget* control)
    : QFrame(control ? control->window() : nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("HelpPopup"));
    setAttribute(Qt::WA_QuitOnClose, false);
    // Closing deletes the object, so whoever keeps a pointer needs one that clears itself, such as
    // a QPointer. Qt defers the deletion to the event loop, which is why a handler may go on after
    // Dismiss, as the link handler below does.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("HelpPopupText"));
    label_->setTextFormat(Qt::MarkdownText);
    label_->setText(markdown);
    label_->setWordWrap(true);
    label_->setForegroundRole(QPalette::ToolTipText);
    label_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    label_->setOpenExternalLinks(false);
    connect(label_, &QLabel::linkActivated, this, [this](const QString& link) {
        Dismiss();
        emit LinkActivated(link);
    });
    // Sizes follow the font: an M 12 pixels wide gives a text width of 312 and margins of 8 at the
    // sides and 6 above and below.
    const int em = fontMetrics().horizontalAdvance(QLatin1Char('M'));
    label_->setFixedWidth(26 * em);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(em / 2 + 2, em / 3 + 2, em / 2 + 2, em / 3 + 2);
    layout->addWidget(label_);
    // A screen reader hears the text as shown, not its Markdown.
    QTextDocument document;
    document.setMarkdown(markdown);
    const QString plain = document.toPlainText().simplified();
    label_->setAccessibleName(plain);
    setAccessibleName(tr("Help"));
    setAccessibleDescription(plain);

    // Text, width and layout must be set by now, since PlaceBeside works from the size hint.
    adjustSize();
    PlaceBeside(control);
    connect(qApp, &QApplication::focusChanged, this, &HelpPopup::Dismiss);
}

// Covers a pop-up deleted without Dismiss, for example along with its parent window. Removing a
// filter that is not installed does nothing.
HelpPopup::~HelpPopup() { qApp->removeEventFilter(this); }

QString HelpPopup::Text() const { return label_->text(); }

void HelpPopup::Dismiss() {
    qApp->removeEventFilter(this);
    close();
}

void HelpPopup::showEvent(QShowEvent* event) {
    // Installed here and not in the constructor, so a pop-up that is made but not shown swallows
    // no keys.
    qApp->installEventFilter(this);
    QFrame::showEvent(event);
}

// Tries the right of the control, then below, then above, and last moves the result inside the
// screen's free area. With a right edge of 1919, a control at x 1700 and 150 wide, and a pop-up
// 312 wide, the right side would end at 2166; it goes below at 1700 and is then pulled left to
// 1607.
void HelpPopup::PlaceBeside(QWidget* control) {
    if (!control) return;
    const QPoint topLeft = control->mapToGlobal(QPoint(0, 0));
    const QScreen* screen = control->screen() ? control->screen() : QApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    const QSize size = sizeHint();
    QPoint at(topLeft.x() + control->width() + 4, topLeft.y());
    if (at.x() + size.width() > area.right()) at = QPoint(topLeft.x(), topLeft.y() + control->height() + 4);
    if (at.y() + size.height() > area.bottom()) at.setY(topLeft.y() - size.height() - 4);
    // The inner qMax keeps the upper bound from falling below the lower one when the pop-up is
    // larger than the area; it then starts at the left or top edge.
    at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - size.width())));
    at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() - size.height())));
    move(at);
}

bool HelpPopup::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F1) {
                Dismiss();
                // Let through so that the control under the focus gets F1 and can show its own
                // topic.
                return false;
            }
            // A ShortcutOverride is swallowed without closing: the filter must still be in place
            // for the key press that follows, or that press would reach the control.
            if (event->type() == QEvent::KeyPress) Dismiss();
            event->accept();  // an overridden shortcut is not fired; the key press follows and ends here
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A click inside is left to the label, whose links open their topic;
            // the pop-up closes once the click is over.
            if (watched->isWidgetType() && (watched == this || isAncestorOf(static_cast<QWidget*>(watched))))
                return false;
            Dismiss();
            return false;
        case QEvent::MouseButtonRelease:
            // Waits for the event loop, so the label has handled the release first. With this as
            // context, Qt drops the call if the pop-up is deleted before then.
            if (watched->isWidgetType() && (watched == this || isAncestorOf(static_cast<QWidget*>(watched))))
                QTimer::singleShot(0, this, &HelpPopup::Dismiss);
            return false;
        case QEvent::Wheel:
        case QEvent::ApplicationDeactivate:
            Dismiss();
            return false;
        default:
            return QFrame::eventFilter(watched, event);
    }
}

}  // namespace vestora::help
