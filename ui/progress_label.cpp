#include "ui/progress_label.h"

#include "ui/label_press_accessible.h"

#include "desktop/x11/window_pixels.h"

#include <QBackingStore>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>

namespace {

constexpr int kMaxPieces = 64;
// Room around a piece's outline for antialiasing and hinting.
constexpr qreal kInkMargin = 2;

}  // namespace

ProgressLabel::ProgressLabel(QWidget* parent) : QLabel(parent)
{
    // Every pixel is painted here, the window's background too: unchanged parts of the
    // surface can then be left as they are.
    setAttribute(Qt::WA_OpaquePaintEvent);
    offerLabelPressAction();
}

ProgressLabel::~ProgressLabel() = default;

qsizetype ProgressLabel::piece(QStringView text)
{
    for (qsizetype i = 0; i < m_pieces.size(); ++i)
        if (m_pieces[i].text == text)
            return i;
    Piece made;
    made.text = text.toString();
    made.laidOut = QStaticText(made.text);
    made.laidOut.setTextFormat(Qt::PlainText);
    made.laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
    made.laidOut.prepare(QTransform(), font());
    const QFontMetricsF metrics(font());
    made.ink = (metrics.boundingRect(made.text).translated(0, metrics.ascent()) |
                QRectF(QPointF(0, 0), made.laidOut.size()))
                   .adjusted(-kInkMargin, -kInkMargin, kInkMargin, kInkMargin);
    made.id = m_nextId++;
    m_pieces.append(made);
    return m_pieces.size() - 1;
}

bool ProgressLabel::layOut(QList<Placed>& placed)
{
    const QRect area = contentsRect();
    if (alignment() != (Qt::AlignHCenter | Qt::AlignTop) || textFormat() != Qt::PlainText ||
        !wordWrap() || layoutDirection() != Qt::LeftToRight || !pixmap().isNull())
        return false;
    // Lines as a word-wrapping QLabel stacks them: whole pixels apart, rounded up.
    const qreal lineHeight = std::ceil(QFontMetricsF(font()).lineSpacing());
    if (m_pieces.size() >= kMaxPieces)
        m_pieces.clear();
    placed.reserve(32);
    const QString all = text();
    qreal y = area.top();
    // A CR LF pair or a lone LF ends a line, as QLabel shows them.
    for (qsizetype start = 0; start <= all.size();) {
        qsizetype end = all.indexOf(u'\n', start);
        if (end < 0)
            end = all.size();
        const qsizetype stop = (end > start && all.at(end - 1) == u'\r') ? end - 1 : end;
        const qsizetype first = placed.size();
        qreal width = 0;
        // Digits one by one, everything else in runs: a few pieces serve every count.
        for (qsizetype i = start; i < stop;) {
            if (all.at(i) == u'\r')
                return false;  // a lone CR: as QLabel draws it
            qsizetype j = i + 1;
            if (!all.at(i).isDigit())
                while (j < stop && !all.at(j).isDigit() && all.at(j) != u'\r')
                    ++j;
            const qsizetype index = piece(QStringView(all).mid(i, j - i));
            placed.append({m_pieces[index].id, index, QPoint(), QRect()});
            width += m_pieces[index].laidOut.size().width();
            i = j;
        }
        if (width > area.width())
            return false;  // would wrap
        qreal x = area.left() + (area.width() - width) / 2;
        for (qsizetype k = first; k < placed.size(); ++k) {
            Placed& p = placed[k];
            // Whole pixels: the glyphs come from the cache.
            p.at = QPoint(static_cast<int>(std::round(x)), static_cast<int>(y));
            const Piece& laidOut = m_pieces[p.index];
            p.ink = laidOut.ink.translated(p.at).toAlignedRect();
            x += laidOut.laidOut.size().width();
        }
        y += lineHeight;
        start = end + 1;
    }
    return true;
}

void ProgressLabel::fillBackground(QPainter& painter, const QRegion& region) const
{
    // What the window would have painted under a label that paints no background: the
    // first widget up the chain that fills its own, or the window's background.
    const QWidget* from = this;
    while (!from->autoFillBackground() && !from->isWindow() && from->parentWidget())
        from = from->parentWidget();
    const QBrush brush = from->autoFillBackground() ? from->palette().brush(from->backgroundRole())
                                                    : from->palette().brush(QPalette::Window);
    painter.save();
    if (!from->autoFillBackground())
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setBrushOrigin(-mapTo(from, QPoint(0, 0)));
    for (const QRect& r : region)
        painter.fillRect(r, brush);
    painter.restore();
}

void ProgressLabel::forgetShown()
{
    m_shown.reset();
}

QRegion ProgressLabel::changed(const QList<Placed>& placed, const Shown& now) const
{
    if (!m_shown || m_shown->device != now.device || m_shown->deviceSize != now.deviceSize ||
        m_shown->offset != now.offset)
        return rect();
    // Only the pieces that differ, where they were and where they are now.
    QRegion dirty;
    for (const Placed& p : std::as_const(m_shown->pieces))
        if (!placed.contains(p))
            dirty += p.ink;
    for (const Placed& p : std::as_const(placed))
        if (!m_shown->pieces.contains(p))
            dirty += p.ink;
    return dirty & rect();
}

void ProgressLabel::paintPieces(QPainter& painter, const QList<Placed>& placed,
                                const QRegion& dirty) const
{
    painter.setClipRegion(dirty, Qt::IntersectClip);
    fillBackground(painter, dirty);
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    for (const Placed& p : placed)
        if (dirty.intersects(p.ink))
            painter.drawStaticText(p.at, m_pieces[p.index].laidOut);
}

void ProgressLabel::paintEvent(QPaintEvent* event)
{
    QPoint offset;
    const QPaintDevice* device = redirected(&offset);
    QBackingStore* store = window()->backingStore();
    const bool onSurface =
        (device != nullptr) && (store != nullptr) && device == store->paintDevice();
    const QSize deviceSize = device ? QSize(device->width(), device->height()) : QSize();

    QList<Placed> placed;
    QPainter painter(this);
    if (!layOut(placed)) {
        fillBackground(painter, rect());
        painter.end();
        QLabel::paintEvent(event);
        if (onSurface)
            forgetShown();
        return;
    }

    Shown now {device, deviceSize, offset, placed};
    const QRegion dirty = onSurface ? changed(placed, now) : QRegion(rect());
    if (!dirty.isEmpty())
        paintPieces(painter, placed, dirty);

    if (!onSurface)
        return;  // a grab: the surface holds what it held
    if ((dirty - event->region()).isEmpty())
        m_shown = std::move(now);
    else
        forgetShown();  // part of the change was not painted
}

bool ProgressLabel::paintNow()
{
    QWidget* top = window();
    QWindow* handle = top->windowHandle();
    QBackingStore* store = top->backingStore();
    if ((handle == nullptr) || !handle->isExposed() || (store == nullptr) || !isVisible() ||
        !updatesEnabled() || visibleRegion() != QRegion(rect()))
        return false;
    if (!m_pixels || !m_pixels->isFor(*handle))
        m_pixels = WindowPixels::open(*handle);
    QList<Placed> placed;
    if (!m_pixels || !layOut(placed))
        return false;
    auto* surface = dynamic_cast<QImage*>(store->paintDevice());
    if (!surface)
        return false;
    // As a paint of the toolkit's sees the surface: this label drawn at minus its place.
    const QPoint at = mapTo(top, QPoint());
    Shown now {surface, surface->size(), -at, placed};
    const QRegion dirty = changed(placed, now);
    if (dirty.isEmpty())
        return true;
    const QRegion inWindow = dirty.translated(at);
    store->beginPaint(inWindow);
    if (store->paintDevice() != surface) {
        store->endPaint();  // the surface was made anew: the toolkit paints it
        forgetShown();
        return false;
    }
    {
        QPainter painter(surface);
        painter.translate(at);
        paintPieces(painter, placed, dirty);
    }
    store->endPaint();
    // The same pixels on the screen, in the surface's own pixels.
    const qreal ratio = surface->devicePixelRatio();
    QRegion pixels;
    for (const QRect& area : inWindow)
        pixels +=
            QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toAlignedRect();
    if (!m_pixels->put(*surface, pixels)) {
        forgetShown();
        return false;
    }
    m_shown = std::move(now);
    return true;
}

void ProgressLabel::changeEvent(QEvent* event)
{
    // Font, palette, style, enabled state, activation: anything may look different now.
    if (event->type() == QEvent::FontChange)
        m_pieces.clear();
    forgetShown();
    QLabel::changeEvent(event);
}

void ProgressLabel::resizeEvent(QResizeEvent* event)
{
    forgetShown();
    QLabel::resizeEvent(event);
}

void ProgressLabel::moveEvent(QMoveEvent* event)
{
    forgetShown();
    QLabel::moveEvent(event);
}

void ProgressLabel::showEvent(QShowEvent* event)
{
    forgetShown();
    QLabel::showEvent(event);
}

void ProgressLabel::hideEvent(QHideEvent* event)
{
    forgetShown();
    QLabel::hideEvent(event);
}
