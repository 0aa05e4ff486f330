#pragma once

#include "dialogs/print_font_records.h"

#include <QAbstractPrintDialog>
#include <QPageLayout>
#include <QPrinter>
#include <QString>

#include <optional>

// What the print dialog makes of its record and the blocks it is given, and what its answer
// puts into new blocks and the record, as the system does; no window and no printer is
// involved. QtPrintFontSystem shows the dialog in between.
namespace PrintDialogTranslation {

// The dialog as the record and the given blocks ask for it.
struct Settings {
    // The printer to start on: the given device names', else the given device mode's; empty
    // when neither names one.
    QString printer;
    // The name fills the room its record gives it, so it may be a longer name cut short.
    bool printerMayBeCut = false;
    bool returnDefault = false;  // answer with the default printer, without a dialog
    bool setupForm = false;  // the setup form in place of the print dialog
    bool helpButton = false;
    // From the given device mode, by its field bits; none: the printer's own setting.
    std::optional<QPageLayout::Orientation> orientation;
    std::optional<QPrinter::DuplexMode> duplex;
    std::optional<int> copies;
    std::optional<bool> collate;
    QPrinter::PrintRange range = QPrinter::AllPages;
    int fromPage = 0;
    int toPage = 0;
    QAbstractPrintDialog::PrintDialogOptions options;
    int minPage = 0;
    int maxPage = 0;  // 0: no page bounds
};
// `mode` and `names` are the contents of the given blocks; null when a block cannot be read.
Settings settings(const PrintDlgRecord& record, const DevModeRecord* mode,
                  const DevNamesRecord* names);

// The installed printer a record's name stands for: the one of that name; for a name that may
// be cut short, else the one printer whose name begins with it. Empty when there is none, or
// when several begin with it.
QString printerNamed(const QString& given, bool mayBeCut, const QStringList& installed);

// The printer and settings the user confirmed.
struct Answer {
    QString printer;
    QString driver;
    QString port;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    int copies = 1;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    bool collate = false;
    QString formName;
    QPrinter::PrintRange range = QPrinter::AllPages;
    int fromPage = 0;
    int toPage = 0;
    bool toFile = false;
};
// The answer's device mode: the printer's name cut to the field with its NUL.
DevModeRecord devMode(const Answer& answer);
DevNamesRecord devNames(const Answer& answer);
// The record's own answer fields: the range, collate and print-to-file bits, pages, copies.
void writeAnswer(PrintDlgRecord& record, const Answer& answer);

}  // namespace PrintDialogTranslation
