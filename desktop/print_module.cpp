#include "desktop/print_module.h"

#include "desktop/print_module_abi.h"
#include "desktop/window_handles.h"
#include "platform/sys_error.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>

#include <cstring>

#include <dlfcn.h>
#include <sys/stat.h>

#if !defined(TALLOWICK_PRINT_MODULE_BUILD) || !defined(TALLOWICK_PRINT_MODULE_NAME) ||             \
    !defined(TALLOWICK_PRINT_MODULE_FROM_BINDIR)
#error "the print module's build id, file name and installed place come from desktop/CMakeLists.txt"
#endif

namespace {

Q_LOGGING_CATEGORY(lcPrint, "tallowick.print", QtWarningMsg)

const PrintModuleHost kHost {kPrintModuleAbi, TALLOWICK_PRINT_MODULE_BUILD, &WindowHandles::resolve,
                             &WindowHandles::handleFor};

bool exists(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

// Opens the module at `path` and takes its table; nullptr with *why otherwise.
const PrintModuleTable* open(const QString& path, QString* why)
{
    // Its symbols stay its own: nothing of it joins the global scope later loads look in.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *why = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    const auto entry = reinterpret_cast<PrintModuleEntry>(::dlsym(handle, kPrintModuleEntry));
    const PrintModuleTable* table = entry ? entry(&kHost) : nullptr;
    if (!entry)
        *why = QString::fromLocal8Bit(::dlerror());
    else if (!table || table->abi != kPrintModuleAbi || !table->build ||
             std::strcmp(table->build, TALLOWICK_PRINT_MODULE_BUILD) != 0 || !table->create ||
             !table->destroy || !table->printerFacts)
        *why = QStringLiteral("a module of another build (this program is build %1)")
                   .arg(QLatin1String(TALLOWICK_PRINT_MODULE_BUILD));
    else
        return table;
    ::dlclose(handle);
    return nullptr;
}

}  // namespace

QStringList PrintModule::defaultPlaces()
{
    const QString folder = QCoreApplication::applicationDirPath();
    const QString name = QStringLiteral(TALLOWICK_PRINT_MODULE_NAME);
    return {folder + u'/' + QStringLiteral(TALLOWICK_PRINT_MODULE_FROM_BINDIR) + u'/' + name,
            folder + u'/' + name};
}

const PrintModuleTable* PrintModule::table()
{
    if (!m_tried) {
        m_tried = true;
        m_table = load();
    }
    return m_table;
}

// The first place that holds a file is the module: one that does not load is not passed over.
const PrintModuleTable* PrintModule::load()
{
    const QStringList places = m_places ? *m_places : defaultPlaces();
    for (const QString& path : places) {
        if (!exists(path))
            continue;
        QString why;
        if (const PrintModuleTable* found = open(path, &why))
            return found;
        qCWarning(lcPrint).noquote()
            << QStringLiteral("%1: the print module does not load: %2; no printer or font "
                              "dialog in this run")
                   .arg(path, why);
        return nullptr;
    }
    qCWarning(lcPrint).noquote()
        << QStringLiteral("%1: no print module there; no printer or font dialog in this run")
               .arg(places.join(QStringLiteral(", ")));
    return nullptr;
}

std::optional<PrinterFacts> PrintModule::printerFacts(const QString& name)
{
    const PrintModuleTable* module = table();
    PrinterFacts facts;
    if (!module || !module->printerFacts(name, &facts))
        return std::nullopt;
    return facts;
}

ModulePrintFontSystem::ModulePrintFontSystem(PrintModule& module, MessageBoxes& boxes)
    : m_module(module), m_boxes(boxes)
{}

ModulePrintFontSystem::~ModulePrintFontSystem()
{
    if (m_system)
        m_module.table()->destroy(m_system);
}

PrintFontSystem* ModulePrintFontSystem::target()
{
    if (!m_system) {
        if (const PrintModuleTable* module = m_module.table())
            m_system = module->create();
    }
    return m_system;
}

PrintFontSystem& ModulePrintFontSystem::printers()
{
    PrintFontSystem* system = target();
    if (!system)
        throw SysError(ErrorNumber::PrinterInfo);
    return *system;
}

qint32 ModulePrintFontSystem::getDC(qint32 hWnd)
{
    PrintFontSystem* system = target();
    return system ? system->getDC(hWnd) : 0;
}

bool ModulePrintFontSystem::releaseDC(qint32 hWnd, qint32 hDC)
{
    PrintFontSystem* system = target();
    return system != nullptr && system->releaseDC(hWnd, hDC);
}

bool ModulePrintFontSystem::deleteDC(qint32 hDC)
{
    PrintFontSystem* system = target();
    return system != nullptr && system->deleteDC(hDC);
}

qint32 ModulePrintFontSystem::createFontIndirect(const LogFontRecord& font)
{
    PrintFontSystem* system = target();
    return system ? system->createFontIndirect(font) : 0;
}

qint32 ModulePrintFontSystem::selectObject(qint32 hDC, qint32 hObject)
{
    PrintFontSystem* system = target();
    return system ? system->selectObject(hDC, hObject) : 0;
}

bool ModulePrintFontSystem::deleteObject(qint32 hObject)
{
    PrintFontSystem* system = target();
    return system != nullptr && system->deleteObject(hObject);
}

qint32 ModulePrintFontSystem::getTextFace(qint32 hDC, qint32 nCount, char* faceName)
{
    PrintFontSystem* system = target();
    return system ? system->getTextFace(hDC, nCount, faceName) : 0;
}

qint32 ModulePrintFontSystem::globalAlloc(quint32 uFlags, quint32 dwBytes)
{
    PrintFontSystem* system = target();
    return system ? system->globalAlloc(uFlags, dwBytes) : 0;
}

void* ModulePrintFontSystem::globalLock(qint32 hMem)
{
    PrintFontSystem* system = target();
    return system ? system->globalLock(hMem) : nullptr;
}

bool ModulePrintFontSystem::globalUnlock(qint32 hMem)
{
    PrintFontSystem* system = target();
    return system != nullptr && system->globalUnlock(hMem);
}

// Without the module no block was ever made: each handle is no block, given back unreleased.
qint32 ModulePrintFontSystem::globalFree(qint32 hMem)
{
    PrintFontSystem* system = target();
    return system ? system->globalFree(hMem) : hMem;
}

quint32 ModulePrintFontSystem::globalSize(qint32 hMem)
{
    PrintFontSystem* system = target();
    return system ? system->globalSize(hMem) : 0;
}

qint32 ModulePrintFontSystem::chooseFont(ChooseFontRecord& record)
{
    PrintFontSystem* system = target();
    return system ? system->chooseFont(record) : 0;
}

qint32 ModulePrintFontSystem::printDlg(PrintDlgRecord& record)
{
    PrintFontSystem* system = target();
    return system ? system->printDlg(record) : 0;
}

QString ModulePrintFontSystem::printerDeviceName()
{
    return printers().printerDeviceName();
}

QString ModulePrintFontSystem::printerDriverName()
{
    return printers().printerDriverName();
}

QString ModulePrintFontSystem::printerPort()
{
    return printers().printerPort();
}

qint16 ModulePrintFontSystem::printerOrientation()
{
    return printers().printerOrientation();
}

qint16 ModulePrintFontSystem::printerDuplex()
{
    return printers().printerDuplex();
}

void ModulePrintFontSystem::setPrinterCopies(qint16 copies)
{
    printers().setPrinterCopies(copies);
}

void ModulePrintFontSystem::setPrinterDuplex(qint16 duplex)
{
    printers().setPrinterDuplex(duplex);
}

void ModulePrintFontSystem::setPrinterOrientation(qint16 orientation)
{
    printers().setPrinterOrientation(orientation);
}

QStringList ModulePrintFontSystem::installedPrinters()
{
    PrintFontSystem* system = target();
    return system ? system->installedPrinters() : QStringList();
}

void ModulePrintFontSystem::setCurrentPrinter(int index)
{
    printers().setCurrentPrinter(index);
}

// The module's system tells its own failures; without it, the program's boxes do.
MessageBoxes& ModulePrintFontSystem::messageBoxes()
{
    PrintFontSystem* system = target();
    return system ? system->messageBoxes() : m_boxes;
}
