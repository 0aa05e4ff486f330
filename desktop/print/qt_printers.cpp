/*
 * Holds one QPrinter as the current printer and reads or changes its settings in the 16-bit values
 * of the records. current() creates it on first need, from the default printer or else the first
 * available one, and makeCurrent() replaces it. The getters and setters reach it through
 * require(), which turns a missing printer into a SysError. requireServerAnswers() runs ahead of
 * creating, listing or replacing, so that a mute print server ends in an error and not in a long
 * wait. The static conversions also serve the print dialog's translation.
 */
#include "desktop/print/qt_printers.h"

#include "desktop/print/print_server.h"
#include "dialogs/print_font_records.h"
#include "platform/sys_error.h"

#include <QPrinterInfo>

#include <cups/cups.h>

namespace {

// One attribute of a queue as the print system reports it; empty when unknown.
QString queueAttribute(const QString& printerName, const char* attribute)
{
    const QByteArray full = printerName.toUtf8();
    // A name may carry an instance after a slash: "office/draft" asks for queue "office" with
    // instance "draft", while plain "office" passes a null instance.
    const qsizetype slash = full.indexOf('/');
    const QByteArray name = slash < 0 ? full : full.left(slash);
    const QByteArray instance = slash < 0 ? QByteArray() : full.mid(slash + 1);
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(),
                                         instance.isEmpty() ? nullptr : instance.constData());
    if (!dest)
        return {};
    const char* value = cupsGetOption(attribute, dest->num_options, dest->options);
    // The value points into the destination's own options, so it is copied before cupsFreeDests()
    // releases them.
    QString text = value ? QString::fromUtf8(value) : QString();
    cupsFreeDests(1, dest);
    return text;
}

}  // namespace

QtPrinters::QtPrinters(int answerTimeoutMs) : m_answerTimeoutMs(answerTimeoutMs) {}
QtPrinters::~QtPrinters() = default;

void QtPrinters::requireServerAnswers() const
{
    QString why;
    // Only a silent server throws. An absent one passes, because Qt then finds no printer at once
    // and the callers deal with the empty result.
    if (PrintServer::probe(m_answerTimeoutMs, &why) == PrintServer::Reach::Silent)
        throw SysError(ErrorNumber::PrinterInfo,
                       SysError::describe(ErrorNumber::PrinterInfo) + QStringLiteral(" (") + why +
                           u')');
}

QPrinter* QtPrinters::current()
{
    // The server is probed only when a printer has to be created. If none is found, nothing is
    // stored and the next call tries again.
    if (!m_printer) {
        requireServerAnswers();
        QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
            if (all.isEmpty())
                return nullptr;
            info = all.first();
        }
        m_printer = std::make_unique<QPrinter>(info);
    }
    return m_printer.get();
}

QPrinter& QtPrinters::require()
{
    QPrinter* printer = current();
    if ((printer == nullptr) || printer->printerName().isEmpty())
        throw SysError(ErrorNumber::PrinterInfo);
    return *printer;
}

QString QtPrinters::deviceName()
{
    // The first read of a print dialog: the server is asked afresh whether it answers.
    if (m_printer)
        requireServerAnswers();
    // With no printer held yet, current() does the probing, so the server is asked once on either
    // path.
    return require().printerName();
}

QString QtPrinters::driverName()
{
    const QString name = require().printerName();
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    // The held printer may have been removed since it was created. This has to be checked apart,
    // as driverOf() gives an empty text both for an unknown queue and for a missing attribute.
    if (info.isNull())
        throw SysError(ErrorNumber::PrinterInfo);
    const QString driver = driverOf(name);
    return driver.isEmpty() ? info.makeAndModel() : driver;
}

QString QtPrinters::port()
{
    const QString name = require().printerName();
    if (QPrinterInfo::printerInfo(name).isNull())
        throw SysError(ErrorNumber::PrinterInfo);
    return portOf(name);
}

qint16 QtPrinters::orientation()
{
    return orientationValue(require().pageLayout().orientation());
}

qint16 QtPrinters::duplex()
{
    return duplexValue(require().duplex());
}

qint16 QtPrinters::copies()
{
    return qint16(require().copyCount());
}

void QtPrinters::setCopies(qint16 copies)
{
    // The printer is required before the value is checked, so with no printer the error is
    // PrinterInfo even when the count is bad too.
    QPrinter& printer = require();
    if (copies < 1)
        throw SysError(ErrorNumber::PrinterError);
    printer.setCopyCount(copies);
}

void QtPrinters::setDuplex(qint16 duplex)
{
    QPrinter& printer = require();
    QPrinter::DuplexMode mode;
    if (!toDuplexMode(duplex, mode))
        throw SysError(ErrorNumber::PrinterError);
    // One-sided printing is accepted without asking. A two-sided mode must be among those the
    // printer reports, else the error leaves the old setting in place.
    if (mode != QPrinter::DuplexNone &&
        !QPrinterInfo::printerInfo(printer.printerName()).supportedDuplexModes().contains(mode))
        throw SysError(ErrorNumber::PrinterError);
    printer.setDuplex(mode);
}

void QtPrinters::setOrientation(qint16 orientation)
{
    QPrinter& printer = require();
    if (orientation == PrinterOrientation::Portrait)
        printer.setPageOrientation(QPageLayout::Portrait);
    else if (orientation == PrinterOrientation::Landscape)
        printer.setPageOrientation(QPageLayout::Landscape);
    else
        throw SysError(ErrorNumber::PrinterError);
}

QStringList QtPrinters::installed()
{
    requireServerAnswers();
    return QPrinterInfo::availablePrinterNames();
}

void QtPrinters::makeCurrent(int index)
{
    requireServerAnswers();
    const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
    // Checked before the assignment, so a bad index keeps the current printer: with three printers
    // 0 to 2 pass and 3 throws.
    if (index < 0 || index >= all.size())
        throw SysError(ErrorNumber::PrinterError);
    // The old QPrinter is destroyed here, which ends pointers obtained from current() and drops
    // the copies, duplex and orientation set on it.
    m_printer = std::make_unique<QPrinter>(all.at(index));
}

QString QtPrinters::driverOf(const QString& printerName)
{
    return queueAttribute(printerName, "printer-make-and-model");
}

QString QtPrinters::portOf(const QString& printerName)
{
    const QString device = queueAttribute(printerName, "device-uri");
    // A queue that reports no device is named by its own printer address instead.
    return device.isEmpty() ? queueAttribute(printerName, "printer-uri-supported") : device;
}

qint16 QtPrinters::orientationValue(QPageLayout::Orientation orientation)
{
    return orientation == QPageLayout::Landscape ? PrinterOrientation::Landscape
                                                 : PrinterOrientation::Portrait;
}

qint16 QtPrinters::duplexValue(QPrinter::DuplexMode mode)
{
    switch (mode) {
    case QPrinter::DuplexNone:
        return PrinterDuplex::Simplex;
    // The records have no automatic mode, so it becomes the long edge and comes back from
    // toDuplexMode() as DuplexLongSide.
    case QPrinter::DuplexAuto:
    case QPrinter::DuplexLongSide:
        return PrinterDuplex::LongEdge;
    case QPrinter::DuplexShortSide:
        return PrinterDuplex::ShortEdge;
    }
    return PrinterDuplex::Simplex;
}

// The mode is assigned only when the result is true; callers pass an uninitialised variable and
// must not read it after false.
bool QtPrinters::toDuplexMode(qint16 value, QPrinter::DuplexMode& mode)
{
    switch (value) {
    case PrinterDuplex::Simplex:
        mode = QPrinter::DuplexNone;
        return true;
    case PrinterDuplex::LongEdge:
        mode = QPrinter::DuplexLongSide;
        return true;
    case PrinterDuplex::ShortEdge:
        mode = QPrinter::DuplexShortSide;
        return true;
    default:
        return false;
    }
}
