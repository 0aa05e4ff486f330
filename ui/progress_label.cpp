#include "ui/progress_label.h"

#include <QEvent>
#include <QPainter>
#include <QVarLengthArray>

#include <cmath>

namespace {
constexpr int kMaxPieces = 256;
}

const QStaticText& ProgressLabel::piece(const QString& text)
{
    auto it = m_pieces.constFind(text);
    if (it == m_pieces.constEnd()) {
        if (m_pieces.size() >= kMaxPieces)
            m_pieces.clear();
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
        laidOut.prepare(QTransform(), font());
        it = m_pieces.insert(text, laidOut);
    }
    return *it;
}

void ProgressLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_pieces.clear();
    QLabel::changeEvent(event);
}

void ProgressLabel::paintEvent(QPaintEvent* event)
{
    const QRect area = contentsRect();
    if (alignment() != (Qt::AlignHCenter | Qt::AlignTop) || textFormat() != Qt::PlainText ||
        !wordWrap() || layoutDirection() != Qt::LeftToRight || !pixmap().isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    struct Line {
        QVarLengthArray<const QStaticText*, 16> pieces;
        qreal width = 0;
    };
    QVarLengthArray<Line, 2> lines;
    const QString all = text();
    // A CR LF pair or a lone LF ends a line, as QLabel shows them.
    for (qsizetype start = 0; start <= all.size();) {
        qsizetype end = all.indexOf(u'\n', start);
        if (end < 0)
            end = all.size();
        const qsizetype stop = (end > start && all.at(end - 1) == u'\r') ? end - 1 : end;
        Line line;
        // Digits one by one, everything else in runs: a few pieces serve every count.
        for (qsizetype i = start; i < stop;) {
            qsizetype j = i + 1;
            if (!all.at(i).isDigit())
                while (j < stop && !all.at(j).isDigit() && all.at(j) != u'\r')
                    ++j;
            if (all.at(i) == u'\r') {  // a lone CR: as QLabel draws it
                QLabel::paintEvent(event);
                return;
            }
            const QStaticText& laidOut = piece(all.mid(i, j - i));
            line.pieces.append(&laidOut);
            line.width += laidOut.size().width();
            i = j;
        }
        if (line.width > area.width()) {
            QLabel::paintEvent(event);  // would wrap
            return;
        }
        lines.append(line);
        start = end + 1;
    }

    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // Lines as a word-wrapping QLabel stacks them: whole pixels apart, rounded up.
    const qreal lineHeight = std::ceil(QFontMetricsF(font()).lineSpacing());
    qreal y = area.top();
    for (const Line& line : lines) {
        qreal x = area.left() + (area.width() - line.width) / 2;
        for (const QStaticText* laidOut : line.pieces) {
            painter.drawStaticText(QPointF(std::round(x), y),
                                   *laidOut);  // whole pixels: cached glyphs
            x += laidOut->size().width();
        }
        y += lineHeight;
    }
}
