#pragma once

#include <QString>
#include <QStringList>

// Commands for tests/firmware/idle_clients.py: `count` hosts from 127.0.0.`first`
// on, each holding `each` connections the way `how` says ("keep reader",
// "connect silent", ...: the mode, a blank, then the kind of client).
inline QStringList idleClientCommands(int count, int first, int each, const QString &how)
{
    QStringList commands;
    for (int i = 0; i < count; ++i)
        commands << QStringLiteral("%1 %2 127.0.0.%3 %4")
                        .arg(how.section(' ', 0, 0))
                        .arg(each)
                        .arg(first + i)
                        .arg(how.section(' ', 1));
    return commands;
}
