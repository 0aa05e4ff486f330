#pragma once

#include <QLabel>
#include <QList>
#include <QStaticText>

#include <memory>
#include <optional>

class WindowPixels;

// The progress window's label. It is repainted after every copied row, so it draws its
// text from laid-out pieces kept between paints (runs of text, single digits) instead of
// laying the whole text out again each time, and on the window's own surface it paints only
// what changed since its last paint there: the background under the pieces that differ,
// and every piece that reaches into it, clipped to it. The pixels are those of a full paint.
// Lines that would need wrapping, and any alignment but centred at the top or a label
// without word wrap, are drawn by QLabel itself, in full.
class ProgressLabel : public QLabel {
    Q_OBJECT

public:
    explicit ProgressLabel(QWidget* parent = nullptr);
    ~ProgressLabel() override;

    // Paints what changed since the last paint on the window's surface, and sends those
    // pixels to the window at once, without waiting for the window system to be done with
    // an earlier paint. False where this cannot be done (not an X11 window, not shown whole,
    // a text QLabel draws itself): the screen is then left to a repaint.
    [[nodiscard]] bool paintNow();

    // What assistive technology's press action does: emits pressed().
    void press() { emit pressed(); }

signals:
    void pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Piece {
        QString text;
        QStaticText laidOut;
        QRectF ink;  // every pixel it may touch, drawn at (0, 0)
        int id;  // never given to another piece
    };
    struct Placed {
        int id;
        qsizetype index;  // in m_pieces
        QPoint at;
        QRect ink;
        bool operator==(const Placed& o) const { return id == o.id && at == o.at; }
    };
    // What the window's surface holds of this label since its last paint there.
    struct Shown {
        const QPaintDevice* device = nullptr;
        QSize deviceSize;
        QPoint offset;
        QList<Placed> pieces;
    };

    qsizetype piece(QStringView text);
    // Where the label's pixels on a surface differ from what it holds since the last paint.
    [[nodiscard]] QRegion changed(const QList<Placed>& placed, const Shown& now) const;
    void paintPieces(QPainter& painter, const QList<Placed>& placed, const QRegion& dirty) const;
    // The pieces of the current text in place; false when QLabel draws the text itself.
    bool layOut(QList<Placed>& placed);
    void fillBackground(QPainter& painter, const QRegion& region) const;
    void forgetShown();

    // A progress text is made of a few runs and the ten digits: a short list to look in.
    QList<Piece> m_pieces;
    int m_nextId = 0;
    std::optional<Shown> m_shown;
    std::unique_ptr<WindowPixels> m_pixels;
};
