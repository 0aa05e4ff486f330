/*
 * Stands in for the shell's dialogs in tests: each override appends its name to `calls` and its
 * arguments to a list of its own, then answers from public fields that a test sets beforehand.
 * Arguments that are both read and written are recorded before the answer overwrites them. Icon
 * handles are plain numbers from one counter, and the set of live ones ties extraction, copying
 * and destruction together, so a test can see which icons were not given back.
 */
#pragma once

#include "dialogs/shell_dialog_system.h"
#include "platform/sys_error.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>

#include <optional>

// Records the shell dialogs asked for and answers as scripted. `calls` names every
// operation in the order it was asked for.
class FakeShellDialogSystem : public ShellDialogSystem {
public:
    struct Restart {
        qint32 owner;
        QByteArray prompt;
        qint32 option;
    };
    struct Run {
        qint32 owner, icon, workingFolder;
        QByteArray title, prompt;
        qint32 option;
    };
    struct Format {
        qint32 owner, drive, formatId, options;
    };
    struct PickIcon {
        qint32 owner;
        QByteArray buffer;  // as handed in
        qint32 capacity, index;
    };
    struct Extract {
        QByteArray file;
        qint32 index, count;
    };
    struct ObjectProp {
        qint32 owner, kind;
        QByteArray name, page;
    };
    struct CommandLine {
        QByteArray line;
        qint32 windowStyle;
    };
    struct About {
        qint32 owner;
        QByteArray appName, otherText;
        qint32 icon;
    };
    struct Help {
        qint32 owner;
        QByteArray file;
        qint32 command, data;
    };
    struct Color {
        ChooseColorRecord record;  // as handed in
        // The copied record still refers to the caller's table, which chooseColor overwrites
        // before it returns, so the content is kept apart; a null lpCustColors is recorded as a
        // default table.
        CustomColorTable customColors;  // the table's content as handed in
    };

    void shutDownPrompt(qint32 hwndOwner) override
    {
        calls.append(QStringLiteral("shutDownPrompt"));
        shutDowns.append(hwndOwner);
    }
    qint32 restartPrompt(qint32 hwndOwner, const QByteArray& prompt, qint32 option) override
    {
        calls.append(QStringLiteral("restartPrompt"));
        restarts.append({hwndOwner, prompt, option});
        // Fixed answer; unlike formatDrive, no field scripts it.
        return 0;
    }
    void runDialog(qint32 hwndOwner, qint32 hIcon, qint32 workingFolder, const QByteArray& title,
                   const QByteArray& prompt, qint32 option) override
    {
        calls.append(QStringLiteral("runDialog"));
        runs.append({hwndOwner, hIcon, workingFolder, title, prompt, option});
    }
    qint32 formatDrive(qint32 hwndOwner, qint32 drive, qint32 formatId, qint32 options) override
    {
        calls.append(QStringLiteral("formatDrive"));
        formats.append({hwndOwner, drive, formatId, options});
        return formatAnswer;
    }

    qint32 pickIcon(qint32 hwndOwner, QByteArray& pathBuffer, qint32 capacity,
                    qint32& iconIndex) override
    {
        calls.append(QStringLiteral("pickIcon"));
        pickIcons.append({hwndOwner, pathBuffer, capacity, iconIndex});
        // On a cancel neither the buffer nor the index is touched.
        if (!pickAnswer)
            return 0;
        // As the system does: the chosen path, a NUL, the rest of the buffer left alone.
        QByteArray answer = pickAnswer->path + '\0';
        // As many bytes are taken out as put in, so a buffer at least that long keeps its size:
        // the path "a.dll" overwrites the first 6 bytes, its NUL included.
        pathBuffer.replace(0, answer.size(), answer);
        iconIndex = pickAnswer->index;
        return 1;
    }
    qint32 extractIconEx(const QByteArray& file, qint32 index, qint32* largeIcon, qint32* smallIcon,
                         qint32 count) override
    {
        calls.append(QStringLiteral("extractIconEx"));
        extracts.append({file, index, count});
        // The output handles, lastLarge and lastSmall keep their former values here.
        if (!extractMakesIcons)
            return 0;
        *largeIcon = newIcon();
        *smallIcon = newIcon();
        // Kept so that a test can follow this pair later. One of each size is made whatever
        // `count` says; with no icon made before, they are 0x5000 and 0x5001.
        lastLarge = *largeIcon;
        lastSmall = *smallIcon;
        return 1;
    }
    qint32 copyIcon(qint32 hIcon) override
    {
        calls.append(QStringLiteral("copyIcon"));
        copied.append(hIcon);
        // A copy is a new handle that needs a destroyIcon of its own; a handle that is not live
        // gives 0.
        return liveIcons.contains(hIcon) ? newIcon() : 0;
    }
    bool destroyIcon(qint32 hIcon) override
    {
        calls.append(QStringLiteral("destroyIcon"));
        destroyed.append(hIcon);
        // True just for a live handle, so destroying one twice answers false the second time,
        // while `destroyed` lists both attempts.
        return liveIcons.remove(hIcon);
    }

    void objectProperties(qint32 hwndOwner, qint32 kind, const QByteArray& objectName,
                          const QByteArray& pageName) override
    {
        calls.append(QStringLiteral("objectProperties"));
        objectProps.append({hwndOwner, kind, objectName, pageName});
    }
    void runCommandLine(const QByteArray& commandLine, qint32 windowStyle) override
    {
        calls.append(QStringLiteral("runCommandLine"));
        commandLines.append({commandLine, windowStyle});
        // Thrown after recording, so a command that fails still appears in `commandLines`.
        if (commandFailure)
            throw SysError(*commandFailure);
    }

    void shellAbout(qint32 hwndOwner, const QByteArray& appName, const QByteArray& otherText,
                    qint32 hIcon) override
    {
        calls.append(QStringLiteral("shellAbout"));
        abouts.append({hwndOwner, appName, otherText, hIcon});
    }
    qint32 winHelp(qint32 hwndOwner, const QByteArray& helpFile, qint32 command,
                   qint32 data) override
    {
        calls.append(QStringLiteral("winHelp"));
        helps.append({hwndOwner, helpFile, command, data});
        return helpAnswer;
    }
    qint32 chooseColor(ChooseColorRecord& record) override
    {
        calls.append(QStringLiteral("chooseColor"));
        colors.append({record, record.lpCustColors ? *record.lpCustColors : CustomColorTable {}});
        // The dialog writes its custom colours back whatever the answer.
        if (record.lpCustColors)
            record.lpCustColors->fill(0x00123456);
        if (colorAnswer)
            record.rgbResult = *colorAnswer;
        // Tests whether an answer is set, not its value: black (0) counts as a choice and returns
        // 1.
        return colorAnswer ? 1 : 0;
    }

    // A fresh live icon handle.
    qint32 newIcon()
    {
        // The counter only goes up, so a destroyed handle is not given out again and stays
        // distinct from later icons.
        const qint32 h = m_nextIcon++;
        liveIcons.insert(h);
        return h;
    }

    // Scripted answers.
    qint32 formatAnswer = 0;
    struct IconChoice {
        QByteArray path;
        qint32 index;
    };
    std::optional<IconChoice> pickAnswer;  // none: the change-icon dialog is cancelled
    bool extractMakesIcons = true;
    std::optional<int> commandFailure;  // error number raised by runCommandLine
    qint32 helpAnswer = 1;
    std::optional<quint32> colorAnswer;  // none: the colour dialog is cancelled

    // What was asked for.
    QStringList calls;
    // Each list below holds its own operation's requests in order; the order between different
    // operations is found in `calls` alone.
    QList<qint32> shutDowns;
    QList<Restart> restarts;
    QList<Run> runs;
    QList<Format> formats;
    QList<PickIcon> pickIcons;
    QList<Extract> extracts;
    QList<qint32> copied, destroyed;
    QList<ObjectProp> objectProps;
    QList<CommandLine> commandLines;
    QList<About> abouts;
    QList<Help> helps;
    QList<Color> colors;
    // Handles from newIcon that destroyIcon has not yet removed.
    QSet<qint32> liveIcons;
    // The latest successful extraction's pair, 0 before the first.
    qint32 lastLarge = 0, lastSmall = 0;

private:
    // Starts above 0, which copyIcon returns when it has no icon to give.
    qint32 m_nextIcon = 0x5000;
};
