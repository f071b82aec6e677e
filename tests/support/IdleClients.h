#pragma once

#include <QProcess>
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

// tests/firmware/idle_clients.py: clients in a process of their own, asked
// one line at a time.
class IdleClients
{
public:
    bool start(quint16 port)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start("python3",
                      {OVEXA_SOURCE_DIR "/tests/firmware/idle_clients.py", QString::number(port)});
        return process.waitForStarted(10000);
    }
    QString ask(const QString &command)
    {
        process.write(command.toUtf8() + '\n');
        while (!process.canReadLine())
            if (!process.waitForReadyRead(180000))
                return "no answer to " + command;
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    ~IdleClients()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished();
    }

private:
    QProcess process;
};
