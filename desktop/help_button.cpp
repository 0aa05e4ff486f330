/*
 * Puts a Help button on a dialog and holds the short Russian texts it can show. A caller passes
 * one of the text functions' results, or its own string, to add(), which wires the button to a
 * message box. Nothing is kept between calls: the text lives in the button's click handler.
 */
#include "desktop/help_button.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>

namespace HelpButton {

bool add(QDialog& dialog, const QString& help)
{
    // The dialog's own row: the last button box among its children, never one of a page.
    const QList<QDialogButtonBox*> rows = dialog.findChildren<QDialogButtonBox*>();
    if (rows.isEmpty())
        return false;
    // The last box found is the fallback; the loop lets a direct child of the dialog replace it,
    // and a later direct child replace an earlier one.
    QDialogButtonBox* row = rows.last();
    for (QDialogButtonBox* candidate : rows)
        if (candidate->parentWidget() == &dialog)
            row = candidate;
    QPushButton* button = row->addButton(QDialogButtonBox::Help);
    button->setText(QStringLiteral("Справка"));
    button->setObjectName(QStringLiteral("help"));
    // The text is captured by value because the caller's string may be gone by the click. The
    // dialog is the connection's context, so the handler goes with it and the captured reference
    // cannot outlive it.
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, help] {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Справка"), help, QMessageBox::Ok,
                        &dialog);
        box.setObjectName(QStringLiteral("helpText"));
        box.exec();
    });
    return true;
}

QString fileOpenHelp()
{
    return QStringLiteral("Выберите файл в списке или введите его имя, затем подтвердите выбор. "
                          "Список типов файлов определяет, какие файлы показаны.");
}

QString fileSaveHelp()
{
    return QStringLiteral("Выберите папку и введите имя файла, затем подтвердите выбор. "
                          "Список типов файлов определяет, какие файлы показаны.");
}

QString colorHelp()
{
    return QStringLiteral("Выберите цвет в палитре или задайте его составляющие, затем "
                          "подтвердите выбор.");
}

QString printHelp()
{
    return QStringLiteral("Выберите принтер, число копий и другие параметры печати, затем "
                          "подтвердите выбор.");
}

QString printSetupHelp()
{
    return QStringLiteral("Задайте бумагу, поля и ориентацию страницы, затем подтвердите выбор.");
}

}  // namespace HelpButton
