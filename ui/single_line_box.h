#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

// Keeps a line edit to one line of text, as the platform's single-line boxes do: of text that
// is pasted, dropped or set, only its first line goes in (up to the first CR or LF), and the
// other control characters (tab and the like) are dropped. Typed keys are left to the box.
class SingleLineBox : public QObject {
    Q_OBJECT

public:
    enum class Watched {
        EveryChange,  // whatever puts text into the box, the program's setText included
        UserEdits,  // only what the user puts in; a text the program sets stays exact
    };

    // Watches `box` for as long as it lives.
    explicit SingleLineBox(QLineEdit* box, Watched watched = Watched::EveryChange);

    // What of an inserted text stays: its first line without control characters.
    static QString firstLine(const QString& inserted);

private:
    void changed(const QString& text);

    QLineEdit* m_box;
    Watched m_watched;
    QString m_last;  // the text before the change
};
