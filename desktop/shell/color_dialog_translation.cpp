/*
 * Translates between the colour dialog's record and Qt colours: settings() reads the record before
 * the dialog, writeAnswer() fills it afterwards.
 */
#include "desktop/shell/color_dialog_translation.h"

namespace ColorDialogTranslation {

// Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor colorOf(quint32 value)
{
    return {static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
            static_cast<int>((value >> 16) & 0xFF)};
}

quint32 valueOf(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return quint32(rgb.red()) | (quint32(rgb.green()) << 8) | (quint32(rgb.blue()) << 16);
}

Settings settings(const ChooseColorRecord& record)
{
    Settings s;
    const quint32 flags = record.Flags;
    s.initial = (flags & ColorFlag::RgbInit) != 0U ? colorOf(record.rgbResult) : QColor(Qt::black);
    if (record.lpCustColors) {
        for (const quint32 value : *record.lpCustColors)
            s.custom << colorOf(value);
    }
    s.customPartShown = ((flags & ColorFlag::FullOpen) != 0U);
    // FullOpen wins over PreventFullOpen: a part already open needs no button.
    s.customPartOffered = !s.customPartShown && ((flags & ColorFlag::PreventFullOpen) == 0U);
    s.helpButton = ((flags & ColorFlag::ShowHelp) != 0U);
    return s;
}

void writeAnswer(ChooseColorRecord& record, const QColor& chosen, const QList<QColor>& custom)
{
    record.rgbResult = valueOf(chosen);
    if (!record.lpCustColors)
        return;
    // The shorter list sets the limit: surplus colours are dropped, and table entries without a
    // new colour keep their old value.
    for (qsizetype i = 0; i < custom.size() && i < qsizetype(record.lpCustColors->size()); ++i)
        (*record.lpCustColors)[std::size_t(i)] = valueOf(custom[i]);
}

}  // namespace ColorDialogTranslation
