#pragma once

#include <QObject>
#include <QString>

// The extension box's key filter: typed characters that cannot stand in a file name
// ("\/:*?<>|") are dropped, whatever modifiers the key came with (AltGr arrives as
// Ctrl+Alt on some systems), and so are those an input method commits. Every other key
// reaches the box as it was; pasted text is not filtered.
class ExtensionKeyFilter : public QObject {
    Q_OBJECT

public:
    static inline const QString Refused = QStringLiteral("\\/:*?<>|");

    // Filters the keys of `box` for as long as both live.
    explicit ExtensionKeyFilter(QObject* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QString withoutRefused(const QString& text);

    QObject* m_box;
};
