/*
 * Turns an exception into readable text and shows it, joined to what failed, in one message box.
 */
#include "job/failure_message.h"

#include "platform/message_boxes.h"
#include "platform/sys_error.h"

QString failureReason(const std::exception& e)
{
    if (const auto* sys = dynamic_cast<const SysError*>(&e))
        return sys->description();
    return QString::fromLocal8Bit(e.what());
}

void showFailure(MessageBoxes& messages, const QString& what, const QString& reason)
{
    QString text = what;
    // The blank line only separates two non-empty parts; an empty `what` shows the reason alone.
    if (!text.isEmpty() && !reason.isEmpty())
        text += QStringLiteral("\n\n");
    text += reason;
    messages.show(text, MessageIcon::Critical);
}
