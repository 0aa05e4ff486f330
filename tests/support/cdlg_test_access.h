#pragma once

#include "dialogs/cdlg.h"

// What tests may see of a Cdlg beyond its properties.
class CdlgTestAccess {
public:
    static qint32 lastResult(const Cdlg& dialogs) { return dialogs.LastResult; }
    static void setLastResult(Cdlg& dialogs, qint32 value) { dialogs.LastResult = value; }
    static const OpenFileNameRecord& fileDialogRecord(const Cdlg& dialogs)
    {
        return dialogs.m_fileDialog;
    }
};
