#pragma once

#include <QByteArrayView>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <mutex>

// The program's log lines (categories "tallowick.*"), caught from every thread while the object
// lives, each as "CATEGORY: TEXT"; other messages go on to the handler before it. With
// `filesOn` the file system's category is turned on as a user's logging rule turns it on;
// without, the categories stay as they are by default.
class ProgramLog {
public:
    explicit ProgramLog(bool filesOn)
    {
        if (filesOn)
            QLoggingCategory::setFilterRules(QStringLiteral("tallowick.files.debug=true"));
        s_previous = qInstallMessageHandler(&ProgramLog::take);
    }
    ~ProgramLog()
    {
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
        const std::lock_guard<std::mutex> lock(s_lock);
        s_lines.clear();
    }
    ProgramLog(const ProgramLog&) = delete;
    ProgramLog& operator=(const ProgramLog&) = delete;

    [[nodiscard]] static QStringList lines()
    {
        const std::lock_guard<std::mutex> lock(s_lock);
        return s_lines;
    }

private:
    static void take(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (context.category && QByteArrayView(context.category).startsWith("tallowick.")) {
            const std::lock_guard<std::mutex> lock(s_lock);
            s_lines.append(QLatin1String(context.category) + QLatin1String(": ") + text);
        } else if (s_previous) {
            s_previous(type, context, text);
        }
    }

    static inline std::mutex s_lock;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};
