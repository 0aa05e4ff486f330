#include "dialogs/cdlg.h"

#include "platform/sys_error.h"

void Cdlg::ShowShutDown()
{
    throw SysError(ErrorNumber::InvalidArgument, QStringLiteral("not built yet"));
}

void Cdlg::ShowRestart()
{
    throw SysError(ErrorNumber::InvalidArgument, QStringLiteral("not built yet"));
}

void Cdlg::ShowRun(qint32)
{
    throw SysError(ErrorNumber::InvalidArgument, QStringLiteral("not built yet"));
}

qint32 Cdlg::ShowFormat(qint32, qint32, qint32)
{
    throw SysError(ErrorNumber::InvalidArgument, QStringLiteral("not built yet"));
}

void Cdlg::ShowIcon(bool)
{
    throw SysError(ErrorNumber::InvalidArgument, QStringLiteral("not built yet"));
}

void Cdlg::ShowObjectProp(const QString&, const QString&)
{
    throw SysError(ErrorNumber::InvalidArgument, QStringLiteral("not built yet"));
}

void Cdlg::ShowAbout()
{
    throw SysError(ErrorNumber::InvalidArgument, QStringLiteral("not built yet"));
}

void Cdlg::ShowHelp()
{
    throw SysError(ErrorNumber::InvalidArgument, QStringLiteral("not built yet"));
}

void Cdlg::ShowColor()
{
    throw SysError(ErrorNumber::InvalidArgument, QStringLiteral("not built yet"));
}
