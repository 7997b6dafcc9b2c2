/*
 * Runs a modal window that draws an account's price history and lets the person click, save and
 * print it. The constructor builds the view and a hidden button frame and sets the wait cursor;
 * the first show starts a short timer, whose Draw builds the data, hands it to the view and only
 * then shows the frame. Until drawn_ is set, clicks and frame placement do nothing. A failure to
 * draw goes through Fail, which closes the window, while one in opening, saving, printing or
 * describing is reported and leaves it open. Screen, PNG, SVG and printer share the view's one
 * rendering.
 */
#include "windows/graph.h"


#include "widgets/print_page.h"
#include "widgets/run_modal.h"
#include "forms/file_commands.h"
#include "help/help.h"
#include "model/captions.h"
#include "model/messages.h"
#include "reports/graph.h"
#include "forms/graph.h"
#include "session.h"
#include "model/text_encoding.h"
#include "storage/file_names.h"
#include "widgets/dialog_support.h"
#include "widgets/graph_view.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSvgGenerator>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <optional>

namespace vestora::windows {

namespace {

constexpr int kCaptionSplitsAdjusted = 42;
constexpr int kCaptionClickAny = 49;
constexpr int kMsgNotValidFile = 22;

// The text must already be UTF-8; Windows-1252 text has to be converted first, as Describe does.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The hourglass for the whole screen until the graph is drawn, put back on
// every path.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so set_ makes sure that this object pushes one at most
    // and takes off only its own, however often either method is called.
    void Set() {
        if (set_) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        set_ = true;
    }
    void Restore() {
        if (!set_) return;
        QApplication::restoreOverrideCursor();
        set_ = false;
    }
    ~WaitCursor() { Restore(); }

private:
    bool set_ = false;
};

// The movable button frame. Presses on its caption, its margin or its labels
// (which pass them on to it) drag it, and it follows the pointer; none of
// them reaches the graph behind it. Dropped, it tells where it stands.
class DragFrame : public QGroupBox {
public:
    // While a drag lasts, grab_ holds the point inside the frame where the button went down.
    // Subtracting it from the pointer's place in the parent gives the new corner: grabbed at (10,
    // 5) with the pointer now at (130, 105) in the parent, the frame moves to (120, 100).
    DragFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

    std::function<void()> onDropped;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton) grab_ = event->position().toPoint();
    }
    // The second press of a double-click sets no grab, so the release that follows it finds grab_
    // empty and does not count as a drop.
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        event->accept();
        if (grab_) move(mapToParent(event->position().toPoint()) - *grab_);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // Only the left button ends a drag; releasing another one meanwhile leaves the grab in
        // place.
        if (!grab_ || event->button() != Qt::LeftButton) return;
        move(mapToParent(event->position().toPoint()) - *grab_);
        // The grab is cleared before the callback, so the frame is no longer being dragged when
        // its owner moves it. A press and release without movement also counts as a drop.
        grab_.reset();
        if (onDropped) onDropped();
    }

private:
    std::optional<QPoint> grab_;
};

class Graph : public QDialog {
public:
    Graph(Session& session, QWidget* parent, BrowseRecord browse, HelpHook help)
        : QDialog(parent), session_(session), browse_(std::move(browse)), help_(std::move(help)) {
        setObjectName(QStringLiteral("Graph"));
        setWindowTitle(QStringLiteral("Stock Transactions"));
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new widgets::GraphView(this);
        view_->setObjectName(QStringLiteral("GraphView"));
        view_->setAccessibleName(windowTitle());
        layout->addWidget(view_);
        // The callbacks may refer to the frame and its buttons although BuildFrame has not run
        // yet, because they look the pointers up when called. PlaceFrame also returns early until
        // the graph is drawn.
        view_->onClick = [this](const QPointF& px) { Clicked(px); };
        view_->onFailure = [this](const std::exception& error) { Fail(error); };
        view_->onResized = [this] { PlaceFrame(); };
        view_->onSpanChanged = [this] { fullView_->setEnabled(view_->zoomed()); };
        BuildFrame();
        // This has to follow BuildFrame, which creates print_; before it the pointer is null.
        widgets::PrintKeyPresses(this, print_);
        help::InstallF1(this);

        timer_.setObjectName(QStringLiteral("GraphTimer"));
        // One shot, started by showEvent, so the window is on its way to the screen before the
        // work of building the graph begins.
        timer_.setSingleShot(true);
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { Draw(); });

        // The tolerance of a click follows the window's height as it loads,
        // before it is maximised.
        resize(800, 600);
        // Activating the layout gives the view its size now. Without it, the height read next
        // would not yet reflect the resize.
        layout->activate();
        loadedHeightPx_ = view_->height();
        cursor_.Set();
    }

    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        // A later show event, for instance after the window was hidden, neither draws a second
        // time nor restarts a running timer.
        if (!drawn_ && !timer_.isActive()) timer_.start();
    }

    // Back, the close box and reject all end here, so the cursor is put back even when the window
    // closes before the graph is drawn.
    void done(int result) override {
        cursor_.Restore();
        QDialog::done(result);
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Escape leaves a zoom before it leaves the window.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && view_->zoomed()) {
            view_->ShowFullView();
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    QPushButton* AddButton(QGridLayout* grid, const char* name, const QString& caption, int row, int column) {
        auto* b = new QPushButton(caption, frame_);
        b->setObjectName(QString::fromLatin1(name));
        // With auto-default off, focus on another button does not take the default role away from
        // Back.
        b->setAutoDefault(false);
        grid->addWidget(b, row, column);
        return b;
    }

    void BuildFrame() {
        // The frame is a child of the view but in no layout, so it floats over the graph and can
        // be moved freely. The doubled "&" shows as one instead of marking a shortcut.
        frame_ = new DragFrame(QStringLiteral("Drag && Drop"), view_);
        frame_->setObjectName(QStringLiteral("ButtonFrame"));
        frame_->setCursor(Qt::SizeAllCursor);
        // Without a filled background the graph would show through between the buttons.
        frame_->setAutoFillBackground(true);
        auto* grid = new QGridLayout(frame_);
        back_ = AddButton(grid, "Button0", QStringLiteral("&Back"), 0, 0);
        helpButton_ = AddButton(grid, "Button1", QStringLiteral("&Help"), 0, 1);
        back_->setProperty("helpTopic", kGraphBackTopic);
        helpButton_->setProperty("helpTopic", kGraphHelpButtonTopic);
        back_->setDefault(true);
        save_ = AddButton(grid, "SavePicture", QStringLiteral("&Save Picture..."), 1, 0);
        print_ = AddButton(grid, "PrintGraph", QStringLiteral("&Print..."), 1, 1);
        // No pop-up of their own: F1 on them tells about the whole window.
        fullView_ = AddButton(grid, "FullView", QStringLiteral("&Full View"), 2, 0);
        fullView_->setEnabled(false);
        save_->setProperty("helpTopic", kGraphHelpTopic);
        print_->setProperty("helpTopic", kGraphHelpTopic);
        fullView_->setProperty("helpTopic", kGraphHelpTopic);
        auto* splits = new QLabel(Q(CaptionText(kCaptionSplitsAdjusted)), frame_);
        splits->setObjectName(QStringLiteral("SplitAdjLabel"));
        auto* click = new QLabel(Q(CaptionText(kCaptionClickAny)), frame_);
        click->setObjectName(QStringLiteral("ClickTransLabel"));
        for (QLabel* label : {splits, click}) {
            label->setCursor(Qt::ForbiddenCursor);
            label->setTextFormat(Qt::PlainText);
        }
        grid->addWidget(splits, 3, 0, 1, 2);
        grid->addWidget(click, 4, 0, 1, 2);
        // As wide as the wider label plus a sixth of an inch.
        const int wider = std::max(splits->sizeHint().width(), click->sizeHint().width());
        // At 96 dots per inch the extra is 16 pixels. The width is settled here because PlaceFrame
        // measures the frame to find its place.
        frame_->setMinimumWidth(wider + logicalDpiX() / 6);
        frame_->adjustSize();
        frame_->onDropped = [this] { FrameDropped(); };
        // Hidden and disabled until Draw succeeds, so that no button can save or print a graph
        // that has no data yet.
        frame_->hide();
        frame_->setEnabled(false);

        connect(back_, &QPushButton::clicked, this, &QDialog::accept);
        connect(helpButton_, &QPushButton::clicked, this, [this] {
            // ShowGraph's default argument is an empty hook, and calling that would throw.
            if (help_) help_(kGraphHelpTopic);
        });
        connect(save_, &QPushButton::clicked, this, [this] { SavePicture(); });
        connect(print_, &QPushButton::clicked, this, [this] { Print(); });
        connect(fullView_, &QPushButton::clicked, this, [this] { view_->ShowFullView(); });
    }

    void Draw() {
        try {
            std::optional<GraphData> data = BuildGraphData(session_, loadedHeightPx_);
            if (!data) {
                // The disk error has been shown.
                cursor_.Restore();
                reject();
                return;
            }
            view_->SetData(std::move(*data));
            // The result is not used here; the call is inside the try so that an exception from it
            // reaches Fail before drawn_ is set and the frame appears.
            view_->drawing();
        } catch (const std::exception& error) {
            Fail(error);
            return;
        }
        // Must be set before PlaceFrame below, which otherwise returns without moving the frame.
        drawn_ = true;
        frame_->setEnabled(true);
        frame_->show();
        PlaceFrame();
        cursor_.Restore();
        // Once the graph shows: what screen readers read of it, every
        // transaction, labelled on the screen or not.
        QTimer::singleShot(0, this, [this] { Describe(); });
    }

    // Runs from the event loop after Draw. A failure here costs only the description: it is
    // reported and the graph stays open.
    void Describe() {
        if (!view_->data()) return;
        try {
            view_->setAccessibleDescription(QString::fromStdString(Cp1252ToUtf8(GraphAccessibleText(*view_->data()))));
        } catch (const std::exception& error) {
            FormErrorMessage(session_, error);
        }
    }

    // The cursor goes back first, so that the message does not appear under the hourglass. The
    // later Restore in done then finds nothing to do.
    void Fail(const std::exception& error) {
        cursor_.Restore();
        ReportGraphFailure(session_.prompt(), error);
        reject();
    }

    // The frame stands on the window, not on the plot: its places are in the
    // whole plot's units whatever the zoom.
    QPointF PlotUnits(const QPointF& px) const {
        const GraphData& d = *view_->data();
        return {px.x() * d.PlotWidth / view_->width(), px.y() * d.PlotHeight / view_->height()};
    }

    QSizeF FrameUnits() const {
        // A size can go through the conversion for points because that only scales and adds no
        // offset.
        const QPointF size = PlotUnits(QPointF(frame_->width(), frame_->height()));
        return {size.x(), size.y()};
    }

    // The reverse of PlotUnits, rounded to the nearest whole pixel.
    void MoveFrameTo(const GraphFramePlace& place) {
        const GraphData& d = *view_->data();
        frame_->move(QPointF(place.left * view_->width() / d.PlotWidth, place.top * view_->height() / d.PlotHeight)
                         .toPoint());
    }

    // Called after drawing, on each resize and after a drop. Until the first drop the starting
    // place is worked out afresh each time; afterwards the frame's present centre, read against
    // the view's present size, decides.
    void PlaceFrame() {
        if (!drawn_ || !view_->data()) return;
        const QSizeF units = FrameUnits();
        if (!dropped_) {
            MoveFrameTo(InitialFramePlace(*view_->data(), units.width(), units.height()));
            return;
        }
        // A window that changed size keeps a dropped frame inside it.
        const QPointF centre = PlotUnits(QRectF(frame_->geometry()).center());
        MoveFrameTo(MoveDroppedFrame(*view_->data(), centre.x(), centre.y(), units.width(), units.height()));
    }

    // Dropped where it stands, and kept on the graph.
    void FrameDropped() {
        if (!drawn_ || !view_->data()) return;
        // Set before PlaceFrame, which would otherwise put the frame back at its starting place.
        dropped_ = true;
        PlaceFrame();
    }

    void Clicked(const QPointF& px) {
        if (!drawn_ || !view_->data()) return;
        try {
            OpenClickedTransaction(*view_->data(), view_->drawing(), px.x(), px.y(),
                                   ClickTolerancePx(logicalDpiX()), browse_);
        } catch (const std::exception& error) {
            FormErrorMessage(session_, error);
        }
        // Repaints after a failure too, since the catch above does not return.
        view_->update();
    }

    void SavePicture() {
        QFileDialog dialog(this, QStringLiteral("Save Graph"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The name gets its extension only once accepted: the check follows.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        const QString png = QStringLiteral("PNG image (*.png)");
        const QString svg = QStringLiteral("SVG drawing (*.svg)");
        dialog.setNameFilters({png, svg});
        if (widgets::RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        QString name = dialog.selectedFiles().first();
        // An extension typed in the name wins over the chosen filter: "chart.svg" is written as
        // SVG even under the PNG filter. With neither extension, as in "chart" or "chart.v2", the
        // filter decides.
        const bool asSvg = name.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) ||
                           (!name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) &&
                            dialog.selectedNameFilter() == svg);
        name = QString::fromStdString(WithDefaultExtension(name.toStdString(), asSvg ? ".svg" : ".png"));
        try {
            // The check needs the final name, extension included, or it would ask about a
            // different file from the one written.
            if (!MayReplaceFile(session_, name.toStdString())) return;
            if (!(asSvg ? WriteSvg(name) : WritePng(name)))
                ShowMessage(session_.prompt(), kMsgNotValidFile, Style::Exclamation,
                            session_.startup.NewLine + name.toStdString());
        } catch (const std::exception& error) {
            ReportGraphFailure(session_.prompt(), error);
        }
    }

    bool WritePng(const QString& name) {
        const qreal ratio = devicePixelRatioF();
        // The image has the screen's real pixels: a view of 1000 by 600 at a ratio of 1.5 gives
        // 1500 by 900. Setting the ratio on the image lets Render go on working in the view's own
        // units.
        QImage image((QSizeF(view_->size()) * ratio).toSize(), QImage::Format_RGB32);
        if (image.isNull()) throw CalcError(CalcError::Kind::OutOfMemory);
        image.setDevicePixelRatio(ratio);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            view_->Render(painter, QSizeF(view_->size()));
        }
        return image.save(name, "PNG");
    }

    bool WriteSvg(const QString& name) {
        QSvgGenerator svg;
        svg.setFileName(name);
        svg.setSize(view_->size());
        svg.setViewBox(QRect(QPoint(0, 0), view_->size()));
        svg.setTitle(windowTitle());
        QPainter painter;
        // A false result here or from end makes SavePicture show the message with the file's name.
        if (!painter.begin(&svg)) return false;
        view_->Render(painter, QSizeF(view_->size()));
        return painter.end();
    }

    void Print() {
        try {
            widgets::PrintPage(session_, this, [this](QPainter& painter, const QRectF& page) {
                // Laid out for the page itself, so it prints at the printer's
                // resolution, in the window's proportions.
                const QSizeF size = QSizeF(view_->size()).scaled(page.size(), Qt::KeepAspectRatio);
                view_->Render(painter, size);
            });
        } catch (const std::exception& error) {
            FormErrorMessage(session_, error);
        }
    }

    Session& session_;
    BrowseRecord browse_;
    HelpHook help_;
    widgets::GraphView* view_ = nullptr;
    DragFrame* frame_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* fullView_ = nullptr;
    QTimer timer_;
    WaitCursor cursor_;
    // Height of the view in pixels at the 800 by 600 load size; Draw passes it on, so maximising
    // the window does not change it.
    double loadedHeightPx_ = 0;
    bool drawn_ = false;
    // Stays true from the first drop until the window closes.
    bool dropped_ = false;
};

}  // namespace

void ShowGraph(Session& session, QWidget* parent, BrowseRecord browse, HelpHook help) {
    try {
        // The window lives only inside the try. If an exception leaves RunModal, its destruction
        // puts the cursor back before the handler below shows the message.
        Graph window(session, parent, std::move(browse), std::move(help));
        window.setWindowState(Qt::WindowMaximized);
        widgets::RunModal(window);
    } catch (const std::exception& error) {
        FormErrorMessage(session, error);
    }
}

}  // namespace vestora::windows
