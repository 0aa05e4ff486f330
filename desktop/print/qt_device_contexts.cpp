/*
 * Hands out handles for contexts and fonts and counts how many contexts hold each font. A new
 * context starts with the stock font selected; selectObject moves one count from the old font to
 * the new, and giving up the context takes its count back. These counts decide whether
 * deleteObject may release a font, so a change to one of these paths must keep the others in step.
 */
#include "desktop/print/qt_device_contexts.h"

#include "desktop/window_handles.h"
#include "platform/narrow_text.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

qreal screenDpiY(QWidget* window)
{
    QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

}  // namespace

QtDeviceContexts::QtDeviceContexts()
{
    // Read once here: a later change of the application font does not reach the stock font.
    m_stockFont = m_fonts.issue(QApplication::font());
}

qint32 QtDeviceContexts::getDC(qint32 hWnd)
{
    QWidget* window = nullptr;
    if (hWnd != 0) {
        window = WindowHandles::resolve(hWnd);
        if (!window)
            return 0;
    }
    Context context;
    context.hWnd = hWnd;
    context.dpiY = screenDpiY(window);
    context.selected = m_stockFont;
    ++m_selections[m_stockFont];
    return m_contexts.issue(context);
}

bool QtDeviceContexts::releaseDC(qint32 hWnd, qint32 hDC)
{
    const Context* context = m_contexts.resolve(hDC);
    // A printer context is refused, as is a window other than the one the context was got for.
    if (!context || context->printer || context->hWnd != hWnd)
        return false;
    --m_selections[context->selected];
    return m_contexts.release(hDC);
}

qint32 QtDeviceContexts::createPrinterDC(const QString& printerName)
{
    Context context;
    context.printer = true;
    context.printerName = printerName;
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    // An unknown printer still gets a context, with the default 96 dpi.
    if (!info.isNull()) {
        QPrinter printer(info, QPrinter::HighResolution);
        context.dpiY = printer.resolution();
    }
    context.selected = m_stockFont;
    ++m_selections[m_stockFont];
    return m_contexts.issue(context);
}

bool QtDeviceContexts::deleteDC(qint32 hDC)
{
    const Context* context = m_contexts.resolve(hDC);
    if (!context || !context->printer)
        return false;
    --m_selections[context->selected];
    return m_contexts.release(hDC);
}

QFont QtDeviceContexts::fontFromRecord(const LogFontRecord& record)
{
    QFont font = QApplication::font();
    const QByteArray face = faceNameOf(record);
    if (!face.isEmpty())
        font.setFamilies({NarrowText::decode(face)});
    // A weight of zero or less means normal; the rest is held to the 1 to 1000 that QFont takes.
    font.setWeight(record.lfWeight > 0 ? QFont::Weight(std::clamp(record.lfWeight, 1, 1000))
                                       : QFont::Normal);
    font.setItalic(record.lfItalic != 0);
    font.setUnderline(record.lfUnderline != 0);
    font.setStrikeOut(record.lfStrikeOut != 0);
    if (record.lfHeight < 0) {
        font.setPixelSize(std::max(1, -record.lfHeight));
    } else if (record.lfHeight > 0) {
        // A positive height is the character cell's: ascent and descent together.
        QFont probe = font;
        // Measured at 1000 pixels to scale from: if the cell comes out 1200 high, a wanted height
        // of 24 gives 24 * 1000 / 1200 = 20 pixels.
        probe.setPixelSize(1000);
        const qreal cell = QFontMetricsF(probe).height();
        const int pixels =
            cell > 0 ? int(std::lround(record.lfHeight * 1000.0 / cell)) : record.lfHeight;
        font.setPixelSize(std::max(1, pixels));
    }
    return font;
}

QString QtDeviceContexts::withoutFoundry(const QString& family)
{
    const qsizetype open = family.lastIndexOf(QLatin1String(" ["));
    // An opening at 0 is not cut, since that would leave an empty name.
    return open > 0 && family.endsWith(u']') ? family.left(open) : family;
}

qint32 QtDeviceContexts::createFontIndirect(const LogFontRecord& record)
{
    return m_fonts.issue(fontFromRecord(record));
}

qint32 QtDeviceContexts::selectObject(qint32 hDC, qint32 hObject)
{
    Context* context = m_contexts.resolve(hDC);
    if (!context || !m_fonts.contains(hObject))
        return 0;
    const qint32 previous = context->selected;
    // Selecting the font already selected lowers and raises the same count, so it stays as it was.
    --m_selections[previous];
    ++m_selections[hObject];
    context->selected = hObject;
    return previous;
}

bool QtDeviceContexts::deleteObject(qint32 hObject)
{
    if (hObject == m_stockFont)
        return true;
    if (!m_fonts.contains(hObject) || m_selections.value(hObject) > 0)
        return false;
    m_selections.remove(hObject);
    return m_fonts.release(hObject);
}

qint32 QtDeviceContexts::getTextFace(qint32 hDC, qint32 nCount, char* faceName) const
{
    const Context* context = m_contexts.resolve(hDC);
    if (!context || nCount <= 0 || !faceName)
        return 0;
    const QFont* font = m_fonts.resolve(context->selected);
    if (!font)
        return 0;
    // QFontInfo names the family the system matched, not the one asked for.
    const QByteArray face = NarrowText::encode(withoutFoundry(QFontInfo(*font).family()));
    // nCount includes the closing zero: with 5, "Arial" is copied as "Aria" and 4 is returned.
    const qsizetype n = std::min<qsizetype>(face.size(), nCount - 1);
    std::memcpy(faceName, face.constData(), std::size_t(n));
    faceName[n] = '\0';
    return qint32(n);
}

qreal QtDeviceContexts::logicalDpiY(qint32 hDC) const
{
    const Context* context = m_contexts.resolve(hDC);
    return context ? context->dpiY : screenDpiY(nullptr);
}
