/*
 * Translates between font dialog records and toolkit fonts, in both directions. On the way in, the
 * record's flags, size and face become a starting font, whose family and style are then swapped
 * for the closest ones installed. On the way out, the confirmed font is split back into height,
 * weight, effect bytes and a fixed-size face name. Both directions convert between points and
 * pixels with the caller's dpi, so a size survives the round trip only if both get the same value.
 */
#include "desktop/print/font_dialog_translation.h"

#include "desktop/print/qt_device_contexts.h"
#include "platform/narrow_text.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace FontDialogTranslation {

bool offersEffects(const ChooseFontRecord& record)
{
    return (record.Flags & ChooseFontFlag::Effects) != 0U;
}

QFont initialFont(const ChooseFontRecord& record, const LogFontRecord& font, qreal dpi)
{
    if ((record.Flags & ChooseFontFlag::InitToLogFontStruct) == 0U)
        return QApplication::font();
    QFont initial = QtDeviceContexts::fontFromRecord(font);
    // Tenths of a point win over the height: 105 gives 10.5 pt. Otherwise a height of 16 or -16 at
    // 96 dpi gives 12 pt, the sign being ignored. With both zero, the size from fontFromRecord
    // stays.
    if (record.iPointSize > 0)
        initial.setPointSizeF(record.iPointSize / 10.0);
    else if (font.lfHeight != 0)
        initial.setPointSizeF(std::abs(font.lfHeight) * 72.0 / dpi);
    if (!offersEffects(record)) {
        initial.setUnderline(false);
        initial.setStrikeOut(false);
    }
    // A face this system lacks is shown as the family that stands in for it.
    StyleChoice choice = closestStyle(initial.family(), initial.weight(), initial.italic());
    // An empty family means no installed family matched the face, so the search is repeated with
    // the family the toolkit really resolves the font to. If that fails too, the font is returned
    // without a style name.
    if (choice.family.isEmpty())
        choice = closestStyle(QFontInfo(initial).family(), initial.weight(), initial.italic());
    if (!choice.family.isEmpty()) {
        // The dialog opens on that style by its name: the first of a list that has no style
        // of the toolkit's own naming ("Normal") may be oblique or bold.
        initial.setFamilies({choice.family});
        initial.setStyleName(choice.style);
    }
    return initial;
}

namespace {

// Style names that say the width is not the normal one.
bool isOtherWidth(const QString& style)
{
    const auto words = {"Condensed", "Narrow", "Expanded", "Extended", "Compressed"};
    return std::ranges::any_of(words, [&style](const char* word) {
        return style.contains(QLatin1String(word), Qt::CaseInsensitive);
    });
}

}  // namespace

StyleChoice closestStyle(const QString& face, int weight, bool italic)
{
    const QString wanted = QtDeviceContexts::withoutFoundry(face);
    if (wanted.isEmpty())
        return {};
    StyleChoice best;
    qint64 bestScore = 0;
    qsizetype bestStyles = 0;
    for (const QString& family : QFontDatabase::families()) {
        if (QtDeviceContexts::withoutFoundry(family) != wanted)
            continue;
        const QStringList styles = QFontDatabase::styles(family);
        for (const QString& style : styles) {
            const bool slanted =
                QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal;
            // The lowest score wins, and the factors keep the criteria in order: one step of
            // weight (10) outweighs a different width (5), and a wrong slant outweighs them both.
            // For upright 400, a condensed 400 scores 5, an upright 700 scores 3000 and an italic
            // 400 scores 100000.
            const qint64 score = (slanted != italic ? 100000 : 0) +
                10 * std::abs(QFontDatabase::weight(family, style) - weight) +
                (isOtherWidth(style) ? 5 : 0);
            // On a tie, the foundry that lists the most styles.
            if (best.family.isEmpty() || score < bestScore ||
                (score == bestScore && styles.size() > bestStyles)) {
                best = {family, style};
                bestScore = score;
                bestStyles = styles.size();
            }
        }
    }
    return best;
}

void writeAnswer(ChooseFontRecord& record, LogFontRecord& font, const QFont& chosen, qreal dpi,
                 qint32 colour)
{
    const bool effects = offersEffects(record);
    // The point size is -1 for a font sized in pixels, so the resolved font supplies it then.
    const qreal points =
        chosen.pointSizeF() > 0 ? chosen.pointSizeF() : QFontInfo(chosen).pointSizeF();
    // Written as a negative height: 12 pt at 96 dpi becomes -16.
    font.lfHeight = -qint32(std::lround(points * dpi / 72.0));
    font.lfWidth = 0;
    font.lfWeight = chosen.weight();
    font.lfItalic = chosen.italic() ? 1 : 0;
    font.lfUnderline = effects && chosen.underline() ? 1 : 0;
    font.lfStrikeOut = effects && chosen.strikeOut() ? 1 : 0;
    // Zeroing the whole array first provides the terminator, since the copy below adds none and
    // the name is cut to leave one byte free.
    font.lfFaceName.fill('\0');
    const QByteArray face = NarrowText::encodeCut(QtDeviceContexts::withoutFoundry(chosen.family()),
                                                  qsizetype(kFaceNameSize) - 1);
    std::memcpy(font.lfFaceName.data(), face.constData(), std::size_t(face.size()));

    record.iPointSize = qint32(std::lround(points * 10));
    // Semi-bold already counts as bold here, while lfWeight keeps the exact weight.
    const bool bold = chosen.weight() >= QFont::DemiBold;
    record.nFontType = FontType::Screen | (bold ? FontType::Bold : FontType::Regular) |
        (chosen.italic() ? FontType::Italic : 0);
    if (effects)
        record.rgbColors = colour;
}

const QList<TextColour>& textColours()
{
    static const QList<TextColour> colours {
        {0x000000, QStringLiteral("Чёрный")},        {0x000080, QStringLiteral("Бордовый")},
        {0x008000, QStringLiteral("Зелёный")},       {0x008080, QStringLiteral("Оливковый")},
        {0x800000, QStringLiteral("Тёмно-синий")},   {0x800080, QStringLiteral("Фиолетовый")},
        {0x808000, QStringLiteral("Сине-зелёный")},  {0x808080, QStringLiteral("Серый")},
        {0xC0C0C0, QStringLiteral("Серебряный")},    {0x0000FF, QStringLiteral("Красный")},
        {0x00FF00, QStringLiteral("Салатовый")},     {0x00FFFF, QStringLiteral("Жёлтый")},
        {0xFF0000, QStringLiteral("Синий")},         {0xFF00FF, QStringLiteral("Фуксия")},
        {0xFFFF00, QStringLiteral("Морская волна")}, {0xFFFFFF, QStringLiteral("Белый")},
    };
    return colours;
}

}  // namespace FontDialogTranslation
