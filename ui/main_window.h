#pragma once

#include "dialogs/dialog_system.h"
#include "ui/folder_browser_watch.h"

#include <QWidget>

#include <memory>

class BusyPointer;
class Cdlg;
class EventPump;
class FileSystem;
class MessageBoxes;
class PlanListBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RandomSource;
struct PlanWindow;

// The main window: the job's inputs, the two lists of the plan and its commands.
class Main : public QWidget {
    Q_OBJECT

public:
    // What the window works with; tests hand in fakes.
    struct Services {
        FileSystem& fileSystem;
        MessageBoxes& messages;
        BusyPointer& pointer;
        EventPump& events;
        DialogSystem dialogs;
        RandomSource& random;
    };

    explicit Main(const Services& services, QWidget* parent = nullptr);
    ~Main() override;

    // The window's dialog wrapper; nullptr until a picker or Save first needs it.
    [[nodiscard]] Cdlg* dialogWrapper() const { return m_cdlg.get(); }

private slots:
    void Command1_Click();
    void Command2_Click();
    void FolCon_Change();
    void Bat1_Scroll();
    void Bat2_Scroll();
    void Command6_Click();
    void Command3_Click();
    void Command4_Click();

private:  // NOLINT(readability-redundant-access-specifiers): ends the slots for moc
    void buildControls();
    // The steps of buildControls, in the order the controls are made.
    void buildFolderRows();
    void buildFrame();
    void buildPlanLists();
    void buildExtensionBox();
    QFrame* addLine(const char* name, int left, int right, int top);
    void setUpKeyboard();
    void connectControls();
    void place(QWidget* control, int left, int top, int width, int height);
    Cdlg& cdlg();
    // Runs the folder browser with the prompt; false when the user cancelled or it failed.
    bool pickFolder(const QString& prompt, QString& folder);
    void enableCreateOnly();
    // The plan's lists and the folder and extension boxes, as the commands see them.
    PlanWindow planWindow();
    // Scrolls `other` to the top row of `scrolled`.
    void pairTopRow(PlanListBox& scrolled, PlanListBox& other);

    Services m_services;
    FolderBrowserWatch m_browserWatch;
    std::unique_ptr<Cdlg> m_cdlg;
    // True while a command runs that processes events (plan generation); the other
    // commands wait for it to end.
    bool m_busy = false;
    bool m_pairing = false;

    // The controls, each with its name as object name.
    QLineEdit* FolIs = nullptr;
    QPushButton* Command1 = nullptr;
    QLineEdit* FolCon = nullptr;
    QPushButton* Command2 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command6 = nullptr;
    PlanListBox* Bat1 = nullptr;
    PlanListBox* Bat2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QFrame* Line1 = nullptr;
    QFrame* Line2 = nullptr;
};
