#pragma once

#include "ui/shell/UrlOpener.h"

#include <QByteArray>
#include <QFile>
#include <QMetaType>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// A stand-in for the desktop's opener program ("xdg-open"), first on PATH for
// as long as it lives. It logs each URL it is given, one a line, in calls().
class StandInOpener
{
public:
    enum class Kind
    {
        Opens,        // hands the page over and ends with 0
        BrowserStays, // starts a "browser" that keeps running, then ends with 0
        NoMethod,     // finds no browser: ends with 3, as xdg-open does then
        CannotRun,    // its interpreter is missing: the process cannot start
    };

    explicit StandInOpener(Kind kind)
        : m_path(qgetenv("PATH")), m_opener(UrlOpener::openerProgram())
    {
        const QString log = m_dir.filePath(QStringLiteral("calls.log"));
        QByteArray script =
            kind == Kind::CannotRun ? "#!/nonexistent/interpreter\n" : "#!/bin/sh\n";
        script += "printf '%s\\n' \"$1\" >> '" + log.toUtf8() + "'\n";
        switch (kind) {
        case Kind::Opens:
        case Kind::CannotRun:
            script += "exit 0\n";
            break;
        case Kind::BrowserStays:
            script += "sleep 30 &\nexit 0\n";
            break;
        case Kind::NoMethod:
            script += "echo 'xdg-open: no method available for opening' \"'$1'\" >&2\nexit 3\n";
            break;
        }
        QFile file(m_dir.filePath(QStringLiteral("xdg-open")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(script);
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", m_dir.path().toUtf8() + ':' + m_path);
        UrlOpener::setOpenerProgram(QStringLiteral("xdg-open"));
    }
    ~StandInOpener()
    {
        qputenv("PATH", m_path);
        UrlOpener::setOpenerProgram(m_opener);
    }

    // The table of a button that hands a page or folder to the opener: the
    // opener's kind ("opener") and whether the user is told that nothing
    // opened ("message").
    static void addOutcomeRows()
    {
        QTest::addColumn<Kind>("opener");
        QTest::addColumn<bool>("message");
        QTest::newRow("no method available") << Kind::NoMethod << true;
        QTest::newRow("opener cannot run") << Kind::CannotRun << true;
        QTest::newRow("opened") << Kind::Opens << false;
        QTest::newRow("browser keeps running") << Kind::BrowserStays << false;
    }

    // The URLs the stand-in was started with, in order.
    QStringList calls() const
    {
        QFile file(m_dir.filePath(QStringLiteral("calls.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
    QString m_opener;
};
Q_DECLARE_METATYPE(StandInOpener::Kind)
