/*
 * Writes an output file and turns what stops it into a KeyError that names the path and the
 * reason. checkWritable() looks at the name without touching it, and can be called alone before
 * long work; write() repeats that look, then hands the bytes to FileWriter. A refusal thrown by
 * the writer is translated by refused(), which falls back on the system's error text where no
 * special message fits.
 */
#include "key/output_file.h"

#include "key/key_error.h"
#include "key/key_output.h"
#include "key/key_texts.h"

#include "platform/file_writer.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

QString reason(int error)
{
    return qt_error_string(error);
}

KeyError failure(const QByteArray& path, int error)
{
    return KeyError(
        KeyTexts::tr("Cannot write \"%1\": %2.").arg(KeyOutput::shown(path), reason(error)));
}

// The cases that break out of the switch share the plain message at the end, built from the
// refusal's error number.
KeyError refused(const QByteArray& path, const FileWriter::Refusal& refusal)
{
    using Why = FileWriter::Refusal::Why;
    const QString shown = KeyOutput::shown(path);
    switch (refusal.why) {
    case Why::Failed:
        break;
    case Why::NotRegular:
        return KeyError(KeyTexts::tr("Cannot write \"%1\": it is not a regular file.").arg(shown));
    case Why::OthersLink:
        return KeyError(KeyTexts::tr("Cannot write \"%1\": it is another user's link in a shared "
                                     "folder; nothing was written.")
                            .arg(shown));
    case Why::OthersFile:
        return KeyError(KeyTexts::tr("Cannot write \"%1\": it is another user's file in a shared "
                                     "folder, who could change it afterwards; nothing was "
                                     "written.")
                            .arg(shown));
    case Why::AmongCopies:
        break;
    case Why::BackupLeft:
        return KeyError(KeyTexts::tr("Cannot write \"%1\": an earlier write of it was cut short "
                                     "and its old content is kept in \"%2\"; move that copy "
                                     "away and try again.")
                            .arg(shown, KeyOutput::shown(refusal.path)));
    case Why::Unreadable:
        return KeyError(KeyTexts::tr("Cannot write \"%1\": it must be written in place, and its "
                                     "old content cannot be read to keep a copy first.")
                            .arg(shown));
    case Why::NotRestored:
        return KeyError(KeyTexts::tr("Cannot write \"%1\": %2; its old content could not be put "
                                     "back and is kept in \"%3\".")
                            .arg(shown, reason(refusal.error), KeyOutput::shown(refusal.path)));
    case Why::Exists:
        return KeyError(
            KeyTexts::tr("\"%1\" already exists; add --force to replace it.").arg(shown));
    }
    return failure(path, refusal.error);
}

}  // namespace

namespace OutputFile {

void checkWritable(const QByteArray& path, bool replace)
{
    // lstat looks at the link itself, so a link whose target is gone still counts as an existing
    // name.
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        // A missing name is the one error that means the path is free. Others, such as a folder
        // that may not be searched, are reported.
        if (errno == ENOENT)
            return;
        throw failure(path, errno);
    }
    // A link passes here whatever it points to; with `replace` set, judging it is left to the
    // writer.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        throw KeyError(KeyTexts::tr("Cannot write \"%1\": it is not a regular file.")
                           .arg(KeyOutput::shown(path)));
    if (!replace)
        throw KeyError(KeyTexts::tr("\"%1\" already exists; add --force to replace it.")
                           .arg(KeyOutput::shown(path)));
}

void write(const QByteArray& path, const QByteArray& bytes, bool replace)
{
    checkWritable(path, replace);
    FileWriter::Options options;
    // A file can appear between the check above and the write, so the writer is told as well to
    // take new names only. Its Exists refusal gives the same message as checkWritable().
    options.newOnly = !replace;
    try {
        // Nothing is kept from being written but what the writer itself refuses.
        static_cast<void>(FileWriter::write(path, bytes, options));
    } catch (const FileWriter::Refusal& refusal) {
        throw refused(path, refusal);
    }
}

}  // namespace OutputFile
