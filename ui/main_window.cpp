#include "ui/main_window.h"

#include "desktop/window_handles.h"
#include "dialogs/cdlg.h"
#include "job/copy_run.h"
#include "job/create_command.h"
#include "job/failure_message.h"
#include "job/job_texts.h"
#include "job/save_command.h"
#include "job/source_list_command.h"
#include "platform/rounding.h"
#include "ui/extension_key_filter.h"
#include "ui/first_show_centring.h"
#include "ui/main_accessibility.h"
#include "ui/plan_list_box.h"
#include "ui/program_icon.h"
#include "ui/progress_window_view.h"
#include "ui/read_only_box_accessible.h"
#include "ui/screen_twips.h"
#include "ui/single_line_box.h"
#include "ui/window_font.h"
#include "ui/window_list_metrics.h"

#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kCaption = QStringLiteral("Tallowick");
const QString kSourcePrompt = QStringLiteral("Выберите каталог с исходными файлами");
const QString kDestinationPrompt = QStringLiteral("Выберите каталог с конечными файлами");

// Client area in twips.
constexpr int kClientWidth = 7095;
constexpr int kClientHeight = 5295;

QWidget* named(QWidget* control, const char* name)
{
    control->setObjectName(QLatin1String(name));
    return control;
}

// Ties the flag to a scope, so an early return or an exception clears it too. The destructor
// writes false and not the earlier value, so a nested one would clear the flag too soon; callers
// test the flag first.
class BusyFlag {
public:
    explicit BusyFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyFlag() { m_flag = false; }

private:
    bool& m_flag;
};

}  // namespace

Main::Main(const Services& services, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                  Qt::WindowCloseButtonHint),
      m_services(services),
      m_browserWatch(services.dialogs.files)
{
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(kCaption);
    // The program's icon, read once: the application's where it has one.
    setWindowIcon(QApplication::windowIcon().isNull() ? programIcon() : QApplication::windowIcon());
    setFont(windowFont());
    keepReadOnlyBoxesReadOnly();  // before FolIs is first asked for
    buildControls();
    // One line of what the user puts in; a folder the browser gives stays exact.
    new SingleLineBox(FolCon, SingleLineBox::Watched::UserEdits);
    FolIs->setFocus();
    new FirstShowCentring(*this);  // placed in the centre of the screen when first shown
}

Main::~Main() = default;

// Takes twips relative to the control's parent, so controls in Frame1 count from the frame's
// corner. At 15 twips per pixel, 120, 150, 6255, 405 becomes 8, 10, 417, 27.
void Main::place(QWidget* control, int left, int top, int width, int height)
{
    const double tx = ScreenTwips::twipsPerPixelX(*this);
    const double ty = ScreenTwips::twipsPerPixelY(*this);
    control->setGeometry(twipsToPixels(left, tx), twipsToPixels(top, ty), twipsToPixels(width, tx),
                         twipsToPixels(height, ty));
}

void Main::buildControls()
{
    const double tx = ScreenTwips::twipsPerPixelX(*this);
    const double ty = ScreenTwips::twipsPerPixelY(*this);
    resize(twipsToPixels(kClientWidth, tx), twipsToPixels(kClientHeight, ty));

    buildFolderRows();
    buildFrame();
    setUpKeyboard();
    describeMainControls(*this);
    connectControls();
}

// The source box (read-only, drawn in the button colour) and the destination box, each with
// its picker button.
void Main::buildFolderRows()
{
    // Each box is given its text once it has the window's font: a box made with its text lays
    // it out in the application's font first, which costs a font lookup of its own.
    // Read-only before its text: the text's change is what first makes its assistive view.
    FolIs = new QLineEdit(this);
    named(FolIs, "FolIs");
    FolIs->setReadOnly(true);
    FolIs->setText(JobText::SourcePlaceholder);
    FolIs->setToolTip(JobText::SourcePlaceholder);
    {
        QPalette pal = FolIs->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            pal.setColor(group, QPalette::Base, pal.color(group, QPalette::Button));
        FolIs->setPalette(pal);
    }
    place(FolIs, 120, 150, 6255, 405);

    Command1 = new QPushButton(QStringLiteral("..."), this);
    named(Command1, "Command1");
    place(Command1, 6600, 165, 375, 375);

    FolCon = new QLineEdit(this);
    named(FolCon, "FolCon");
    FolCon->setText(JobText::DestinationPlaceholder);
    FolCon->setToolTip(JobText::DestinationPlaceholder);
    place(FolCon, 120, 720, 6255, 405);

    Command2 = new QPushButton(QStringLiteral("..."), this);
    named(Command2, "Command2");
    place(Command2, 6600, 735, 375, 375);
}

// The frame with the command buttons, then the plan's lists and the extension box in it.
void Main::buildFrame()
{
    Frame1 = new QGroupBox(this);
    named(Frame1, "Frame1");
    Frame1->setFocusPolicy(Qt::NoFocus);
    place(Frame1, 120, 1320, 6855, 3855);

    Command3 = new QPushButton(QStringLiteral("Сохранить"), Frame1);
    named(Command3, "Command3");
    Command3->setEnabled(false);
    place(Command3, 5400, 840, 1335, 375);

    Command4 = new QPushButton(QStringLiteral("Запустить"), Frame1);
    named(Command4, "Command4");
    Command4->setEnabled(false);
    place(Command4, 5400, 360, 1335, 375);

    Command6 = new QPushButton(QStringLiteral("Создать"), Frame1);
    named(Command6, "Command6");
    place(Command6, 5400, 3360, 1335, 375);

    buildPlanLists();
    buildExtensionBox();
}

// The two lists side by side with the arrow between them.
void Main::buildPlanLists()
{
    Bat1 = new PlanListBox(Frame1);
    named(Bat1, "Bat1");
    place(Bat1, 120, 240, 2295, 3480);

    Bat2 = new PlanListBox(Frame1);
    named(Bat2, "Bat2");
    place(Bat2, 3000, 240, 2295, 3480);

    Label1 = new QLabel(QStringLiteral(">"), Frame1);
    named(Label1, "Label1");
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    place(Label1, 2595, 1800, 255, 255);
}

// The new extension's caption and box between two rules.
void Main::buildExtensionBox()
{
    Label2 = new QLabel(QStringLiteral("Новое расширение"), Frame1);
    named(Label2, "Label2");
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2->setWordWrap(true);
    place(Label2, 5400, 1560, 1335, 615);

    Text1 = new QLineEdit(Frame1);
    named(Text1, "Text1");
    Text1->setText(QStringLiteral("jpg"));
    Text1->setAlignment(Qt::AlignHCenter);
    new ExtensionKeyFilter(Text1);
    new SingleLineBox(Text1);
    place(Text1, 5520, 2280, 1095, 405);

    Line1 = addLine("Line1", 5520, 6600, 1320);
    Line2 = addLine("Line2", 5520, 6600, 3240);
}

// A horizontal rule one pixel high in the frame, from left to right at top (twips).
QFrame* Main::addLine(const char* name, int left, int right, int top)
{
    const double tx = ScreenTwips::twipsPerPixelX(*this);
    const double ty = ScreenTwips::twipsPerPixelY(*this);
    auto* rule = new QFrame(Frame1);
    named(rule, name);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setLineWidth(1);
    rule->setGeometry(twipsToPixels(left, tx), twipsToPixels(top, ty),
                      twipsToPixels(right - left, tx), 1);
    return rule;
}

void Main::setUpKeyboard()
{
    // Tab order of the controls that take focus.
    QWidget* order[] = {FolIs,    Command1, FolCon, Command2, Command3,
                        Command4, Command6, Bat1,   Bat2,     Text1};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    for (QWidget* control : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
                             static_cast<QWidget*>(Line1), static_cast<QWidget*>(Line2)})
        control->setFocusPolicy(Qt::NoFocus);
    // Return and keypad Enter press the focused button.
    for (QPushButton* button : {Command1, Command2, Command3, Command4, Command6})
        button->setAutoDefault(true);
}

void Main::connectControls()
{
    connect(Command1, &QPushButton::clicked, this, &Main::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Main::Command2_Click);
    connect(FolCon, &QLineEdit::textChanged, this, &Main::FolCon_Change);
    connect(Bat1, &PlanListBox::scrolled, this, &Main::Bat1_Scroll);
    connect(Bat2, &PlanListBox::scrolled, this, &Main::Bat2_Scroll);
    connect(Command6, &QPushButton::clicked, this, &Main::Command6_Click);
    connect(Command3, &QPushButton::clicked, this, &Main::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Main::Command4_Click);
}

// Made on first use and then kept, so InitDir lasts from one click to the next. It gets
// m_browserWatch in place of the plain file dialogs; otherwise pickFolder could not tell a
// repeated choice from a cancel.
Cdlg& Main::cdlg()
{
    if (!m_cdlg) {
        const DialogSystem system {m_browserWatch, m_services.dialogs.shell,
                                   m_services.dialogs.printFont};
        m_cdlg = std::make_unique<Cdlg>(system);
    }
    return *m_cdlg;
}

// Called when a folder changes: a plan made for the earlier folders must not be saved or run until
// it is created again.
void Main::enableCreateOnly()
{
    Command6->setEnabled(true);
    Command3->setEnabled(false);
    Command4->setEnabled(false);
}

// Callers may use folder only when the result is true, since a cancelled browse writes to it as
// well. An exception is shown as a message and counts as no choice.
bool Main::pickFolder(const QString& prompt, QString& folder)
{
    try {
        Cdlg& dialogs = cdlg();
        dialogs.sethOwner(WindowHandles::handleFor(this));
        dialogs.setDialogPrompt(prompt);
        const QString before = dialogs.InitDir();
        // Reset before the browse, so an earlier choice cannot count if ShowFolder ends without
        // browsing.
        m_browserWatch.reset();
        dialogs.ShowFolder();
        folder = dialogs.InitDir();
        // A cancelled browser leaves InitDir as it was; the same folder chosen again
        // is a choice all the same.
        return folder != before || m_browserWatch.folderChosen();
    } catch (const std::exception& e) {
        showFailure(m_services.messages, {}, failureReason(e));
    }
    return false;
}

void Main::Command1_Click()
{
    if (m_busy)
        return;
    QString folder;
    if (!pickFolder(kSourcePrompt, folder))
        return;

    SourceListCommand listing(*Bat1, m_services.fileSystem, m_services.messages,
                              m_services.pointer);
    // The box and the buttons change only if run() calls back; choosing a folder does not alter
    // them by itself.
    listing.run(folder, WindowListMetrics(*this), [&] {
        FolIs->setText(folder);
        enableCreateOnly();
    });
}

void Main::Command2_Click()
{
    if (m_busy)
        return;
    QString folder;
    if (!pickFolder(kDestinationPrompt, folder))
        return;
    FolCon->setText(folder);
    // setText reaches FolCon_Change only when the text differs, so this call covers picking the
    // folder that is already shown.
    enableCreateOnly();
}

void Main::FolCon_Change()
{
    enableCreateOnly();
}

void Main::Bat1_Scroll()
{
    pairTopRow(*Bat1, *Bat2);
}

void Main::Bat2_Scroll()
{
    pairTopRow(*Bat2, *Bat1);
}

void Main::pairTopRow(PlanListBox& scrolled, PlanListBox& other)
{
    // The other list's scroll comes back here; it is not passed on again.
    if (m_pairing)
        return;
    // One flag serves both directions. It covers a scroll signalled while setTopRow is running;
    // one that arrived later would start a pairing of its own.
    m_pairing = true;
    other.setTopRow(scrolled.topRow());
    m_pairing = false;
}

// The texts are passed as functions, so a command reads what the boxes hold when it asks, not when
// it was made. They capture this, so the result must not outlive the window.
PlanWindow Main::planWindow()
{
    return {*Bat1, *Bat2, [this] { return FolIs->text(); }, [this] { return FolCon->text(); },
            [this] { return Text1->text(); }};
}

void Main::Command6_Click()
{
    if (m_busy)
        return;
    // If events are handled while the command works, another button click finds the flag set and
    // returns.
    BusyFlag busy(m_busy);
    const WindowListMetrics metrics(*this);
    const PlanWindow window = planWindow();
    CreateCommand create(window, m_services.fileSystem, m_services.messages,
                         {m_services.random, m_services.events, m_services.pointer, metrics});
    const CreateCommand::Outcome outcome = create.run();
    // Without a plan the buttons and tooltips stay as they were.
    if (!outcome.planBuilt)
        return;
    Command3->setEnabled(true);
    Command4->setEnabled(true);
    Command6->setEnabled(false);
    Bat1->setToolTip(outcome.bat1ToolTip);
    Bat2->setToolTip(outcome.bat2ToolTip);
}

void Main::Command3_Click()
{
    if (m_busy)
        return;
    // This is the same Cdlg that pickFolder uses, so settings left on it by one are still there
    // for the other.
    SaveCommand(cdlg(), *Bat1, *Bat2, m_services.fileSystem, m_services.messages).run();
}

void Main::Command4_Click()
{
    if (m_busy)
        return;
    BusyFlag busy(m_busy);
    const PlanWindow window = planWindow();
    // Declared after the busy flag and so destroyed before it: the flag still holds while the
    // progress view goes away.
    ProgressWindowView progress(*this);
    // Hiding the main window is left to the run, which gets it as a callback and so picks the
    // moment.
    CopyRun(window, m_services.fileSystem, m_services.messages, &m_services.events)
        .run(progress, [this] { hide(); });
}
