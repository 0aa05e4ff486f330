#include "dialogs/cdlg.h"

#include "platform/sys_error.h"

void Cdlg::ShowFont()
{
    throw SysError(ErrorNumber::InvalidArgument, QStringLiteral("not built yet"));
}

void Cdlg::ShowPrinter()
{
    throw SysError(ErrorNumber::InvalidArgument, QStringLiteral("not built yet"));
}
