// The whole-program test's steps on the project: the administrator's log-in,
// the project's settings, and a group rename that is refused.
#include "E2eDriver.h"

// Logs in as admin with AdminPassword, then, through the create-project path, names a new project
// ProjectName. It returns true right after the last click, without waiting for the dialog to close
// or for the project to exist, so callers must check the outcome themselves.
bool TestE2e::logIn(LoginDialog *login)
{
    auto *user = login->findChild<QLineEdit *>(QStringLiteral("userNameLoginText"));
    auto *password = login->findChild<QLineEdit *>(QStringLiteral("passwordLoginText"));
    if (!user || !password)
        return run->fail(QStringLiteral("the login dialog has no name or password field"));
    typeInto(user, QStringLiteral("admin"));
    typeInto(password, QLatin1String(AdminPassword));
    // The project-name field is looked up only after this click, and its absence is reported as
    // its own failure.
    clickIn(login, "createProjectButton");
    auto *name = login->findChild<QLineEdit *>(QStringLiteral("creatProjectNameText"));
    if (!name)
        return run->fail(QStringLiteral("no project name field"));
    typeInto(name, QLatin1String(ProjectName));
    run->shot(QStringLiteral("login-create-project"));
    clickIn(login, "createProjectLoginButton");
    return true;
}

// Sets new-device polling to 1 and chooses never to log out, saves, then checks both the widgets
// and the stored project parameters.
bool TestE2e::projectSettings()
{
    auto *polling = widget<QSpinBox>("pollNewDeviceSpinBox");
    auto *never = widget<QRadioButton>("neverLogoutRadioButton");
    auto *save = widget<QPushButton>("saveProjectSettingButton");
    if (!polling || !never || !save)
        return run->fail(QStringLiteral("the project settings page lacks a field"));
    showPageOf(polling);
    run->shot(QStringLiteral("configure-project-settings"));
    typeInto(polling, QStringLiteral("1"));
    QTest::mouseClick(never, Qt::LeftButton);
    if (!click("saveProjectSettingButton"))
        return false;
    auto *message = widget<QLabel>("projectSettingsmessageLabel");
    // The save button turning disabled is taken as the sign that the save finished. The message
    // label's text is shown if this takes longer than 5 s.
    if (!run->waitFor([&] { return !save->isEnabled(); }, 5000,
                      QStringLiteral("the settings to be saved"),
                      [&] { return QStringLiteral("message \"%1\"").arg(message->text()); }))
        return false;
    // The parameters are read back from GeneralUtilities, so the check covers what was stored, not
    // only what the page shows.
    const ProjectParameters stored = GeneralUtilities::projectParameters();
    // A logout time of 0 is the value this check expects the never-logout choice to store.
    if (polling->value() != 1 || !never->isChecked() || stored.pollingDuration() != 1 ||
        stored.logoutTime() != 0)
        return run->fail(QStringLiteral("after the save: polling %1 (%2 in the project), "
                                        "never logout %3 (logout time %4)")
                             .arg(polling->value())
                             .arg(stored.pollingDuration())
                             .arg(never->isChecked())
                             .arg(stored.logoutTime()));
    run->shot(QStringLiteral("configure-project-settings-saved"));
    return true;
}

// A group renamed to the name of another is refused with a message; the
// list keeps both names and no device hears of it.
bool TestE2e::groupRenamedToExistingName()
{
    auto *list = widget<QListWidget>("manageGroupList");
    auto *message = widget<QLabel>("deviceGroupMessageLabel");
    auto *add = widget<QPushButton>("manageGroupAddButton");
    if (!list || !message || !add)
        return run->fail(QStringLiteral("the Device Groups page lacks a field"));
    showPageOf(list);
    // Two adds must give exactly two groups, so the list has to start empty.
    for (int i = 0; i < 2; ++i)
        if (!click("manageGroupAddButton"))
            return false;
    if (list->count() != 2)
        return run->fail(QStringLiteral("%1 groups listed after two adds").arg(list->count()));
    // Both generated names are kept to check later that neither changed.
    const QString first = list->item(0)->text();
    const QString second = list->item(1)->text();
    // F2 on the focused list starts editing the current item, which is the second group.
    list->setCurrentRow(1);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F2);
    QLineEdit *field = nullptr;
    // The editor is found among the list's QLineEdit children by visibility. If several are
    // visible, the last one found is used.
    for (QLineEdit *editor : list->findChildren<QLineEdit *>())
        if (editor->isVisible())
            field = editor;
    if (!field)
        return run->fail(QStringLiteral("F2 opened no editor"));
    // Typing the first group's name into the second's editor asks for a duplicate name.
    typeInto(field, first);
    run->shot(QStringLiteral("group-rename-typed"));
    QTest::keyClick(field, Qt::Key_Return);
    // A fixed 200 ms pause gives the refusal time to appear, since no condition is waited on here.
    QTest::qWait(200);
    // The message is taken from the program's string table. An empty string fails below, so a
    // missing entry cannot pass by matching an empty label.
    const QString expected = XmlInterface::instance()->getValue(QStringLiteral("IDS_String"),
                                                                QStringLiteral("groupNameExists"));
    run->shot(QStringLiteral("group-rename-refused"));
    if (expected.isEmpty() || message->text() != expected)
        return run->fail(
            QStringLiteral("the page says \"%1\", not \"%2\"").arg(message->text(), expected));
    if (list->item(0)->text() != first || list->item(1)->text() != second)
        return run->fail(QStringLiteral("the list shows \"%1\" and \"%2\", not \"%3\" and "
                                        "\"%4\"")
                             .arg(list->item(0)->text(), list->item(1)->text(), first, second));
    // Every entry of every device log is serialised to JSON and searched for the second name's
    // UTF-8 bytes. Any hit means the rename reached a device.
    for (int index = 1; index <= labDevices(); ++index)
        for (const QJsonObject &entry : deviceLog(index))
            if (QJsonDocument(entry).toJson().contains(second.toUtf8()))
                return run->fail(
                    QStringLiteral("device %1 received a request naming the group").arg(index));
    return true;
}
