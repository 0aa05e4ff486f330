/*
 * Walks a constant table keyed by object name and gives each child widget it finds the accessible
 * name and description of its row. It then makes Label2 the buddy of Text1. A factory installed
 * beforehand lets plain line frames answer as separators when assistive technology asks for them.
 * The controls must already be made and named when describeMainControls runs, which is why
 * buildControls calls it after the steps that build them.
 */
#include "ui/main_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

namespace {

struct Description {
    // Must equal the object name exactly, case included: it is the only link between a row and its
    // control.
    const char* control;
    QString name;
    QString description;
};

const Description kDescriptions[] = {
    {"FolIs", QStringLiteral("Исходный каталог"),
     QStringLiteral("Каталог, из которого копируются файлы. Выбирается кнопкой справа.")},
    {"Command1", QStringLiteral("Выбрать исходный каталог"),
     QStringLiteral("Открывает выбор каталога и добавляет его файлы в список исходных файлов.")},
    {"FolCon", QStringLiteral("Конечный каталог"),
     QStringLiteral("Каталог, в который копируются файлы. Вводится вручную или выбирается "
                    "кнопкой справа.")},
    {"Command2", QStringLiteral("Выбрать конечный каталог"),
     QStringLiteral("Открывает выбор каталога для конечных файлов.")},
    {"Frame1", QStringLiteral("План копирования"),
     QStringLiteral("Списки исходных и конечных файлов и команды плана.")},
    {"Command3", QStringLiteral("Сохранить"),
     QStringLiteral("Сохраняет план в текстовый файл: в каждой строке исходный и конечный "
                    "файл.")},
    {"Command4", QStringLiteral("Запустить"),
     QStringLiteral("Копирует исходные файлы в конечный каталог под новыми именами.")},
    {"Command6", QStringLiteral("Создать"),
     QStringLiteral("Проверяет каталоги и расширение, создаёт конечный каталог, если его нет, "
                    "и составляет план.")},
    {"Bat1", QStringLiteral("Исходные файлы"), QStringLiteral("Список исходных файлов плана.")},
    {"Bat2", QStringLiteral("Конечные файлы"),
     QStringLiteral("Список новых имён: строка соответствует строке списка исходных файлов.")},
    {"Label1", QStringLiteral("Стрелка"),
     QStringLiteral("Файлы левого списка копируются под именами правого списка.")},
    {"Label2", QStringLiteral("Подпись нового расширения"),
     QStringLiteral("Подпись поля нового расширения.")},
    {"Text1", QStringLiteral("Новое расширение"),
     QStringLiteral("Расширение конечных файлов. Символы \\ / : * ? < > | не вводятся.")},
    {"Line1", QStringLiteral("Разделитель"), QStringLiteral("Линия между командами.")},
    {"Line2", QStringLiteral("Разделитель"), QStringLiteral("Линия между командами.")},
};

// A line drawn as a frame is a separator, not a frame.
QAccessibleInterface* lineFactory(const QString& className, QObject* object)
{
    auto* frame = qobject_cast<QFrame*>(object);
    // The class name must match too, because a QLabel also passes the cast to QFrame; Qt asks with
    // each class name of an object in turn, the most derived first.
    if (frame && className == QLatin1String("QFrame") &&
        (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine))
        return new QAccessibleWidget(frame, QAccessible::Separator);
    // Null passes the object on to the other factories.
    return nullptr;
}

}  // namespace

void describeMainControls(QWidget& main)
{
    // Qt asks the factory installed last first, so lines get here before the general widget
    // interface.
    QAccessible::installFactory(lineFactory);
    for (const Description& d : kDescriptions) {
        // The search goes through all levels, so controls inside Frame1 are found from the window;
        // a name without a widget is skipped.
        if (auto* control = main.findChild<QWidget*>(QLatin1String(d.control))) {
            control->setAccessibleName(d.name);
            control->setAccessibleDescription(d.description);
        }
    }
    auto* caption = main.findChild<QLabel*>(QStringLiteral("Label2"));
    auto* box = main.findChild<QLineEdit*>(QStringLiteral("Text1"));
    if (caption && box)
        caption->setBuddy(box);
}
