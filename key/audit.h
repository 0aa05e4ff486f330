#pragma once

#include "key/key_check.h"
#include "key/key_program.h"

#include <QByteArray>
#include <QList>
#include <QString>

class KeyFile;

// A signal a scorer could read from the copies that gives back some of what the blind hides.
struct AuditFinding {
    enum class Kind {
        Order,  // sorting the copies by the signal gives an order of the sources back
        Groups,  // the signal's few values split the copies as the sources' groups are split
        HoldsName,  // a text field of one copy holds its source's name
        HoldsFolder,  // a text field of one copy holds its source's folder's name
    };
    // What the signal's order or groups line up with.
    enum class Reference { KeyOrder, SourceNames, SourceTimes, SourceFolders, NamePrefixes };
    Kind kind = Kind::Order;
    QString signal;  // the field's name, or one of the file system's signals
    Reference reference = Reference::KeyOrder;
    double strength = 0;  // Spearman's rho (Order) or Cramér's V (Groups)
    int copies = 0;  // over how many copies (Order, Groups)
    int values = 0;  // how many values the signal takes (Groups)
    int row = -1;  // the copy's row (HoldsName, HoldsFolder)
};

struct AuditReport {
    int copies = 0;
    QList<AuditFinding> findings;
    QList<CheckFault> unreadable;  // copies not read (missing, not regular, unreadable)
    QList<int> metadataUnreadable;  // rows whose metadata the library could not read
};

// Reads every copy of a key, and its metadata, read-only as the check does, and finds what a
// scorer could use to undo the blind.
namespace KeyAudit {

[[nodiscard]] AuditReport run(const KeyFile& key, int threads = 0);

// The command line `tallowick-key audit KEY [--quiet]` (args from the command on).
[[nodiscard]] int command(const QList<QByteArray>& args, const KeyProgram::Streams& streams);

}  // namespace KeyAudit
