#pragma once

#include "desktop/print/print_server.h"

#include <QPrinter>
#include <QString>
#include <QStringList>

#include <memory>

// The application's current printer and the installed printers, on Qt Print Support (CUPS
// on this system). The current printer starts as the system's default printer (the first
// installed one when there is no default) and stays until another is made current.
// Reads and writes raise SysError: ErrorNumber::PrinterInfo when there is no printer to read,
// ErrorNumber::PrinterError for a setting the printer does not take. The print server is
// asked with a time limit first: past it, ErrorNumber::PrinterInfo too.
class QtPrinters {
public:
    explicit QtPrinters(int answerTimeoutMs = PrintServer::kAnswerTimeoutMs);
    ~QtPrinters();

    QString deviceName();
    QString driverName();  // the printer's make and model, as its driver describes it
    QString port();  // where the queue sends its jobs (the device address)
    qint16 orientation();
    qint16 duplex();
    qint16 copies();
    void setCopies(qint16 copies);
    void setDuplex(qint16 duplex);
    void setOrientation(qint16 orientation);

    QStringList installed();
    void makeCurrent(int index);

    // The current printer; nullptr when none is installed. Raises ErrorNumber::PrinterInfo
    // when the print server says nothing within the time limit.
    QPrinter* current();

    // Driver and port of a named printer; empty when the print system does not tell them.
    static QString driverOf(const QString& printerName);
    static QString portOf(const QString& printerName);
    // Mapping between the record values and the toolkit's.
    static qint16 orientationValue(QPageLayout::Orientation orientation);
    static qint16 duplexValue(QPrinter::DuplexMode mode);
    static bool toDuplexMode(qint16 value, QPrinter::DuplexMode& mode);

private:
    QPrinter& require();
    void requireServerAnswers() const;
    std::unique_ptr<QPrinter> m_printer;
    int m_answerTimeoutMs;
};
