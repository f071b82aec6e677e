#pragma once

#include "app/AppPaths.h"
#include "app/XmlInterface.h"
#include "resources/AppResources.h"

#include <QApplication>
#include <QDomDocument>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

// String tables for the dialog tests: the shipped data/Ovexa.xml, or a copy
// whose every text names its key ("[manageDeviceTabPaneWidget/okButton]",
// with " %1" after it where the shipped text has a place marker), so a text
// taken from the wrong key shows.
class DialogStrings
{
public:
    static void useShipped()
    {
        XmlInterface::deleteInstance();
        AppPaths::setDirectory(QStringLiteral(OVEXA_SOURCE_DIR "/data"));
    }

    // `overrides` maps "context/key" to the text wanted instead.
    static void useKeyNames(const QMap<QString, QString> &overrides = {})
    {
        static QTemporaryDir dir;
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
                if (key.text().contains(QStringLiteral("%1")))
                    text += QStringLiteral(" %1");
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

#include "ui/dialogs/AddNewGroupDialog.h"
#include "ui/dialogs/CommandDeviceDialog.h"
#include "ui/dialogs/DeleteProjectDialog.h"
#include "ui/dialogs/LogoutWarningDialog.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/dialogs/aboutdialog.h"
#include "ui/dialogs/addScriptDialog.h"
#include "ui/dialogs/applyScriptDialog.h"

#include <memory>

// Every dialog of this folder by a short name, set up as its owner would
// ("command1" to "command5" are the five kinds of the confirmation).
inline QStringList dialogNames()
{
    return {
        QStringLiteral("message"),  QStringLiteral("logout"),    QStringLiteral("command1"),
        QStringLiteral("command2"), QStringLiteral("command3"),  QStringLiteral("command4"),
        QStringLiteral("command5"), QStringLiteral("about"),     QStringLiteral("deleteProject"),
        QStringLiteral("newGroup"), QStringLiteral("addScript"), QStringLiteral("applyScript")};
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
    return nullptr;
}
