#pragma once

#include <QHash>
#include <QLabel>
#include <QStaticText>

// The progress window's label. It is repainted after every copied row, so it draws its
// text from laid-out pieces kept between paints (runs of text, single digits) instead of
// laying the whole text out again each time. Lines that would need wrapping, and any
// alignment but centred at the top or a label without word wrap, are drawn by QLabel
// itself.
class ProgressLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const QStaticText& piece(const QString& text);

    QHash<QString, QStaticText> m_pieces;
};
