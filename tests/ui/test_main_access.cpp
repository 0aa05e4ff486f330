// The main window from the keyboard and through assistive technology: the extension box's
// filter under every modifier, Return on the buttons, the focus on empty lists, and the
// accessible names of the controls.
#include "main_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

// Gives the window the keyboard, as a user's click on it would.
bool activate(Main& main)
{
    // The platform may complete the activation only later, so the result is that of the wait:
    // false when the window has not become active in time. Callers check it before they move the
    // focus, because a widget gets the keyboard focus only in the active window.
    QApplication::setActiveWindow(&main);
    return QTest::qWaitForWindowActive(&main);
}

// The objects under `root` that report the focus.
QList<QAccessibleInterface*> focusedObjects(QAccessibleInterface* root)
{
    // Walks the tree depth first and counts `root` itself, so an object stands before its
    // descendants. More than one entry means that several objects claim the focus at once.
    QList<QAccessibleInterface*> out;
    if (root->state().focused)
        out.append(root);
    // A child that comes back null is skipped; recursing into it would dereference null in the
    // state() call above.
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* child = root->child(i))
            out += focusedObjects(child);
    return out;
}

}  // namespace

// QtTest calls a slot once for each row of the table that its namesake ending in _data fills. The
// tests that need a window make a fixture of their own in the body, so no row sees the texts or
// lists left by the one before.
class TestMainAccess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Tallowick")); }

    // Crosses 11 modifier combinations with 8 characters, 88 rows, all expecting the box to stay
    // at "jpg". Three more rows expect their character to be added.
    void extensionFilterWithModifiers_data()
    {
        QTest::addColumn<QChar>("typed");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // The whole text of the box after the key, not the typed part. It builds on the "jpg" the
        // box holds in a new fixture.
        QTest::addColumn<QString>("text");
        const struct {
            const char* name;
            Qt::KeyboardModifiers modifiers;
        } combinations[] = {
            {"none", Qt::NoModifier},
            {"Shift", Qt::ShiftModifier},
            {"Ctrl", Qt::ControlModifier},
            {"Alt", Qt::AltModifier},
            {"Meta", Qt::MetaModifier},
            {"Ctrl+Alt", Qt::ControlModifier | Qt::AltModifier},
            {"Ctrl+Alt+Shift", Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier},
            {"Meta+Shift", Qt::MetaModifier | Qt::ShiftModifier},
            {"Ctrl+Meta", Qt::ControlModifier | Qt::MetaModifier},
            {"AltGr", Qt::GroupSwitchModifier},
            {"keypad", Qt::KeypadModifier},
        };
        // Slash with Ctrl, for example, gives the row "/ with Ctrl", whose expected text is the
        // unchanged "jpg".
        for (const auto& m : combinations)
            for (QChar c : QStringLiteral("\\/:*?<>|"))
                QTest::newRow(qPrintable(QStringLiteral("%1 with %2").arg(c).arg(m.name)))
                    << c << m.modifiers << QStringLiteral("jpg");
        // Other characters typed with AltGr or Meta still reach the box.
        QTest::newRow("a with Ctrl+Alt")
            << QChar(u'a') << (Qt::ControlModifier | Qt::AltModifier) << QStringLiteral("jpga");
        // A value must have exactly the type of its column. Qt::MetaModifier alone has the type of
        // the enum and needs the conversion to Qt::KeyboardModifiers; modifiers joined with | have
        // that type already.
        QTest::newRow(". with Meta")
            << QChar(u'.') << Qt::KeyboardModifiers(Qt::MetaModifier) << QStringLiteral("jpg.");
        // The double quote is not among the characters the filter keeps out: "jpg" becomes jpg
        // followed by the quote.
        QTest::newRow("\" with Ctrl+Alt+Shift")
            << QChar(u'"') << (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)
            << QStringLiteral("jpg\"");
    }
    void extensionFilterWithModifiers()
    {
        QFETCH(QChar, typed);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        MainFixture f;
        QLineEdit* box = f.ui.Text1;
        box->setFocus();
        // Puts the cursor behind the text and drops any selection, so an accepted character is
        // appended: "jpg" and a make "jpga". With the text selected, the character would replace
        // it and the expected texts would not hold.
        box->end(false);
        // toLatin1() gives 0 for a character outside Latin-1, so new rows must keep to that range.
        QTest::keyClick(box, typed.toLatin1(), modifiers);
        QCOMPARE(box->text(), text);
    }

    // The filter concerns typed characters: the same slash and bar that the keyboard cannot enter
    // do arrive by either paste shortcut.
    void extensionPasteUnfiltered_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Ctrl+V") << Qt::Key_V << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("Shift+Insert") << Qt::Key_Insert << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }
    void extensionPasteUnfiltered()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        MainFixture f;
        QLineEdit* box = f.ui.Text1;
        box->setFocus();
        box->end(false);
        // The clipboard belongs to the whole application, not to the fixture, so each row sets it
        // itself before the key. The pasted text lands behind "jpg", hence "jpga/b|c".
        QApplication::clipboard()->setText(QStringLiteral("a/b|c"));
        QTest::keyClick(box, key, modifiers);
        QCOMPARE(box->text(), QStringLiteral("jpga/b|c"));
    }

    void returnPressesFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        for (const char* name : {"Command1", "Command2", "Command3", "Command4", "Command6"}) {
            QTest::newRow(qPrintable(QStringLiteral("Return on %1").arg(name)))
                << QString::fromLatin1(name) << Qt::Key_Return << Qt::KeyboardModifiers();
            // The keypad's key is a different key code and carries the keypad modifier, so a
            // handler that tests for Return alone, or for no modifiers at all, would fail these
            // rows.
            QTest::newRow(qPrintable(QStringLiteral("keypad Enter on %1").arg(name)))
                << QString::fromLatin1(name) << Qt::Key_Enter
                << Qt::KeyboardModifiers(Qt::KeypadModifier);
        }
    }
    // Brings the window to the state the button needs, presses the key on the focused button, then
    // checks both that it clicked once and that its command had its effect.
    void returnPressesFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        // Declared before the fixture and so destroyed after it: the folders outlast the window
        // that works on them.
        QTemporaryDir tmp;
        QVERIFY(makeFiles(tmp.filePath(QStringLiteral("src")), {QStringLiteral("a.txt")}));
        const QString source = tmp.filePath(QStringLiteral("src"));
        const QString destination = tmp.filePath(QStringLiteral("dst"));
        MainFixture f;
        QVERIFY(activate(f.main));
        if (button == QLatin1String("Command3") || button == QLatin1String("Command4")) {
            // Save and Start need a plan.
            f.pickSource(source);
            f.pickDestination(destination);
            f.create();
            QCOMPARE(f.commands(), kPlanBuilt);
        }
        // The answer for the folder dialog must be waiting before the key is pressed. Command1 and
        // Command2 share it, which is why the destination box is also expected to show the source
        // folder.
        f.dialogs.files.folderAnswers.append(FakeFileDialogSystem::FolderAnswer::chosen(source));
        auto* pressed = f.main.findChild<QPushButton*>(button);
        QVERIFY(pressed);
        pressed->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), pressed);
        // Made after the preparations, so it counts just what the key causes.
        QSignalSpy clicks(pressed, &QPushButton::clicked);

        QTest::keyClick(pressed, key, modifiers);

        // Exactly one: the key is neither ignored nor handled twice, once by the button and once
        // by the window.
        QCOMPARE(clicks.size(), 1);
        // The command itself ran.
        if (button == QLatin1String("Command1")) {
            // The folder holds the single file a.txt, so picking it gives a list of one row.
            QCOMPARE(f.ui.FolIs->text(), source);
            QCOMPARE(f.ui.Bat1->count(), 1);
        } else if (button == QLatin1String("Command2")) {
            QCOMPARE(f.ui.FolCon->text(), source);
        } else if (button == QLatin1String("Command3")) {
            QCOMPARE(f.dialogs.files.fileCalls.size(), 1);  // the save dialog
        } else if (button == QLatin1String("Command4")) {
            // The one planned file arrives under a number and the extension from the box: a.txt
            // becomes 0000.jpg.
            QVERIFY(QFile::exists(destination + QStringLiteral("/0000.jpg")));
            // The window named "pr" is a top-level one of its own; it is closed here so that it
            // does not stay open into the next row.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("pr"))
                    w->close();
        } else {
            QCOMPARE(f.messages.shown.size(), 1);  // no source folder: refused
        }
    }

    void emptyListShowsFocus_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("before");  // the control Tab leaves for the list
        // The rows follow the Tab order: Command6, Bat1, Bat2. A change of that order in the
        // window breaks the focus check after the Tab key.
        QTest::newRow("Bat1") << "Bat1"
                              << "Command6";
        QTest::newRow("Bat2") << "Bat2"
                              << "Bat1";
    }
    // Compares three pictures of the same list: before the focus, with it, and after it has left.
    void emptyListShowsFocus()
    {
        QFETCH(QString, list);
        QFETCH(QString, before);
        MainFixture f;
        QVERIFY(activate(f.main));
        auto* box = f.main.findChild<PlanListBox*>(list);
        QVERIFY(box);
        QCOMPARE(box->count(), 0);
        // The reference picture has to be taken before Tab brings the focus to the list.
        const QImage unfocused = box->grab().toImage();

        f.main.findChild<QWidget*>(before)->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box);
        const QImage focused = box->grab().toImage();

        // The focus shows inside the list, along its first row.
        QCOMPARE(focused.size(), unfocused.size());
        // The pictures cover the whole widget with its frame, so the viewport is mapped to the
        // widget's coordinates before pixels are compared with it.
        const QRect viewport(box->viewport()->mapTo(box, QPoint()), box->viewport()->size());
        // An empty list has no row to measure, so the font's height stands for one. With a
        // viewport top of 1 and a height of 16, changes are allowed for y from 1 to 16.
        const int rowHeight = box->fontMetrics().height();
        int changed = 0;
        for (int y = 0; y < focused.height(); ++y) {
            for (int x = 0; x < focused.width(); ++x) {
                if (focused.pixel(x, y) == unfocused.pixel(x, y))
                    continue;
                ++changed;
                QVERIFY2(viewport.contains(x, y) && y < viewport.top() + rowHeight,
                         qPrintable(QStringLiteral("changed at %1,%2").arg(x).arg(y)));
            }
        }
        // The loop alone would also pass if no pixel differed.
        QVERIFY2(changed > 0, "an empty list with the focus looks like one without");

        // Tab onwards: the list looks as before.
        QTest::keyClick(box, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != box);
        QCOMPARE(box->grab().toImage(), unfocused);
    }

    // One object reports the focus: the control that has it, or the current row of a list
    // that has it, never a row of a list left before. Rows offer no action; lines are
    // separators.
    void oneFocusedObject()
    {
        // The rows are plain text appended to the lists; no plan is built and no such files are
        // made.
        MainFixture f;
        QVERIFY(activate(f.main));
        for (int i = 0; i < 3; ++i) {
            f.ui.Bat1->append(QStringLiteral("/src/%1.txt").arg(i));
            f.ui.Bat2->append(QStringLiteral("/dst/%1.jpg").arg(i));
        }
        f.ui.Bat1->setHorizontalExtent(100);
        f.ui.Bat2->setHorizontalExtent(100);
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&f.main);
        QVERIFY(root);
        // The order matters: by the time Bat2 and then Text1 get the focus, the lists before them
        // already have a current row. A row that went on reporting the focus would make the count
        // 2.
        for (QWidget* control : QList<QWidget*> {f.ui.Bat1, f.ui.Bat2, f.ui.Text1}) {
            control->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), control);
            QAccessibleInterface* expected = QAccessible::queryAccessibleInterface(control);
            if (control != f.ui.Text1) {
                expected = expected->child(0);  // the row the focus made current
                QVERIFY(expected);
            }
            // Searches from the window down, so a stray claim anywhere in it is found, not just
            // one in the control under test.
            const QList<QAccessibleInterface*> shown = focusedObjects(root);
            QCOMPARE(shown.size(), 1);
            // Compared by role and name rather than by pointer. For Bat1 the name is that of its
            // first row, "/src/0.txt".
            QCOMPARE(shown.first()->role(), expected->role());
            QCOMPARE(shown.first()->text(QAccessible::Name), expected->text(QAccessible::Name));
        }

        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(f.ui.Bat1);
        // The rows are the only children, so a child's index is its row number, which the loop
        // below checks in both directions.
        QCOMPARE(list->childCount(), 3);
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* row = list->child(i);
            QCOMPARE(row->role(), QAccessible::ListItem);
            QCOMPARE(row->text(QAccessible::Name), QStringLiteral("/src/%1.txt").arg(i));
            QCOMPARE(list->indexOfChild(row), i);
            // Either form is accepted: no action interface at all, or one that lists no actions.
            QVERIFY(!row->actionInterface() || row->actionInterface()->actionNames().isEmpty());
        }
        for (const char* line : {"Line1", "Line2"})
            QCOMPARE(QAccessible::queryAccessibleInterface(
                         f.main.findChild<QWidget*>(QLatin1String(line)))
                         ->role(),
                     QAccessible::Separator);
    }

    // Widgets are found by object name. Accessible names need not be unique: both lines have the
    // same one.
    void accessibleNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessibleName");
        QTest::newRow("FolIs") << "FolIs" << QStringLiteral("Исходный каталог");
        QTest::newRow("Command1") << "Command1" << QStringLiteral("Выбрать исходный каталог");
        QTest::newRow("FolCon") << "FolCon" << QStringLiteral("Конечный каталог");
        QTest::newRow("Command2") << "Command2" << QStringLiteral("Выбрать конечный каталог");
        QTest::newRow("Frame1") << "Frame1" << QStringLiteral("План копирования");
        QTest::newRow("Command3") << "Command3" << QStringLiteral("Сохранить");
        QTest::newRow("Command4") << "Command4" << QStringLiteral("Запустить");
        QTest::newRow("Command6") << "Command6" << QStringLiteral("Создать");
        QTest::newRow("Bat1") << "Bat1" << QStringLiteral("Исходные файлы");
        QTest::newRow("Bat2") << "Bat2" << QStringLiteral("Конечные файлы");
        QTest::newRow("Label1") << "Label1" << QStringLiteral("Стрелка");
        // The label's name differs from its caption on screen, because the caption's words are the
        // name of the box it belongs to, Text1.
        QTest::newRow("Label2") << "Label2" << QStringLiteral("Подпись нового расширения");
        QTest::newRow("Text1") << "Text1" << QStringLiteral("Новое расширение");
        QTest::newRow("Line1") << "Line1" << QStringLiteral("Разделитель");
        QTest::newRow("Line2") << "Line2" << QStringLiteral("Разделитель");
    }
    void accessibleNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, accessibleName);
        MainFixture f;
        auto* widget = f.main.findChild<QWidget*>(name);
        QVERIFY(widget);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), accessibleName);
        const QString description = iface->text(QAccessible::Description);
        // The description has to say more than the name: it must be longer and contain a
        // lower-case Russian letter, so an empty text or the name repeated fails.
        QVERIFY2(description.size() > accessibleName.size() &&
                     description.contains(QRegularExpression(QStringLiteral("[а-я]"))),
                 qPrintable(description));
    }

    // FolIs changes only through the source folder pick, whoever asks: its text can be read
    // and selected through the accessibility interface, not changed.
    void sourceBoxReadOnlyForAssistiveTechnology()
    {
        MainFixture f;
        QLineEdit* box = f.ui.FolIs;
        // Read-only bars the user's editing, not the program's own setText(), so the test can
        // still fill the box.
        box->setText(QStringLiteral("/фото/серия"));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
        QVERIFY(iface);
        QVERIFY(iface->state().readOnly);
        QVERIFY(!iface->state().editable);
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("/фото/серия"));
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Исходный каталог"));

        // This call reports nothing back; that it had no effect shows in the comparison of the
        // box's text below.
        iface->setText(QAccessible::Value, QStringLiteral("/elsewhere"));
        QVERIFY(!iface->editableTextInterface());
        if (QAccessibleEditableTextInterface* editable = iface->editableTextInterface()) {
            editable->replaceText(0, 3, QStringLiteral("x"));
            editable->insertText(0, QStringLiteral("y"));
            editable->deleteText(0, 2);
        }
        QCOMPARE(box->text(), QStringLiteral("/фото/серия"));

        QAccessibleTextInterface* text = iface->textInterface();
        QVERIFY(text);
        // A slash, four letters, a slash and five letters make 11. Offsets start at 0 and the end
        // is exclusive, so 1 to 5 is the word between the slashes.
        QCOMPARE(text->characterCount(), 11);
        QCOMPARE(text->text(1, 5), QStringLiteral("фото"));
        text->setSelection(0, 1, 5);
        QCOMPARE(box->selectedText(), QStringLiteral("фото"));
        // Start at -1, which is no valid offset, so a selection() that leaves them untouched fails
        // the checks.
        int start = -1, end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(start, 1);
        QCOMPARE(end, 5);
        // Characters on screen and back: the rectangle of each holds its offset.
        f.main.show();
        // Character rectangles are in screen coordinates, so the window has to be on screen before
        // they are asked for.
        QVERIFY(QTest::qWaitForWindowExposed(&f.main));
        // The first character, one in the middle and the last: with 11 characters the highest
        // offset is 10.
        for (int offset : {0, 4, 10}) {
            const QRect r = text->characterRect(offset);
            QVERIFY2(r.width() > 0 && r.height() > 0, qPrintable(QString::number(offset)));
            // The centre is used because a point on the edge could belong to the neighbouring
            // character.
            QCOMPARE(text->offsetAtPoint(r.center()), offset);
        }
        // Other boxes stay editable.
        QVERIFY(QAccessible::queryAccessibleInterface(f.ui.FolCon)->editableTextInterface());
    }

    // Checks the link at both ends: the buddy set on the caption, and the label relation that
    // assistive technology reads from the box.
    void extensionBoxLabelledByCaption()
    {
        MainFixture f;
        QLabel* caption = f.ui.Label2;
        QLineEdit* box = f.ui.Text1;
        QCOMPARE(caption->buddy(), box);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
        QVERIFY(iface);
        // Each entry pairs an interface with the kind of relation; the interface here must be that
        // of the caption itself, not of another label with the same text.
        const auto labels = iface->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0].first->object(), caption);
        // The captions on screen stay as they were.
        QCOMPARE(caption->text(), QStringLiteral("Новое расширение"));
        QCOMPARE(f.ui.Command1->text(), QStringLiteral("..."));
        QCOMPARE(f.ui.Command2->text(), QStringLiteral("..."));
    }
};

// Makes the application object and runs the slots. The class is declared in this source file, so
// the moc output for it has to be included after it.
QTEST_MAIN(TestMainAccess)
#include "test_main_access.moc"
