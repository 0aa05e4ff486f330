/*
 * Runs one command of a command-line tool on a key and turns its outcome into an exit status. The
 * first argument picks the handler; the handlers here parse their options, check the count of
 * positionals, read the key, leave the work to other modules and word the results. Commands that
 * write a table test the output before they read anything and build the whole table before
 * delivering it. Usage errors and unusable input leave a handler as KeyError and are caught in
 * run, which prints them.
 */
#include "key/key_program.h"

#include "key/audit.h"
#include "key/input_file.h"
#include "key/key_check.h"
#include "key/key_error.h"
#include "key/key_file.h"
#include "key/key_list.h"
#include "key/key_output.h"
#include "key/key_texts.h"
#include "key/output_file.h"
#include "key/sheet_file.h"
#include "key/unblind.h"
#include "platform/file_writer.h"
#include "platform/paths.h"

#include <QLocale>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using KeyProgram::Streams;

// The command line after parse. An optional without a value means the option was not given, which
// differs from one given an empty value, as in --column=.
struct Arguments {
    QList<QByteArray> positional;
    std::optional<QByteArray> column;
    std::optional<QByteArray> sheet;
    std::optional<QByteArray> output;
    // Accepted without --output too, and then has no effect: checkOutput and deliver use it only
    // when an output is named.
    bool force = false;
    QList<QByteArray> flags;  // the command's own options without a value that were given
};

KeyError usage(const QString& what)
{
    return KeyError(what + u'\n' + KeyTexts::tr("Try \"tallowick-key --help\"."));
}

// The arguments after the command; --column and --output only where the command takes them,
// and the options without a value in `flags`.
// One branch per option, each saying which commands take it.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
Arguments parse(const QList<QByteArray>& args, bool takesColumn, bool takesOutput,
                const QList<QByteArray>& flags = {})
{
    Arguments out;
    // Turns false at the first --; from there each argument is positional, even one that starts
    // with --, so a key named --old can be given.
    bool options = true;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QByteArray& a = args[i];
        // A single dash does not start an option, so both - (standard input for unblind) and -x
        // are positional.
        if (!options || !a.startsWith("--") || a.size() == 2) {
            if (options && a == "--")
                options = false;
            else
                out.positional.append(a);
            continue;
        }
        const qsizetype equals = a.indexOf('=');
        const QByteArray name = equals < 0 ? a : a.left(equals);
        std::optional<QByteArray>* target = nullptr;
        // The test on equals lets --quiet=yes fall through to the unknown-option error instead of
        // counting as --quiet.
        if (flags.contains(name) && equals < 0) {
            out.flags.append(name);
            continue;
        }
        // Each option is matched together with the command's permission to take it, so check
        // --output x ends in the unknown-option error below. A repeated option overwrites its
        // earlier value.
        if (name == "--column" && takesColumn)
            target = &out.column;
        else if (name == "--sheet" && takesColumn)
            target = &out.sheet;
        else if (name == "--output" && takesOutput)
            target = &out.output;
        else if (name == "--force" && takesOutput && equals < 0) {
            out.force = true;
            continue;
        } else {
            throw usage(KeyTexts::tr("Unknown option \"%1\".").arg(KeyOutput::shown(a)));
        }
        // The value is what follows the first =, or else the whole next argument, which ++i
        // consumes without looking at it: --column --sheet takes --sheet as the column's name.
        // Only the last argument can lack a value.
        if (equals >= 0) {
            *target = a.mid(equals + 1);
        } else if (i + 1 < args.size()) {
            *target = args[++i];
        } else {
            throw usage(KeyTexts::tr("The option \"%1\" needs a value.").arg(KeyOutput::shown(a)));
        }
    }
    return out;
}

// Demands exactly count positionals. It must run before a handler touches positional[0] or
// positional[1], since indexing past the end of a QList is invalid.
void expect(const Arguments& a, qsizetype count, const QString& synopsis)
{
    if (a.positional.size() != count)
        throw usage(KeyTexts::tr("Usage: %1").arg(synopsis));
}

void say(const Streams& s, const QString& line)
{
    s.err(KeyOutput::local(line + u'\n'));
}

// A path or name for one line of a report.
QString shownLine(const QByteArray& bytes)
{
    return KeyOutput::oneLine(KeyOutput::shown(bytes));
}

// Refuses an --output that cannot be written, or that is the key itself, before any work.
void checkOutput(const Arguments& a)
{
    if (!a.output)
        return;
    const QByteArray& output = *a.output;
    struct stat out {};
    struct stat key {};
    // Compares device and inode, because stat follows symbolic links and hard links share an
    // inode: the key is recognised under another path too, and --force does not lift the refusal.
    // When either stat fails, as for an output that does not exist yet, there is nothing to
    // compare and checkWritable decides.
    if (::stat(output.constData(), &out) == 0 && ::stat(a.positional[0].constData(), &key) == 0 &&
        out.st_dev == key.st_dev && out.st_ino == key.st_ino)
        throw KeyError(KeyTexts::tr("The output \"%1\" is the key itself; it is never replaced.")
                           .arg(KeyOutput::shown(output)));
    OutputFile::checkWritable(output, a.force);
}

// The table to standard output, or to --output: a workbook of its values where the name ends
// in ".xlsx".
void deliver(const Streams& s, const Arguments& a, const QByteArray& bytes)
{
    // The suffix is compared in lower case, so RESULT.XLSX becomes a workbook as well. The bytes
    // arrive as finished table text, which Unblind::cells takes apart again for the sheet.
    if (!a.output)
        s.out(bytes);
    else if (a.output->toLower().endsWith(".xlsx"))
        OutputFile::write(*a.output, SheetFile::xlsx(Unblind::cells(bytes)), a.force);
    else
        OutputFile::write(*a.output, bytes, a.force);
}

int list(const QList<QByteArray>& args, const Streams& s)
{
    const Arguments a = parse(args, false, true);
    expect(a, 1, QStringLiteral("tallowick-key list KEY [--output FILE [--force]]"));
    checkOutput(a);
    const KeyFile key = KeyFile::read(a.positional[0]);
    deliver(s, a, KeyList::csv(key));
    return KeyProgram::ExitOk;
}

QString sizeText(qint64 bytes)
{
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString fileKind(unsigned type)
{
    // Drops the permission bits, so a full st_mode can be passed: 0120777 leaves 0120000, a
    // symbolic link on Linux.
    switch (type & S_IFMT) {
    case S_IFLNK:
        return KeyTexts::tr("a symbolic link");
    case S_IFIFO:
        return KeyTexts::tr("a FIFO");
    case S_IFDIR:
        return KeyTexts::tr("a folder");
    case S_IFSOCK:
        return KeyTexts::tr("a socket");
    case S_IFCHR:
    case S_IFBLK:
        return KeyTexts::tr("a device");
    default:
        return KeyTexts::tr("not a file");
    }
}

// Words one fault as one report line. f.row and f.other are indexes into key.rows(), not line
// numbers or the copy's digits. f.other is read only for HoldsOther, f.fileType only for the two
// kinds that are not regular, and the error text is used only for the unreadable ones.
QString faultText(const KeyFile& key, const CheckFault& f)
{
    const KeyRow& row = key.rows()[f.row];
    QString copy = shownLine(row.copy);  // not const: moved out by the last return
    const QString source = shownLine(row.source);
    const QString error = qt_error_string(f.error);
    // Where several texts are filled in, a single arg call takes them all: chained calls would
    // also replace a %2 that stands in a file name inserted earlier.
    switch (f.kind) {
    case CheckFault::Kind::Missing:
        return KeyTexts::tr("%1: missing").arg(copy);
    case CheckFault::Kind::NotRegular:
        return KeyTexts::tr("%1: not a regular file (%2); not read")
            .arg(copy, fileKind(f.fileType));
    case CheckFault::Kind::Different:
        return KeyTexts::tr("%1: different from its source \"%2\"").arg(copy, source);
    case CheckFault::Kind::HoldsOther:
        return KeyTexts::tr(R"(%1: holds the source of line %2, "%3", not its own "%4")")
            .arg(copy, QString::number(key.rows()[f.other].line),
                 shownLine(key.rows()[f.other].source), source);
    case CheckFault::Kind::SourceGone:
        return KeyTexts::tr("%1: the source \"%2\" is gone").arg(copy, source);
    case CheckFault::Kind::SourceNotRegular:
        return KeyTexts::tr("%1: the source \"%2\" is not a regular file (%3)")
            .arg(copy, source, fileKind(f.fileType));
    case CheckFault::Kind::SourceUnreadable:
        return KeyTexts::tr("%1: the source \"%2\" is unreadable: %3").arg(copy, source, error);
    case CheckFault::Kind::CopyUnreadable:
        return KeyTexts::tr("%1: unreadable: %2").arg(copy, error);
    }
    return copy;
}

int check(const QList<QByteArray>& args, const Streams& s)
{
    const Arguments a = parse(args, false, false, {"--status", "--quiet"});
    expect(a, 1, QStringLiteral("tallowick-key check KEY [--status|--quiet]"));
    // --status: the exit status alone; --quiet: the failures alone.
    const bool status = a.flags.contains("--status");
    const bool quiet = status || a.flags.contains("--quiet");
    const auto report = [&s, status](const QString& line) {
        if (!status)
            s.out(KeyOutput::local(line + u'\n'));
    };
    // A save of the key written in place and cut short: the key may be torn, and its earlier
    // content is kept aside. Said first, since such a key may not even read.
    const std::optional<QByteArray> left = FileWriter::leftBackup(a.positional[0]);
    // --quiet does not silence this notice, only --status does; in both cases the leftover still
    // keeps the exit status from being ExitOk.
    if (left && !status)
        s.err(
            KeyOutput::local(KeyTexts::tr("%1: a save of this key was cut short; its earlier "
                                          "content is kept in \"%2\"")
                                 .arg(KeyOutput::shown(a.positional[0]), KeyOutput::shown(*left)) +
                             u'\n'));
    const KeyFile key = KeyFile::read(a.positional[0]);
    const qsizetype rows = key.rows().size();
    std::function<void(int, qint64)> progress;
    // The function stays empty unless the caller wants progress and neither --status nor --quiet
    // was given; the same test later tells whether there is a progress line to erase.
    if (s.progress && !quiet) {
        progress = [&s, rows](int done, qint64 bytes) {
            // The carriage return goes back to the start of the line and the escape sequence
            // erases the rest after the text, so a shorter text leaves no remains of a longer one.
            s.err(KeyOutput::local(
                u'\r' +
                KeyTexts::tr("%1 of %2 rows, %3 read")
                    .arg(QString::number(done), QString::number(rows), sizeText(bytes)) +
                QStringLiteral("\x1b[K")));
        };
    }
    const CheckReport checked = KeyCheck::run(key, progress);
    if (progress)
        s.err("\r\x1b[K");
    for (const CheckFault& f : checked.faults)
        report(faultText(key, f));
    for (const KeyLeak& leak : checked.leaks) {
        const QString path = shownLine(key.folder() + kPathSeparatorByte + leak.name);
        report((leak.itself ? KeyTexts::tr("%1: the key itself lies among the copies; anyone "
                                           "given the folder can unblind it")
                            : KeyTexts::tr("%1: holds a copy of the key; anyone given the "
                                           "folder can unblind it"))
                   .arg(path));
    }
    // The rows are counted; a key among the copies fails the check on top of them.
    const qsizetype failed = rows - checked.exact;
    // failed comes from the rows, not from the number of faults: 10 rows with 9 exact give 1.
    // Files the key does not name are listed for information and leave the exit status alone.
    if (!quiet) {
        for (const QByteArray& name : checked.unnamed)
            report(KeyTexts::tr("%1: not named by the key (not counted)")
                       .arg(shownLine(key.folder() + kPathSeparatorByte + name)));
        const QString summary = checked.leaks.isEmpty()
            ? KeyTexts::tr("%1 rows: %2 exact, %3 failed")
            : KeyTexts::tr("%1 rows: %2 exact, %3 failed; the key is among the copies");
        report(summary.arg(QString::number(rows), QString::number(checked.exact),
                           QString::number(failed)));
    }
    // Three conditions must hold for success: 10 exact rows of 10 still end in ExitRowsFailed when
    // the key lies among the copies or a cut-short save was found.
    return failed == 0 && checked.leaks.isEmpty() && !left ? KeyProgram::ExitOk
                                                           : KeyProgram::ExitRowsFailed;
}

// The table as text: a workbook's sheet (--sheet, else the first) as CSV, else as it is.
QByteArray tableText(const Arguments& a, const QByteArray& table)
{
    const std::optional<SheetFile::Format> format = SheetFile::formatOf(table);
    // An archive of no known format is stopped here; otherwise the next branch would pass its
    // binary data on as text.
    if (!format && SheetFile::isZip(table))
        throw KeyError(KeyTexts::tr("The table is a ZIP archive but no workbook that can be read "
                                    "(.xlsx, .ods)."));
    if (!format) {
        if (a.sheet)
            throw usage(KeyTexts::tr("--sheet names a sheet of a workbook (.xlsx, .ods); the "
                                     "table is text."));
        return table;
    }
    std::optional<QString> sheet;
    if (a.sheet)
        sheet = KeyOutput::shown(*a.sheet);
    return SheetFile::csv(SheetFile::read(table, *format, sheet));
}

// A doubtful --column, and the copies no row of the table names (each with --missing); the
// exit status stays as the rows make it.
void reportUnscored(const Streams& s, const Arguments& a, const KeyFile& key,
                    const Unblind::Result& result)
{
    if (const std::optional<Unblind::BetterColumn>& better = result.betterColumn) {
        // The index counts from 0 but --column counts from 1: index 2 is reported as column 3, the
        // number the user can type.
        say(s,
            QStringLiteral("tallowick-key: ") +
                KeyTexts::tr("column %1 (\"%2\") names %3 copies of the key, more than the %4 "
                             "the given --column names; is it the column of copy names?")
                    .arg(QString::number(better->column + 1), KeyOutput::oneLine(better->header),
                         QString::number(better->names), QString::number(better->given)));
    }
    if (result.missing.isEmpty())
        return;
    // missing holds row indexes of the key. --missing adds the names; the count follows with or
    // without it.
    if (a.flags.contains("--missing")) {
        for (const int row : result.missing)
            say(s, KeyTexts::tr("%1: not in the table").arg(shownLine(key.rows()[row].copy)));
    }
    say(s,
        KeyTexts::tr("Copies of the key not in the table: %1 of %2.")
            .arg(QString::number(result.missing.size()), QString::number(key.rows().size())));
}

int unblind(const QList<QByteArray>& args, const Streams& s)
{
    const Arguments a = parse(args, true, true, {"--missing"});
    expect(a, 2,
           QStringLiteral("tallowick-key unblind KEY TABLE [--column NAME|NUMBER] [--sheet NAME] "
                          "[--missing] [--output FILE [--force]]"));
    // Comes before the reads, so that standard input is not consumed for an output that is then
    // refused.
    checkOutput(a);
    const KeyFile key = KeyFile::read(a.positional[0]);
    // "-": the table on standard input.
    const bool piped = a.positional[1] == "-";
    const QByteArray table =
        piped ? InputFile::readStandardInput() : InputFile::read(a.positional[1]);
    std::optional<QString> column;
    if (a.column)
        column = KeyOutput::shown(*a.column);
    // tableText runs first, as an argument, so an unreadable workbook or a misplaced --sheet ends
    // the command before anything is written.
    const Unblind::Result result = Unblind::run(key, tableText(a, table), column);
    // Unmatched rows do not hold the table back. It is delivered before the messages, so if
    // writing it throws, none of those below appear.
    deliver(s, a, result.table);
    const QString tableName = piped ? KeyTexts::tr("(standard input)") : shownLine(a.positional[1]);
    for (const Unblind::Unmatched& u : result.unmatched) {
        say(s,
            u.value.isEmpty()
                ? KeyTexts::tr("%1:%2: no name of a copy").arg(tableName, QString::number(u.line))
                : KeyTexts::tr("%1:%2: \"%3\" names no copy of the key")
                      .arg(tableName, QString::number(u.line), KeyOutput::oneLine(u.value)));
    }
    reportUnscored(s, a, key, result);
    // Only unmatched rows fail the command; missing copies and the hint about a better column do
    // not.
    return result.unmatched.isEmpty() ? KeyProgram::ExitOk : KeyProgram::ExitRowsFailed;
}

}  // namespace

namespace KeyProgram {

QString helpText()
{
    // The usage lines repeat the synopses that check, unblind and list give to expect, so a new
    // option has to be added in both places as well as to the parsing.
    return KeyTexts::tr(
        "Usage:\n"
        "  tallowick-key check KEY [--status|--quiet]\n"
        "  tallowick-key audit KEY [--quiet]\n"
        "  tallowick-key unblind KEY TABLE [--column NAME|NUMBER] [--sheet NAME] [--missing]\n"
        "                        [--output FILE [--force]]\n"
        "  tallowick-key list KEY [--output FILE [--force]]\n"
        "\n"
        "KEY is a file saved by Tallowick: one line per copy, \"source -> copy\".\n"
        "\n"
        "  check    checks that every copy exists and holds exactly the bytes of its source;\n"
        "           prints one line for every copy that does not, then a summary. It fails\n"
        "           too when the key, or a file of its bytes, lies in the copies' folder.\n"
        "  audit    reads every copy and its metadata and prints one line for every signal\n"
        "           that could give the blind away (an order or groups of the sources, a\n"
        "           source's name in a field), then a summary; --quiet: the findings only.\n"
        "  unblind  writes the results TABLE (CSV or TSV, or a workbook: .xlsx, .ods) with\n"
        "           a new column \"source\" after the column of copy names (--column, else\n"
        "           the column that matches best). A TABLE of \"-\" is read from standard\n"
        "           input. A header that already holds \"source\" gets \"source_2\". The\n"
        "           copies no row names are counted on standard error. A workbook's sheet\n"
        "           comes out as CSV of its values: formulas (their last results stay) and\n"
        "           formatting are not carried over.\n"
        "  list     writes the key as a CSV table: number, copy, source.\n"
        "\n"
        "  --status              check: print nothing; the exit status alone tells\n"
        "  --quiet               check: print the failed rows alone, no summary; audit:\n"
        "                        the findings alone\n"
        "  --column NAME|NUMBER  the column of copy names: its header or its number (from 1)\n"
        "  --sheet NAME          unblind: the workbook's sheet to read (else the first)\n"
        "  --missing             unblind: list the copies no row of the table names\n"
        "  --output FILE         write to FILE instead of standard output; a FILE ending\n"
        "                        in .xlsx gets a workbook of the values\n"
        "  --force               replace FILE when it exists\n"
        "  --help                show this help\n"
        "\n"
        "Exit status: 0 all good, 1 some rows failed or did not match or the key is among\n"
        "the copies or the audit found something, 2 unusable input.\n");
}

// Turns KeyError and bad_alloc into ExitBadInput; other exceptions pass to the caller. Handlers
// get the whole list, command name included, which is why parse starts at index 1.
int run(const QList<QByteArray>& args, const Streams& streams)
{
    try {
        // Thrown inside the try, so an empty command line is reported like other usage errors; it
        // also guards args.front() below.
        if (args.isEmpty())
            throw usage(KeyTexts::tr("No command given."));
        const QByteArray& command = args.front();
        if (command == "--version") {
            streams.out("tallowick-key " TALLOWICK_VERSION "\n");
            return ExitOk;
        }
        // Tested before the dispatch and over all arguments, so it wins even after -- or as an
        // option's value: check -- --help prints the help and reads no key.
        if (command == "help" || args.contains("--help") || args.contains("-h")) {
            streams.out(KeyOutput::local(helpText()));
            return ExitOk;
        }
        if (command == "check")
            return check(args, streams);
        if (command == "audit")
            return KeyAudit::command(args, streams);
        if (command == "unblind")
            return unblind(args, streams);
        if (command == "list")
            return list(args, streams);
        throw usage(KeyTexts::tr("Unknown command \"%1\".").arg(KeyOutput::shown(command)));
    } catch (const KeyError& e) {
        say(streams, QStringLiteral("tallowick-key: ") + e.message());
        return ExitBadInput;
    } catch (const std::bad_alloc&) {
        say(streams, QStringLiteral("tallowick-key: ") + KeyTexts::tr("Out of memory."));
        return ExitBadInput;
    }
}

}  // namespace KeyProgram
