#pragma once

#include "dialogs/handle_table.h"
#include "dialogs/print_font_records.h"

#include <QFont>
#include <QHash>
#include <QString>

// Device contexts and fonts by 32-bit handle. A context belongs to a window (or the screen)
// or to a printer; a font made from a font record resolves, through the system's font
// matching, to the family that is really used, and that is the face name a context reports.
class QtDeviceContexts {
public:
    QtDeviceContexts();

    // A context of the window (the screen for 0); 0 for a handle that is no window.
    qint32 getDC(qint32 hWnd);
    bool releaseDC(qint32 hWnd, qint32 hDC);
    // A context of the named printer; released with deleteDC.
    qint32 createPrinterDC(const QString& printerName);
    bool deleteDC(qint32 hDC);

    qint32 createFontIndirect(const LogFontRecord& record);
    qint32 selectObject(qint32 hDC, qint32 hObject);
    // false for an unknown font or one still selected into a context; the stock font stays.
    bool deleteObject(qint32 hObject);
    qint32 getTextFace(qint32 hDC, qint32 nCount, char* faceName) const;

    // Vertical resolution of the context's device in dots per inch; the screen's for 0.
    [[nodiscard]] qreal logicalDpiY(qint32 hDC) const;
    // The font a record describes (heights in pixels).
    static QFont fontFromRecord(const LogFontRecord& record);
    // The face name of a family as the toolkit gives it, without the foundry it adds where
    // several foundries make the family ("Nimbus Sans [urw]" is "Nimbus Sans").
    static QString withoutFoundry(const QString& family);

    [[nodiscard]] qsizetype liveContexts() const { return m_contexts.size(); }
    [[nodiscard]] qsizetype liveFonts() const
    {
        return m_fonts.size() - 1;
    }  // the stock font is not counted
    [[nodiscard]] qint32 stockFont() const { return m_stockFont; }

private:
    struct Context {
        qint32 hWnd = 0;
        bool printer = false;
        QString printerName;
        qreal dpiY = 96;
        qint32 selected = 0;
    };
    HandleTable<Context> m_contexts {0x60000};
    HandleTable<QFont> m_fonts {0x70000};
    QHash<qint32, int> m_selections;  // how many contexts each font is selected into
    qint32 m_stockFont = 0;
};
