#pragma once

#include "desktop/print/printer_facts.h"

#include <QDialog>

class QTabWidget;

// The property sheet of a file, a folder or a printer: one tab per page ("Общие", "Права"
// for files; "Общие" for printers). Each value sits in a label named after it ("name",
// "type", "location", "size", "created", "modified", "accessed", "owner", "group", "mode").
class ObjectPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    // Sheet of a file-system object, found through the path's bytes; the object must exist
    // (or be a link).
    ObjectPropertiesDialog(QWidget* parent, const QString& path);
    // Sheet of a known printer, as the print system describes it.
    ObjectPropertiesDialog(QWidget* parent, const PrinterFacts& printer);

    // Opens on the page of that name when there is one.
    void openPage(const QString& pageName);
    [[nodiscard]] QTabWidget* pages() const { return m_pages; }

private:
    void buildFrame(const QString& objectName);

    QTabWidget* m_pages = nullptr;
};
