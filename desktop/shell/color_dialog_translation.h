#pragma once

#include "dialogs/shell_records.h"

#include <QColor>
#include <QList>

// What the colour dialog makes of its record, and how its answer goes back into it, as the
// system does; no window is involved. QtShellDialogSystem shows the dialog in between.
namespace ColorDialogTranslation {

// A record colour (0x00BBGGRR) and back; the byte above blue is no part of the colour.
QColor colorOf(quint32 value);
quint32 valueOf(const QColor& color);

struct Settings {
    QColor initial;  // the record's colour, or black unless the record asks for its own
    QList<QColor> custom;  // the custom colour table; empty when the record has none
    bool customPartShown = false;  // the part that defines custom colours, open at the start
    bool customPartOffered = true;  // ... or behind a button that opens it
    bool helpButton = false;
};
Settings settings(const ChooseColorRecord& record);

// The chosen colour, and the custom colours as the dialog leaves them, into the record.
void writeAnswer(ChooseColorRecord& record, const QColor& chosen, const QList<QColor>& custom);

}  // namespace ColorDialogTranslation
