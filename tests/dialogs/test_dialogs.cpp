#include "DialogFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>

#include <functional>

// The dialogs' behaviour: keyboard, dragging, texts and the cases of each.
class TestDialogs : public QObject
{
    Q_OBJECT

    static QString defaultButtonName(QDialog *dialog)
    {
        QStringList names;
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->isDefault())
                names << button->objectName();
        return names.join(QLatin1Char(','));
    }

    // Runs the dialog modally and types `keys` (key sequences separated by
    // blanks, such as "Tab Space Return") into whatever has the focus. A
    // dialog the keys do not close gives -1.
    static int runWithKeys(QDialog *dialog, const QString &keys,
                           std::function<void()> whileOpen = {})
    {
        QTimer::singleShot(0, dialog, [=] {
            if (!QTest::qWaitForWindowActive(dialog))
                qWarning("dialog not active");
            if (whileOpen)
                whileOpen();
            for (const QString &token : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QKeyCombination key = QKeySequence(token)[0];
                if (key.keyboardModifiers() == Qt::AltModifier) {
                    // Offscreen key events do not reach the shortcut map, so an
                    // accelerator is checked here: exactly one button owns it.
                    QList<QAbstractButton *> owners;
                    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
                        if (button->isVisible() && button->isEnabled() &&
                            QKeySequence::mnemonic(button->text()) == QKeySequence(key))
                            owners << button;
                    if (owners.size() != 1) {
                        qWarning("%lld buttons own %s", qlonglong(owners.size()),
                                 qPrintable(token));
                        break;
                    }
                    owners[0]->animateClick();
                    QTRY_VERIFY_WITH_TIMEOUT(!owners[0]->isDown(), 1000);
                    if (!dialog->isVisible())
                        return;
                    continue;
                }
                // Through the window, as a real key press comes, so that
                // accelerators are looked up too.
                QTest::keyClick(dialog->windowHandle(), key.key(), key.keyboardModifiers());
                if (!dialog->isVisible())
                    return;
            }
            if (dialog->isVisible())
                dialog->done(-1);
        });
        return dialog->exec();
    }

private slots:
    void initTestCase() { QVERIFY(AppResources::install()); }

    void keyboard_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("defaultButton");
        const int yes = QDialog::Accepted, no = QDialog::Rejected;
        // clang-format off
        QTest::newRow("message Enter") << "message" << "Return" << yes << "okButton";
        QTest::newRow("message Escape") << "message" << "Esc" << no << "okButton";
        QTest::newRow("logout Enter") << "logout" << "Return" << yes << "yesButton";
        QTest::newRow("logout Escape") << "logout" << "Esc" << no << "yesButton";
        QTest::newRow("logout Alt+N") << "logout" << "Alt+N" << no << "yesButton";
        QTest::newRow("logout Tab Enter") << "logout" << "Tab Return" << no << "yesButton";
        QTest::newRow("remove Enter") << "command1" << "Return" << no << "cancelButton";
        QTest::newRow("remove Alt+R") << "command1" << "Alt+R" << yes << "cancelButton";
        QTest::newRow("reset Enter") << "command2" << "Return" << no << "cancelButton";
        QTest::newRow("reset Alt+D") << "command2" << "Alt+D" << yes << "cancelButton";
        QTest::newRow("restart Enter") << "command3" << "Return" << yes << "deviceActionButton";
        QTest::newRow("restart Tab Enter") << "command3" << "Tab Return" << no << "deviceActionButton";
        QTest::newRow("restart Alt+C") << "command3" << "Alt+C" << no << "deviceActionButton";
        QTest::newRow("script Enter") << "command4" << "Return" << yes << "deviceActionButton";
        QTest::newRow("user Enter") << "command5" << "Return" << yes << "deviceActionButton";
        QTest::newRow("user Escape") << "command5" << "Esc" << no << "deviceActionButton";
        QTest::newRow("about Enter") << "about" << "Return" << yes << "aboutVexaCloseButton";
        QTest::newRow("about Escape") << "about" << "Esc" << no << "aboutVexaCloseButton";
        QTest::newRow("project Enter") << "deleteProject" << "Return" << no << "cancelDeletionButton";
        QTest::newRow("project Alt+D") << "deleteProject" << "Alt+D" << yes << "cancelDeletionButton";
        QTest::newRow("project Tab Enter") << "deleteProject" << "Tab Return" << yes << "cancelDeletionButton";
        QTest::newRow("group Enter") << "newGroup" << "Return" << yes << "addGroupButton";
        QTest::newRow("group Escape") << "newGroup" << "Esc" << no << "addGroupButton";
        QTest::newRow("group Alt+C") << "newGroup" << "Alt+C" << no << "addGroupButton";
        QTest::newRow("add script, nothing ticked") << "addScript" << "Return" << -1 << "addScriptButton";
        QTest::newRow("add script Escape") << "addScript" << "Esc" << no << "addScriptButton";
        QTest::newRow("apply Enter") << "applyScript" << "Return" << yes << "applyScriptButton";
        QTest::newRow("apply Alt+C") << "applyScript" << "Alt+C" << no << "applyScriptButton";
        QTest::newRow("add device, nothing typed") << "addDevice" << "Return" << -1 << "addDeviceButton";
        QTest::newRow("add device Escape") << "addDevice" << "Esc" << no << "addDeviceButton";
        QTest::newRow("add device Alt+C") << "addDevice" << "Alt+C" << no << "addDeviceButton";
        QTest::newRow("warning Enter") << "addWarning" << "Return" << yes << "continueAddDeviceButton";
        QTest::newRow("warning Space") << "addWarning" << "Space" << yes << "continueAddDeviceButton";
        QTest::newRow("warning Escape") << "addWarning" << "Esc" << no << "continueAddDeviceButton";
        QTest::newRow("warning Alt+A") << "addWarning" << "Alt+A" << no << "continueAddDeviceButton";
        QTest::newRow("warning Tab Enter") << "addWarning" << "Tab Return" << no << "continueAddDeviceButton";
        QTest::newRow("login, nothing typed") << "authenticate" << "Return" << -1 << "okAuthenticateButton";
        QTest::newRow("login typed") << "authenticate" << "U Tab P Return" << yes << "okAuthenticateButton";
        QTest::newRow("login Escape") << "authenticate" << "U Tab P Esc" << no << "okAuthenticateButton";
        QTest::newRow("login Alt+C") << "authenticate" << "Alt+C" << no << "okAuthenticateButton";
        QTest::newRow("progress Enter") << "addProgress" << "Return" << yes << "cancelAddDeviceButton";
        QTest::newRow("progress Escape") << "addProgress" << "Esc" << no << "cancelAddDeviceButton";
        QTest::newRow("added Enter") << "addResult" << "Return" << yes << "closeAddDeviceResponseButton";
        QTest::newRow("added Escape") << "addResult" << "Esc" << no << "closeAddDeviceResponseButton";
        QTest::newRow("none found Enter") << "noDevice" << "Return" << yes << "closeNoDeviceResponseButton";
        QTest::newRow("none found Alt+C") << "noDevice" << "Alt+C" << yes << "closeNoDeviceResponseButton";
        QTest::newRow("failed Escape") << "addFailed" << "Esc" << no << "closeNoDeviceResponseButton";
        QTest::newRow("IP range, nothing typed") << "ipRange" << "Return" << -1 << "ipRangeButton";
        QTest::newRow("IP range Escape") << "ipRange" << "Esc" << no << "ipRangeButton";
        QTest::newRow("IP range Alt+C") << "ipRange" << "Alt+C" << no << "ipRangeButton";
        // clang-format on
    }
    void keyboard()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, keys);
        DialogStrings::useShipped();
        std::unique_ptr<QDialog> shown = makeDialog(dialog);
        QFETCH(QString, defaultButton);
        QCOMPARE(defaultButtonName(shown.get()), defaultButton);
        QFETCH(int, result);
        QCOMPARE(runWithKeys(shown.get(), keys), result);
    }

    void scriptDialogFromKeyboardAlone()
    {
        DialogStrings::useShipped();
        std::unique_ptr<QDialog> shown = makeDialog(QStringLiteral("addScript"));
        auto *dialog = static_cast<addScriptDialog *>(shown.get());
        // The list has the focus first; no row is current until a key moves.
        QCOMPARE(runWithKeys(dialog, "Down Space Down Down Space Return"), int(QDialog::Accepted));
        QCOMPARE(dialog->selectedScripts(), (QStringList{"SetOverlay", "EnableAudio"}));
    }

    void dragByTitleLabel_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("moves");
        QTest::newRow("left on title") << "title" << int(Qt::LeftButton) << true;
        QTest::newRow("right on title") << "title" << int(Qt::RightButton) << false;
        QTest::newRow("left on frame") << "frame" << int(Qt::LeftButton) << false;
    }
    void dragByTitleLabel()
    {
        QFETCH(QString, target);
        QFETCH(int, button);
        QFETCH(bool, moves);
        DialogStrings::useShipped();
        MessageDialog dialog;
        dialog.move(100, 80);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint start = dialog.pos();
        QWidget *widget =
            target == "title"
                ? static_cast<QWidget *>(child<QLabel>(&dialog, "messageDialogTitleLabel"))
                : child<QFrame>(&dialog, "frame");

        // Counts what reaches the widget after the dialog's filter.
        struct Seen : QObject
        {
            int presses = 0, moves = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                presses += event->type() == QEvent::MouseButtonPress;
                moves += event->type() == QEvent::MouseMove;
                return false;
            }
        } seen;
        widget->removeEventFilter(&dialog);
        widget->installEventFilter(&seen);
        if (target == "title")
            widget->installEventFilter(&dialog); // called first, as in use

        const QPoint offset(10, 12); // from the dialog's top-left corner
        const QPoint pressGlobal = dialog.frameGeometry().topLeft() + offset;
        const auto b = Qt::MouseButton(button);
        QMouseEvent press(QEvent::MouseButtonPress, widget->mapFromGlobal(pressGlobal).toPointF(),
                          pressGlobal.toPointF(), b, b, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        const QPoint moveGlobal = pressGlobal + QPoint(57, 33);
        QMouseEvent move(QEvent::MouseMove, widget->mapFromGlobal(moveGlobal).toPointF(),
                         moveGlobal.toPointF(), Qt::NoButton, b, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);

        QCOMPARE(dialog.pos(), moves ? moveGlobal - offset : start);
        QCOMPARE(seen.presses, 1);
        QCOMPARE(seen.moves, 1);
    }

    void textsComeFromTheirKeys_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("text");
        const QString m = "manageDeviceTabPaneWidget/";
        auto row = [](const QString &dialog, const QString &widget, const QString &text) {
            QTest::addRow("%s %s", qPrintable(dialog), qPrintable(widget))
                << dialog << widget << text;
        };
        const QString w = "[" + m;
        row("message", "messageDialogTitleLabel", w + "messageDialogTitleLabel]");
        row("message", "dialogMessageLabel", w + "dialogMessageLabel]");
        row("message", "okButton", w + "okButton]");
        row("logout", "logoutDialogTitleLabel", w + "logoutDialogTitleLabel]");
        row("logout", "logoutMessageLabel", w + "logoutMessageLabel]");
        row("logout", "yesButton", w + "yesButton]");
        row("logout", "noButton", w + "noButton]");
        const struct
        {
            const char *dialog, *title, *upper, *lower, *action, *cancel, *box;
        } kinds[] = {
            {"command1", "RemoveDialogTitleLabel", "RemovedeviceCountLabel",
             "RemovedeviceMessageLabel", "RemovedeviceActionButton", "RemovecancelButton",
             "RemovedoNotShowCheckBox"},
            {"command2", "RestoreDefaultDialogTitleLabel", "RestoreDefaultdeviceCountLabel",
             "RestoreDefaultdeviceMessageLabel", "RestoredefaultdeviceActionButton",
             "RestoreDefaultcancelButton", "RestoredefaultdoNotShowCheckBox"},
            {"command3", "RestartDialogTitleLabel", "RestartdeviceCountLabel",
             "RestartdeviceMessageLabel", "RestartdeviceActionButton", "RestartcancelButton",
             "RestartdoNotShowCheckBox"},
            {"command4", "deleteScriptDialogTitleLabel", "deleteScriptWarning", nullptr,
             "deleteScriptActionButton", "deleteScriptCancelButton", nullptr},
            {"command5", "deleteUserDialogTitleLabel", "deleteUserWarning", nullptr,
             "deleteUserActionButton", "deleteUserCancelButton", nullptr},
        };
        for (const auto &k : kinds) {
            row(k.dialog, "dialogTitleLabel", w + k.title + "]");
            // The device commands' count text with the number the window
            // puts in (the fixture's three devices).
            row(k.dialog, "deviceCountLabel", w + k.upper + (k.box ? "] 3" : "]"));
            // The restart's span as the window fills it in.
            const QString span =
                QLatin1String(k.lower) == QLatin1String("RestartdeviceMessageLabel")
                    ? QStringLiteral(" %1 %2")
                          .arg(RestartWait::ShortestMinutes)
                          .arg(RestartWait::LongestMinutes)
                    : QString();
            row(k.dialog, "deviceMessageLabel",
                k.lower ? w + k.lower + "]" + span : QStringLiteral("\"Camera <Lobby> & Hall\""));
            row(k.dialog, "deviceActionButton", w + k.action + "]");
            row(k.dialog, "cancelButton", w + k.cancel + "]");
            row(k.dialog, "doNotShowCheckBox",
                k.box ? w + k.box + "]" : "Don't show me this again");
        }
        const QString a = "[aboutVexaTitleLabel/";
        row("about", "aboutVexaTitleLabel", a + "aboutVexaTitleLabel]");
        row("about", "baseVersionLabel", a + "baseVersionLabel]");
        row("about", "aboutVexaCloseButton", a + "aboutVexaCloseButton]");
        row("about", "updateVersionLabel", a + "updateVersionLabel]");
        const QString d = "[deleteProjectTitleLabel/";
        row("deleteProject", "deleteProjectTitleLabel", d + "deleteProjectTitleLabel]");
        row("deleteProject", "deleteProjectMessage1Label",
            d + "deleteProjectMessage1Label] Site A");
        row("deleteProject", "deleteProjectMessage2Label", d + "deleteProjectMessage2Label]");
        row("deleteProject", "deleteProjectButton", d + "deleteProjectButton]");
        row("deleteProject", "cancelDeletionButton", d + "cancelDeletionButton]");
        row("newGroup", "addGroupTitleLabel", w + "addGroupTitleLabel]");
        row("newGroup", "deviceCountLabel", w + "deviceCountLabel] 3");
        row("newGroup", "groupNameLabel", w + "groupNameLabel]");
        row("newGroup", "addGroupButton", w + "addGroupButton]");
        row("newGroup", "cancelButton", w + "createGroupcancelButton]");
        row("newGroup", "groupNameText",
            QString("[vexaDefaultLocation/defaultGroupName]").left(32));
        for (const char *name :
             {"addNewScriptHeaderLabel", "selectScriptLabel", "scriptNotificaitonLabel",
              "addScriptButton", "cancelScriptButton"})
            row("addScript", name, w + name + "]");
        for (const char *name : {"applyScriptHeaderLabel", "chooseScriptLabel", "applyScriptButton",
                                 "cancelApplyScriptButton"})
            row("applyScript", name, w + name + "]");
        row("applyScript", "applyScriptNotificaitonLabel", w + "applyScriptNotificaitonLabel] 4");
        for (const char *name :
             {"addDeviceTitleLabel", "ipAddressRadioBtn", "ipAddressLabel", "macRadioBtn",
              "macAddressLabel", "ipRangeRadioBtn", "addDeviceButton"})
            row("addDevice", name, w + name + "]");
        row("addDevice", "ipRangeLabel", w + "addDeviceIPRangeLabel]");
        row("addDevice", "cancelButton", w + "iPRangecancelButton]");
        row("addDeviceRefused", "inValidAddressLabel", w + "invalidIPAddress]");
        for (const char *name : {"addDeviceWarningTitleLabel", "addingDeviceMessage1Label",
                                 "continueAddDeviceButton", "cancelAddDeviceWarningButton"})
            row("addWarning", name, w + name + "]");
        for (const char *name : {"authenticateDialogTitleLabel", "userNameAuthenticateDialogLabel",
                                 "passwordAuthenticateDialogLabel", "okAuthenticateButton",
                                 "cancelAuthenticateButton"})
            row("authenticate", name, w + name + "]");
        row("authenticate", "authenticateMessageLabel", w + "deviceAuthenticateMessageLabel]");
        row("addProgress", "addDeviceContinueTitleLabel", w + "addDeviceContinueTitleLabel]");
        row("addProgress", "searchingForLabel", w + "searchingForLabel] 65536");
        row("addProgress", "cancelAddDeviceButton", w + "cancelAddDeviceButton]");
        const QString r = "[addDeviceResponseTitleLabel/";
        row("addResult", "addDeviceResponseTitleLabel", r + "addDeviceResponseTitleLabel]");
        row("addResult", "multipleAddDeviceResponseLabel",
            r + "multipleAddDeviceResponseLabel] 12");
        row("addResult", "message1Label", r + "message1Label]");
        row("addResult", "message2Label", r + "message2Label]");
        row("addResult", "closeAddDeviceResponseButton", r + "closeAddDeviceResponseButton]");
        const QString n = "[noDeviceResponseTitleLabel/";
        row("noDevice", "noDeviceResponseTitleLabel", n + "noDeviceResponseTitleLabel]");
        row("noDevice", "noDeviceResponseLabel", n + "noDeviceResponseLabel]");
        row("noDevice", "message1Label", n + "message1Label]");
        row("noDevice", "closeNoDeviceResponseButton", n + "closeNoDeviceResponseButton]");
        row("addFailed", "noDeviceResponseLabel", n + "errorMessage]");
        for (const char *name :
             {"ipRangeTitleLabel", "ipRangeLabel", "ipRangeButton", "cancelButton"})
            row("ipRange", name, w + name + "]");
        row("ipRange", "dialogMessageLabel", w + "ipRangedialogMessageLabel]");
        row("ipRangePartial", "ipRangeButton", w + "ipRangeButtonMultiple]");
    }
    void textsComeFromTheirKeys()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, widget);
        DialogStrings::useKeyNames();
        std::unique_ptr<QDialog> shown = makeDialog(dialog);
        QWidget *target = child<QWidget>(shown.get(), qPrintable(widget));
        QFETCH(QString, text);
        QCOMPARE(target->property("text").toString(), text);
    }

    void shippedTextsLeaveNothingEmpty_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const QString &name : dialogNames())
            QTest::newRow(qPrintable(name)) << name;
    }
    void shippedTextsLeaveNothingEmpty()
    {
        QFETCH(QString, dialog);
        DialogStrings::useShipped();
        std::unique_ptr<QDialog> shown = makeDialog(dialog);
        // Image-only labels and the warning, which is empty until a refusal.
        const QStringList imageOnly{"label",
                                    "warningIconLabel",
                                    "logoLabel",
                                    "groupNameWarningLabel",
                                    "inValidAddressLabel",
                                    "deviceStatusMessagelabel",
                                    "spinnerIconLabel",
                                    "failureIconLabel",
                                    "iconLabel",
                                    "statusMessagelabel",
                                    "multipleAddDeviceResponseLabel"};
        QStringList empty;
        for (QWidget *widget : shown->findChildren<QWidget *>()) {
            if (!widget->isVisibleTo(shown.get()) || imageOnly.contains(widget->objectName()))
                continue;
            const QVariant text = widget->property("text");
            if (text.isValid() && !qobject_cast<QComboBox *>(widget) &&
                !qobject_cast<QLineEdit *>(widget) && text.toString().trimmed().isEmpty())
                empty << widget->objectName();
        }
        QVERIFY2(empty.isEmpty(), qPrintable(empty.join(", ")));
    }

    void commandDialogCheckBox()
    {
        DialogStrings::useShipped();
        for (int kind = 1; kind <= 5; ++kind) {
            CommandDeviceDialog dialog(kind);
            QVERIFY(child<QCheckBox>(&dialog, "doNotShowCheckBox")->isVisibleTo(&dialog));
        }
        CommandDeviceDialog script(CommandDeviceDialog::DeleteScript);
        script.setDoNotShowVisible(false);
        QCOMPARE(runWithKeys(&script, "Return"), int(QDialog::Accepted));
        QVERIFY(!script.isDoNotShowChecked());

        CommandDeviceDialog restart(CommandDeviceDialog::RestartDevices);
        QCOMPARE(runWithKeys(&restart, "Alt+A Alt+R"), int(QDialog::Accepted));
        QVERIFY(restart.isDoNotShowChecked());

        // A kind that is none of the five keeps the form's English texts.
        CommandDeviceDialog unknown(9);
        QCOMPARE(child<QPushButton>(&unknown, "deviceActionButton")->text(), "&Restart Devices");
        QCOMPARE(defaultButtonName(&unknown), QString());
    }

    void namesShowAsTyped()
    {
        DialogStrings::useShipped();
        DeleteProjectDialog project(QStringLiteral("Site A"));
        QLabel *message = child<QLabel>(&project, "deleteProjectMessage1Label");
        QCOMPARE(message->text(), "Are you sure you want to delete\nthe \"Site A\" project?");
        DeleteProjectDialog markup(QStringLiteral("<b>R&D</b>"));
        QCOMPARE(child<QLabel>(&markup, "deleteProjectMessage1Label")->textFormat(), Qt::PlainText);

        CommandDeviceDialog user(CommandDeviceDialog::DeleteUser);
        user.setMessageText(QStringLiteral("\"<i>ops</i>\""));
        QCOMPARE(child<QLabel>(&user, "deviceMessageLabel")->textFormat(), Qt::PlainText);
    }

    void aboutVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("shown");
        QTest::newRow("four parts") << "2.1.4.17"
                                    << "2.1.4";
        QTest::newRow("no dot") << "7"
                                << "7";
        QTest::newRow("two parts") << "3.0"
                                   << "3";
    }
    void aboutVersion()
    {
        QFETCH(QString, version);
        DialogStrings::useKeyNames({{"aboutVexaTitleLabel/updateVersionText", version}});
        aboutdialog dialog;
        QFETCH(QString, shown);
        QCOMPARE(child<QLabel>(&dialog, "baseVersionText")->text(), shown);
        QVERIFY(child<QLabel>(&dialog, "baseVersionText")->isVisibleTo(&dialog));
        QVERIFY(!child<QLabel>(&dialog, "updateVersionText")->isVisibleTo(&dialog));
        QVERIFY(!child<QLabel>(&dialog, "updateVersionLabel")->isVisibleTo(&dialog));
    }

    void proposedGroupName_data()
    {
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QString>("proposal");
        QTest::newRow("none") << QStringList{} << "Group";
        QTest::newRow("Group, group 1") << QStringList{"Group", "group 1"} << "Group 2";
        QTest::newRow("others only") << QStringList{"Lobby", "Group 1"} << "Group";
        QTest::newRow("gap") << QStringList{"GROUP", "Group 2"} << "Group 1";
    }
    void proposedGroupName()
    {
        QFETCH(QStringList, groups);
        DialogStrings::useKeyNames({{"vexaDefaultLocation/defaultGroupName", "Group"}});
        AddNewGroupDialog dialog;
        dialog.setDeviceCount(2);
        dialog.setExistingGroups(groups);
        QFETCH(QString, proposal);
        QCOMPARE(dialog.groupName(), proposal);
        QVERIFY(child<QPushButton>(&dialog, "addGroupButton")->isEnabled());
    }

    void groupDeviceCount()
    {
        DialogStrings::useKeyNames();
        AddNewGroupDialog dialog;
        dialog.setDeviceCount(1);
        QCOMPARE(child<QLabel>(&dialog, "deviceCountLabel")->text(),
                 "[manageDeviceTabPaneWidget/SingledeviceCountLabel] 1");
        dialog.setDeviceCount(3);
        QCOMPARE(child<QLabel>(&dialog, "deviceCountLabel")->text(),
                 "[manageDeviceTabPaneWidget/deviceCountLabel] 3");
    }

    void groupNameChecks()
    {
        DialogStrings::useKeyNames({{"vexaDefaultLocation/defaultGroupName", "Group"}});
        AddNewGroupDialog dialog;
        dialog.setDeviceCount(2);
        dialog.setExistingGroups({"Lobby"});
        auto *name = child<QLineEdit>(&dialog, "groupNameText");
        auto *add = child<QPushButton>(&dialog, "addGroupButton");
        auto *warning = child<QLabel>(&dialog, "groupNameWarningLabel");

        const int result = runWithKeys(&dialog, "", [&] {
            name->selectAll();
            QTest::keyClicks(name, "  LOBBY ");
            QTest::keyClick(name, Qt::Key_Return);
            QCOMPARE(warning->text(), "[IDS_String/groupNameExists]");
            QVERIFY(!add->isEnabled());
            QVERIFY(dialog.isVisible());
            QTest::keyClick(name, Qt::Key_X);
            QVERIFY(warning->text().isEmpty());
            QVERIFY(add->isEnabled());

            name->selectAll();
            QTest::keyClicks(name, "   ");
            QVERIFY(!add->isEnabled());
            QTest::keyClick(name, Qt::Key_Return);
            QVERIFY(dialog.isVisible());

            name->selectAll();
            QTest::keyClicks(name, QString(40, QLatin1Char('n')));
            QCOMPARE(name->text().size(), 32);

            name->selectAll();
            QTest::keyClicks(name, " Site  A ");
            QTest::keyClick(name, Qt::Key_Return);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.groupName(), "Site  A");
    }

    void groupWithoutProposalCannotBeConfirmed()
    {
        DialogStrings::useKeyNames({{"vexaDefaultLocation/defaultGroupName", ""}});
        AddNewGroupDialog dialog;
        dialog.setExistingGroups({});
        QVERIFY(!child<QPushButton>(&dialog, "addGroupButton")->isEnabled());
        QCOMPARE(runWithKeys(&dialog, "Return"), -1);
        QCOMPARE(runWithKeys(&dialog, "N Return"), int(QDialog::Accepted));
        QCOMPARE(dialog.groupName(), "n");
    }

    void scriptSelection()
    {
        DialogStrings::useShipped();
        addScriptDialog dialog;
        dialog.addScriptRow({"a", "b", "c"});
        auto *table = child<QTableWidget>(&dialog, "scriptNameList");
        auto *add = child<QPushButton>(&dialog, "addScriptButton");
        auto box = [&](int row) { return table->cellWidget(row, 0)->findChild<QCheckBox *>(); };
        const int result = runWithKeys(&dialog, "", [&] {
            QCOMPARE(table->rowCount(), 3);
            QVERIFY(!add->isEnabled());
            // On the box, on the empty rest of the cell: each click toggles once.
            QTest::mouseClick(box(2), Qt::LeftButton);
            QVERIFY(box(2)->isChecked());
            QCOMPARE(table->currentRow(), 2);
            const QRect cell = table->visualRect(table->model()->index(0, 0));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center() + QPoint(90, 0));
            QVERIFY(box(0)->isChecked());
            QCOMPARE(table->currentRow(), 0);
            QVERIFY(add->isEnabled());
            QTest::keyClick(table, Qt::Key_Space); // unticks the current row
            QVERIFY(!box(0)->isChecked());
            QVERIFY(add->isEnabled());
            QTest::keyClick(table, Qt::Key_Space);
            QTest::mouseClick(box(1), Qt::LeftButton);
            QTest::mouseClick(box(1), Qt::LeftButton);
            QVERIFY(!box(1)->isChecked());
            QVERIFY(add->isEnabled());
            QTest::mouseClick(add, Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.selectedScripts(), (QStringList{"a", "c"}));

        addScriptDialog untick;
        untick.addScriptRow({"a", "b"});
        auto *untickBox =
            untick.findChild<QTableWidget *>()->cellWidget(1, 0)->findChild<QCheckBox *>();
        untickBox->setChecked(true);
        QVERIFY(child<QPushButton>(&untick, "addScriptButton")->isEnabled());
        untickBox->setChecked(false);
        QVERIFY(!child<QPushButton>(&untick, "addScriptButton")->isEnabled());
        QCOMPARE(runWithKeys(&untick, "Esc"), int(QDialog::Rejected));
        QVERIFY(untick.selectedScripts().isEmpty());

        addScriptDialog none;
        none.addScriptRow({});
        QCOMPARE(runWithKeys(&none, "Space Return"), -1);
    }

    void applyScriptList()
    {
        DialogStrings::useShipped();
        applyScriptDialog empty;
        empty.setScriptList({});
        QVERIFY(!child<QComboBox>(&empty, "scriptListComboBox")->isEnabled());
        QVERIFY(!child<QPushButton>(&empty, "applyScriptButton")->isEnabled());
        QCOMPARE(empty.currentScript(), QString());
        // Only Cancel can take the focus, so Enter cancels.
        QCOMPARE(runWithKeys(&empty, "Return"), int(QDialog::Rejected));

        applyScriptDialog three;
        three.setScriptList({"one", "two", "three"});
        QCOMPARE(three.currentScript(), "one");
        QCOMPARE(runWithKeys(&three, "Down Return"), int(QDialog::Accepted));
        QCOMPARE(three.currentScript(), "two");
    }

    void languageChangeRestoresFormTexts()
    {
        DialogStrings::useShipped();
        applyScriptDialog dialog;
        dialog.setNotificationText(QStringLiteral("set by the owner"));
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(&dialog, &change);
        QCOMPARE(child<QLabel>(&dialog, "applyScriptNotificaitonLabel")->text(),
                 "This script will be applied to all \nselected devices.");
        QCOMPARE(child<QPushButton>(&dialog, "applyScriptButton")->text(), "Apply Script");
    }

    // Texts shown alike for one device and for many (the second line of the
    // command dialogs, the close warning, a refused command, the update
    // dialog's note) and the singular texts use no word that fits only many.
    void textsForOneAndMany_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("key");
        for (const char *key :
             {"RemovedeviceMessageLabel", "RestoreDefaultdeviceMessageLabel",
              "RestartdeviceMessageLabel", "logoutMessageLabel", "commandRefusedMessage",
              "UpdatedialogMessageLabel", "singleRemovedeviceCountLabel",
              "singleRestartdeviceCountLabel", "singleRestoreDefaultdeviceCountLabel"})
            QTest::newRow(key) << "manageDeviceTabPaneWidget" << key;
        for (const char *key : {"singleaddDeviceResponseTitleLabel",
                                "singlemultipleAddDeviceResponseLabel", "singlemessage1Label"})
            QTest::newRow(key) << "addDeviceResponseTitleLabel" << key;
    }
    void textsForOneAndMany()
    {
        QFETCH(QString, context);
        QFETCH(QString, key);
        DialogStrings::useShipped();
        QString text = XmlInterface::instance()->getValue(context, key);
        QVERIFY(!text.isEmpty());
        if (text.contains(QLatin1String("%1")))
            text = text.arg(1);
        static const QRegularExpression manyOnly(
            QStringLiteral(
                "\\b(they|them|their|themselves|these|those|1 devices|devices added)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        QVERIFY2(!manyOnly.match(text).hasMatch(), qPrintable(text));
    }

    void patternWindow()
    {
        DialogStrings::useShipped();
        for (const QString &name : dialogNames()) {
            std::unique_ptr<QDialog> dialog = makeDialog(name);
            QCOMPARE(dialog->windowFlags(), Qt::Dialog | Qt::FramelessWindowHint);
            QVERIFY(dialog->testAttribute(Qt::WA_TranslucentBackground));
            QVERIFY(dialog->testAttribute(Qt::WA_NoSystemBackground));
        }
    }

    void cleanupTestCase() { XmlInterface::deleteInstance(); }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
