// Printing one page through the platform's print dialog (which also offers
// PDF): the summary and the graph print through here. The dialog runs through
// RunModal, so tests script it like any modal window.
#pragma once

#include <functional>

class QPainter;
class QPrinter;
class QRectF;
class QWidget;

namespace vestora {
class Session;
}

namespace vestora::widgets {

// Paints one page: painter is open on the printer, page is the printable
// area in the painter's coordinates.
using PagePainter = std::function<void(QPainter& painter, const QRectF& page)>;

// Shows the print dialog; on OK paints the page. A printer that refuses the
// page is reported with the printing-failed text. True when the page went
// to the printer; false when cancelled or refused.
bool PrintPage(Session& session, QWidget* parent, const PagePainter& paint);

// Paints an image of a window, kept to its proportions and as large as the
// page allows, at the top left of the page.
void PaintFitted(QPainter& painter, const QRectF& page, const QWidget& window);

}  // namespace vestora::widgets
