/*
 * Runs the program from start to exit. It installs the resources, takes the single-instance lock
 * in the program folder, checks the string table, clears stale firmware work and starts the
 * firmware file server. A failed lock or an unreadable table shows a dialog and returns 1; another
 * running instance shows a message and returns 0. Login sessions then repeat, each with a new main
 * window, until one is cancelled or ends without a logout request. Last, the singletons are
 * stopped and deleted in a fixed order, each step's name is appended to exitSteps when given, and
 * the lock is released.
 */
#include "app/ProgramEntry.h"

#include "app/SingleInstance.h"
#include "app/base/AppPaths.h"
#include "app/base/TableText.h"
#include "app/base/XmlInterface.h"
#include "app/services/GeneralUtilities.h"
#include "database/CreateConnection.h"
#include "firmware/FirmwareStore.h"
#include "firmware/FirmwareUpgradeServer.h"
#include "request/command/Command.h"
#include "resources/AppResources.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/shell/LoginDialog.h"
#include "ui/shell/MainWindow.h"

#if __has_include("device/NetworkManager.h")
#include "device/NetworkManager.h"
// Defined only when the network manager's header is present, which compiles in that manager's
// teardown at exit.
#define OVEXA_HAS_NETWORK_MANAGER 1
#endif

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QIcon>

namespace ProgramEntry {

namespace {

void showAnotherInstanceMessage()
{
    MessageDialog message;
    message.setTitle(tableText(TextSection::manageDeviceTabPaneWidget, "logoutDialogTitleLabel"));
    message.setMessage(tableText(TextSection::manageDeviceTabPaneWidget, "anotherInstanceMessage"));
    message.activateWindow();
    message.exec();
    qDebug() << "Another instance of the application is already running.";
}

// A string table without its first text is missing or unreadable: a window
// without a single text would hide the fault.
bool stringTableReadable()
{
    // The login dialog's title serves as the probe: empty text means the table gave nothing.
    return !tableText(TextSection::loginDialogTitleLabel, "loginDialogTitleLabel").isEmpty();
}

// A start that cannot proceed is shown before the program ends: a desktop user
// sees no error output. The texts are the string table's, or plain English
// when the table cannot be read.
QString startText(const QString &text, const char *english)
{
    return text.isEmpty() ? QLatin1String(english) : text;
}

void showStartFailure(const QString &message)
{
    MessageDialog dialog;
    dialog.setTitle(
        startText(tableText(TextSection::IDS_String, "startFailedTitle"), "Ovexa Cannot Start"));
    dialog.setMessage(message);
    if (!stringTableReadable())
        dialog.setButtonText(QStringLiteral("OK"));
    dialog.activateWindow();
    dialog.exec();
}

QString lockFailureText(const SingleInstance &instance)
{
    const QString folder = QDir::toNativeSeparators(AppPaths::directory());
    // A read-only folder and a full disk get their own texts; any other cause names the lock file
    // that could not be made.
    switch (instance.failureCause()) {
    case SingleInstance::Cause::ReadOnly:
        return startText(tableText(TextSection::IDS_String, "startFolderReadOnly"),
                         "Ovexa cannot start: its folder %1 cannot be written (read-only). "
                         "Please start it from a folder you may write to.")
            .arg(folder);
    case SingleInstance::Cause::DiskFull:
        return startText(tableText(TextSection::IDS_String, "startDiskFull"),
                         "Ovexa cannot start: there is no space left on the disk of its folder %1. "
                         "Please make room and start it again.")
            .arg(folder);
    default:
        return startText(tableText(TextSection::IDS_String, "startLockFailed"),
                         "Ovexa cannot start: the file %1 cannot be created in its folder.")
            .arg(QDir::toNativeSeparators(instance.lockFilePath()));
    }
}

void startFileServer()
{
    FirmwareUpgradeServer *server = FirmwareUpgradeServer::instance();
    server->startServer();
    // A server that is not listening is only logged; the program still starts.
    if (!server->isListening())
        qWarning() << "The firmware file server is not listening (is the port taken?); "
                      "devices cannot fetch firmware from this program.";
}

// One login: true when the user logged out and the login dialog should show
// again. `idleMinutes`: those of the idle logout that ended the previous login
// (0 for none), which the login dialog names; then those of this one.
bool runLogin(int &idleMinutes)
{
    // A new window is made for each login and installed as an event filter on the whole
    // application; it is deleted on both the cancel and the logout path.
    auto *window = new MainWindow;
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/UI/images/vexaAppIcon.ico")));
    qApp->installEventFilter(window);

    LoginDialog login;
    login.setController(window->getController());
    login.loadProjects();
    if (idleMinutes > 0)
        login.showIdleLogout(idleMinutes);
    if (login.exec() != QDialog::Accepted) {
        delete window;
        return false;
    }
    login.hide();
    window->loadProject();
    window->showMainWindow();
    // Blocks until the event loop quits; the logout flag and idle minutes are read before the
    // window is deleted.
    QApplication::exec();
    const bool again = window->logoutRequested;
    idleMinutes = window->idleLogoutMinutes();
    delete window;
    return again;
}

} // namespace

int run(QStringList *exitSteps)
{
    // Closing the last window must not quit, since the login dialog and main windows come and go
    // between sessions.
    QApplication::setQuitOnLastWindowClosed(false);
    registerCommandMetaType();
    AppResources::install();

    SingleInstance instance;
    switch (instance.acquire(AppPaths::directory())) {
    case SingleInstance::State::Failed:
        qCritical().noquote() << "The single-instance lock cannot be made:" << instance.errorText();
        showStartFailure(lockFailureText(instance));
        // The early returns free the string-table instance as the normal exit does; no server or
        // window exists yet.
        XmlInterface::deleteInstance();
        return 1;
    case SingleInstance::State::AlreadyRunning:
        showAnotherInstanceMessage();
        XmlInterface::deleteInstance();
        return 0;
    case SingleInstance::State::First:
        break;
    }
    if (!stringTableReadable()) {
        qCritical().noquote() << "The string table" << AppPaths::stringTable()
                              << "is missing or cannot be read.";
        showStartFailure(QStringLiteral("Ovexa cannot start: its string table %1 is missing or "
                                        "cannot be read. Please install the program again.")
                             .arg(QDir::toNativeSeparators(AppPaths::stringTable())));
        XmlInterface::deleteInstance();
        return 1;
    }
    // No other instance can be adding a package now.
    FirmwareStore::removeStaleWork();

    // The socket library needs no start on this platform.
    startFileServer();
    int idleMinutes = 0;
    // idleMinutes carries the idle logout of one session into the next login dialog; it is 0 on
    // the first.
    while (runLogin(idleMinutes)) {
    }

    const auto step = [exitSteps](const char *name) {
        if (exitSteps)
            *exitSteps << QLatin1String(name);
    };
    // The server stops before any instance is deleted, and the lock is released last, after every
    // singleton is gone.
    FirmwareUpgradeServer::instance()->stopServer();
    step("stopServer");
#ifdef OVEXA_HAS_NETWORK_MANAGER
    NetworkManager::deleteInstance();
    step("NetworkManager");
#endif
    FirmwareUpgradeServer::deleteInstance();
    step("FirmwareUpgradeServer");
    XmlInterface::deleteInstance();
    step("XmlInterface");
    GeneralUtilities::deleteInstance();
    step("GeneralUtilities");
    CreateConnection::deleteInstance();
    step("CreateConnection");
    instance.release();
    step("lock");
    return 0;
}

} // namespace ProgramEntry
