/*
 * Builds a new QIcon from two embedded resources at each call.
 */
#include "ui/program_icon.h"

QIcon programIcon()
{
    QIcon icon(QStringLiteral(":/icons/tallowick.svg"));
    icon.addFile(QStringLiteral(":/icons/tallowick-32.png"), QSize(32, 32));
    return icon;
}
