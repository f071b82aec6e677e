/*
 * Opens a URL through a named opener program run as a child process, or through QDesktopServices
 * when no program is named or it isn't found on PATH, and reports the result with opened or
 * failed. For a process, watch connects start failure, exit and a hand-over timer, and settle
 * takes only the first of these, counts down m_watched and schedules the process's deletion. The
 * program name is a process-wide static shared by every instance and replaced through
 * setOpenerProgram. The destructor detaches processes that are still running so each deletes
 * itself once it ends.
 */
#include "ui/shell/UrlOpener.h"

#include <QDebug>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QVariant>

namespace {
// Defaults to xdg-open on Unix other than macOS and to empty elsewhere, and empty means
// QDesktopServices. The reference return lets setOpenerProgram replace it.
QString &openerProgramName()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    static QString name = QStringLiteral("xdg-open");
#else
    static QString name;
#endif
    return name;
}
} // namespace

UrlOpener::UrlOpener(QObject *parent) : QObject(parent) {}

UrlOpener::~UrlOpener()
{
    // Running processes are unparented so they are not deleted along with this object; each
    // deletes itself when it finishes. Processes that have already ended are deleted as ordinary
    // children.
    for (QProcess *process : findChildren<QProcess *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->disconnect(this);
        process->setParent(nullptr);
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    }
}

QString UrlOpener::openerProgram()
{
    return openerProgramName();
}

void UrlOpener::setOpenerProgram(const QString &program)
{
    openerProgramName() = program;
}

void UrlOpener::open(const QUrl &url)
{
    const QString name = openerProgram();
    // findExecutable searches PATH. An empty name skips the search and leads straight to
    // QDesktopServices.
    const QString program = name.isEmpty() ? QString() : QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        if (QDesktopServices::openUrl(url))
            emit opened(url);
        else
            emit failed(url);
        return;
    }
    auto *process = new QProcess(this);
    process->setProgram(program);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    // A browser started by the opener inherits these: no pipe of ours may
    // outlive the watch.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The connections are made before start(), so no outcome that start reports goes unseen.
    watch(process, url);
    process->start();
}

void UrlOpener::watch(QProcess *process, const QUrl &url)
{
    ++m_watched;
    connect(process, &QProcess::errorOccurred, this,
            [this, process, url](QProcess::ProcessError e) {
                // A crash or a failed exit is reported by finished().
                if (e == QProcess::FailedToStart) {
                    qDebug().noquote() << "The opener" << process->program()
                                       << "could not start:" << process->errorString();
                    settle(process, url, false);
                }
            });
    connect(process, &QProcess::finished, this,
            [this, process, url](int exitCode, QProcess::ExitStatus status) {
                const bool success = status == QProcess::NormalExit && exitCode == 0;
                if (!success)
                    qDebug().noquote() << "The opener" << process->program() << "ended with"
                                       << (status == QProcess::NormalExit
                                               ? QStringLiteral("exit code %1").arg(exitCode)
                                               : QStringLiteral("a crash"));
                settle(process, url, success);
            });
    // The timer is a child of the process, so deleting the process deletes it too. When it fires
    // first, an opener that is still running counts as success.
    auto *limit = new QTimer(process);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, [this, process, url] { settle(process, url, true); });
    limit->start(HandOverLimitMs);
}

void UrlOpener::settle(QProcess *process, const QUrl &url, bool success)
{
    // The first outcome counts; a process past its limit is left to end.
    if (process->property("settled").toBool())
        return;
    // The property lets only the first outcome act, so m_watched drops once per process and each
    // URL emits exactly once.
    process->setProperty("settled", true);
    --m_watched;
    if (process->state() == QProcess::NotRunning)
        process->deleteLater();
    else
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
    if (success)
        emit opened(url);
    else
        emit failed(url);
}
