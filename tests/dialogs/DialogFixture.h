#pragma once

#include "app/base/AppPaths.h"
#include "app/base/XmlInterface.h"
#include "app/services/GeneralUtilities.h"
#include "resources/AppResources.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

// String tables for the dialog tests: the shipped data/Ovexa.xml, or a copy
// whose every text names its key ("[manageDeviceTabPaneWidget/okButton]",
// followed by " %1", " %2" … for the place markers of the shipped text), so a
// text taken from the wrong key shows.
class DialogStrings
{
public:
    static void useShipped()
    {
        XmlInterface::deleteInstance();
        AppPaths::setDirectory(QStringLiteral(OVEXA_SOURCE_DIR "/data"));
    }

    // `overrides` maps "context/key" to the text wanted instead. The table is
    // written into `directory` (a fixture's program directory) or a folder of
    // its own.
    static void useKeyNames(const QMap<QString, QString> &overrides = {},
                            const QString &directory = QString())
    {
        static QTemporaryDir ownDir;
        const QDir dir(directory.isEmpty() ? ownDir.path() : directory);
        QFile shipped(QStringLiteral(OVEXA_SOURCE_DIR "/data/Ovexa.xml"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QDomDocument document;
        QVERIFY(document.setContent(&shipped));
        const QDomElement strings =
            document.documentElement().firstChildElement().firstChildElement();
        for (QDomElement context = strings.firstChildElement(); !context.isNull();
             context = context.nextSiblingElement()) {
            for (QDomElement key = context.firstChildElement(); !key.isNull();
                 key = key.nextSiblingElement()) {
                const QString path = context.tagName() + '/' + key.tagName();
                QString text = QStringLiteral("[%1]").arg(path);
                for (int marker = 1; marker <= 9; ++marker)
                    if (key.text().contains(QStringLiteral("%%1").arg(marker)))
                        text += QStringLiteral(" %%1").arg(marker);
                setText(key, overrides.value(path, text));
            }
            const QString captionPath = context.tagName() + '/' + context.tagName();
            context.setAttribute(QStringLiteral("caption"),
                                 overrides.value(captionPath, '[' + captionPath + ']'));
        }
        QFile fixture(dir.filePath(QStringLiteral("Ovexa.xml")));
        QVERIFY(fixture.open(QIODevice::WriteOnly | QIODevice::Truncate));
        fixture.write(document.toByteArray());
        fixture.close();
        XmlInterface::deleteInstance();
        AppPaths::setDirectory(dir.path());
    }

private:
    static void setText(QDomElement &element, const QString &text)
    {
        while (element.hasChildNodes())
            element.removeChild(element.firstChild());
        element.appendChild(element.ownerDocument().createTextNode(text));
    }
};

#include "ScriptedProcessors.h"
#include "request/command/RestartWait.h"
#include "ui/dialogs/AddDeviceAuthenticateDialog.h"
#include "ui/dialogs/AddDeviceContinueDialog.h"
#include "ui/dialogs/AddDeviceDialog.h"
#include "ui/dialogs/AddDeviceWarningDialog.h"
#include "ui/dialogs/AddNewGroupDialog.h"
#include "ui/dialogs/CommandDeviceDialog.h"
#include "ui/dialogs/DeleteProjectDialog.h"
#include "ui/dialogs/IPRangeDialog.h"
#include "ui/dialogs/LogoutWarningDialog.h"
#include "ui/dialogs/ManualAddResultDialogs.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/dialogs/aboutdialog.h"
#include "ui/dialogs/addScriptDialog.h"
#include "ui/dialogs/applyScriptDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

// The named widget of a dialog; a missing one ends the test program.
template <class T> T *child(QObject *dialog, const char *name)
{
    T *widget = dialog->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// Every dialog of this folder by a short name, set up as its owner would
// ("command1" to "command5" are the five kinds of the confirmation).
inline QStringList dialogNames()
{
    return {QStringLiteral("message"),       QStringLiteral("logout"),
            QStringLiteral("command1"),      QStringLiteral("command2"),
            QStringLiteral("command3"),      QStringLiteral("command4"),
            QStringLiteral("command5"),      QStringLiteral("about"),
            QStringLiteral("deleteProject"), QStringLiteral("newGroup"),
            QStringLiteral("addScript"),     QStringLiteral("applyScript"),
            QStringLiteral("addDevice"),     QStringLiteral("addDeviceRefused"),
            QStringLiteral("addWarning"),    QStringLiteral("authenticate"),
            QStringLiteral("addProgress"),   QStringLiteral("addResult"),
            QStringLiteral("addResultOne"),  QStringLiteral("noDevice"),
            QStringLiteral("addFailed"),     QStringLiteral("ipRange"),
            QStringLiteral("ipRangePartial")};
}

// The Controller of the dialogs that send requests: the free-address sweep
// answers with `freeAddresses`, a single add is refused.
inline Controller *fixtureController(const QString &freeAddresses = QString())
{
    static Script discovery, app;
    // Lives to the end of the process, past the application object.
    static Controller *controller = scriptedController(&discovery, &app).release();
    app.answers = {{0, QString(), freeAddresses}};
    discovery.answers = {{460, QStringLiteral("Device details are not accessible"), QString()}};
    return controller;
}

inline std::unique_ptr<QDialog> makeDialog(const QString &name)
{
    if (name == QLatin1String("message"))
        return std::make_unique<MessageDialog>();
    if (name == QLatin1String("logout"))
        return std::make_unique<LogoutWarningDialog>();
    if (name.startsWith(QLatin1String("command"))) {
        const int kind = name.mid(7).toInt();
        auto dialog = std::make_unique<CommandDeviceDialog>(kind);
        if (kind == CommandDeviceDialog::DeleteScript || kind == CommandDeviceDialog::DeleteUser) {
            dialog->setDoNotShowVisible(false);
            dialog->setMessageText(QStringLiteral("\"Camera <Lobby> & Hall\""));
        } else {
            // As the window asks about three devices.
            auto shown = [&](const char *name) {
                return dialog->findChild<QLabel *>(QLatin1String(name))->text();
            };
            // A restart also tells the span the device layer waits.
            QString message = shown("deviceMessageLabel");
            if (kind == CommandDeviceDialog::RestartDevices)
                message =
                    message.arg(RestartWait::ShortestMinutes).arg(RestartWait::LongestMinutes);
            dialog->setTexts(shown("dialogTitleLabel"), shown("deviceCountLabel").arg(3), message);
        }
        return dialog;
    }
    if (name == QLatin1String("about"))
        return std::make_unique<aboutdialog>();
    if (name == QLatin1String("deleteProject"))
        return std::make_unique<DeleteProjectDialog>(QStringLiteral("Site A"));
    if (name == QLatin1String("newGroup")) {
        auto dialog = std::make_unique<AddNewGroupDialog>();
        dialog->setDeviceCount(3);
        dialog->setExistingGroups({QStringLiteral("Lobby")});
        return dialog;
    }
    if (name == QLatin1String("addScript")) {
        auto dialog = std::make_unique<addScriptDialog>();
        dialog->addScriptRow({QStringLiteral("SetOverlay"), QStringLiteral("SetTimeZone"),
                              QStringLiteral("EnableAudio")});
        return dialog;
    }
    if (name == QLatin1String("applyScript")) {
        auto dialog = std::make_unique<applyScriptDialog>();
        dialog->setScriptList({QStringLiteral("SetOverlay"), QStringLiteral("SetTimeZone")});
        dialog->setNotificationText(XmlInterface::instance()
                                        ->getValue(QStringLiteral("manageDeviceTabPaneWidget"),
                                                   QStringLiteral("applyScriptNotificaitonLabel"))
                                        .arg(4));
        return dialog;
    }
    if (name == QLatin1String("addDevice"))
        return std::make_unique<AddDeviceDialog>(fixtureController());
    if (name == QLatin1String("addDeviceRefused")) {
        auto dialog = std::make_unique<AddDeviceDialog>(fixtureController());
        dialog->findChild<QLineEdit *>(QStringLiteral("ipAddressText"))
            ->setText(GeneralUtilities::toMaskedIPText(QStringLiteral("192.168.1.255")));
        auto *add = dialog->findChild<QPushButton *>(QStringLiteral("addDeviceButton"));
        // As after a click on it: the button has the focus (the address field's
        // focus-in would select its mode again and clear the message).
        add->setFocus();
        add->click();
        return dialog;
    }
    if (name == QLatin1String("addWarning")) {
        auto dialog = std::make_unique<AddDeviceWarningDialog>();
        dialog->setMessage(QStringLiteral("192.168.100.100"), QStringLiteral("192.168.101.200"),
                           QStringLiteral("357"), AddDeviceDialog::durationText(357));
        return dialog;
    }
    if (name == QLatin1String("authenticate"))
        return std::make_unique<AddDeviceAuthenticateDialog>();
    if (name == QLatin1String("addProgress")) {
        auto dialog = std::make_unique<AddDeviceContinueDialog>();
        dialog->updateProgress(QStringLiteral("65536|12|30211"));
        return dialog;
    }
    if (name == QLatin1String("addResult"))
        return ManualAddResult::makeDialog(QStringLiteral("12|192.168.100.100|192.168.101.200"),
                                           nullptr);
    if (name == QLatin1String("addResultOne"))
        return ManualAddResult::makeDialog(QStringLiteral("1|192.168.100.100|192.168.101.200"),
                                           nullptr);
    if (name == QLatin1String("noDevice"))
        return ManualAddResult::makeDialog(QStringLiteral("0|192.168.100.100|192.168.101.200"),
                                           nullptr);
    if (name == QLatin1String("addFailed"))
        return ManualAddResult::makeDialog(QString(), nullptr);
    if (name == QLatin1String("ipRange")) {
        auto dialog = std::make_unique<IPRangeDialog>(fixtureController());
        dialog->setDevices({{3, QStringLiteral("31")}});
        return dialog;
    }
    if (name == QLatin1String("ipRangePartial")) {
        auto dialog = std::make_unique<IPRangeDialog>(
            fixtureController(QStringLiteral("192.168.1.21|192.168.1.22")));
        dialog->setDevices(
            {{3, QStringLiteral("31")}, {12, QStringLiteral("32")}, {15, QStringLiteral("33")}});
        dialog->findChild<QLineEdit *>(QStringLiteral("firstIPAddressText"))
            ->setText(GeneralUtilities::toMaskedIPText(QStringLiteral("192.168.1.20")));
        dialog->findChild<QLineEdit *>(QStringLiteral("secondIPAddressText"))
            ->setText(GeneralUtilities::toMaskedIPText(QStringLiteral("192.168.1.60")));
        QMetaObject::invokeMethod(dialog.get(), "on_ipRangeButton_clicked");
        return dialog;
    }
    return nullptr;
}
