#pragma once

#include "dialogs/print_font_records.h"

#include <QFont>
#include <QList>
#include <QString>

// What the font dialog makes of its records, and how the confirmed font goes back into
// them, as the system does; no window is involved. QtPrintFontSystem shows the dialog in
// between.
namespace FontDialogTranslation {

// Whether the dialog offers underline, strike-out and the text colour.
bool offersEffects(const ChooseFontRecord& record);

// The font the dialog starts on: the font record's when the record asks for it (its size in
// tenths of a point, else its height in pixels at `dpi`), the toolkit's own font otherwise.
QFont initialFont(const ChooseFontRecord& record, const LogFontRecord& font, qreal dpi);

// The style the dialog opens on for a face: of every foundry's family of that face, the style
// with the slant asked for, then the nearest weight, then the normal width. Empty when this
// system has no family of that face.
struct StyleChoice {
    QString family;  // as the toolkit lists it, with its foundry where it has one
    QString style;
};
StyleChoice closestStyle(const QString& face, int weight, bool italic);

// Writes the confirmed font into the font record and the dialog's record; with the effects,
// `colour` (0x00BBGGRR) is the text colour, and without them rgbColors stays as it was.
void writeAnswer(ChooseFontRecord& record, LogFontRecord& font, const QFont& chosen, qreal dpi,
                 qint32 colour);

// The text colours the dialog offers, in order, as the system's font dialog names them.
struct TextColour {
    qint32 value;  // 0x00BBGGRR
    QString name;
};
const QList<TextColour>& textColours();

}  // namespace FontDialogTranslation
