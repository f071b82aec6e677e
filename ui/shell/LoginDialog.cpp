/*
 * Signs a user in and then opens a listed project or creates a new one, accepting the dialog once
 * either succeeds. Page 0 holds the user name, password and project list; each edit runs
 * applyEnablingRule, which enables the buttons only when both credentials are filled in. Enter
 * calls openProject. Add New first validates the user and then moves to page 1 with a proposed
 * name, where the create button calls createProject. createMode is set before each request so that
 * projectName reads the right field. setController must come before loadProjects or any button
 * press, because all of them go through controller.
 */
#include "ui/shell/LoginDialog.h"

#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "request/Controller.h"
#include "request/command/Enumerations.h"
#include "ui/shell/LastOpenedProject.h"
#include "ui_logindialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QShortcut>

namespace {

// The same level is passed to both openProject and validateUser.
constexpr uint AccessLevel = 1;

// A refused database in the words of the cause found when the connection was
// made (read-only, damaged, empty, another program's or version's file) or
// when a statement met a damaged page; without one the file is missing or
// cannot be opened.
QString databaseFailureText(const ErrorInfo &error)
{
    // The cause is matched by exact equality with each known error text, and the first match picks
    // the message.
    const QString cause = error.description();
    if (cause == QLatin1String(ErrorText::DatabaseReadOnly))
        return tableText(TextSection::IDS_String, "dbReadOnly");
    if (cause == QLatin1String(ErrorText::DatabaseDamaged))
        return tableText(TextSection::IDS_String, "dbDamaged");
    if (cause == QLatin1String(ErrorText::DatabaseEmpty))
        return tableText(TextSection::IDS_String, "dbEmpty");
    if (cause == QLatin1String(ErrorText::DatabaseForeign))
        return tableText(TextSection::IDS_String, "dbForeign");
    // Any other description, an empty one included, falls back to the generic connection failure.
    return tableText(TextSection::IDS_String, "dbConnectionFailed");
}

} // namespace

LoginDialog::LoginDialog(QWidget *parent) : FramelessDialog(parent), ui(new Ui_LoginDialog)
{
    // This must run first, because every later step reaches widgets through ui.
    ui->setupUi(this);
    makeFrameless();
    activateWindow();
    raise();
    setFocus();
    initTexts();

    ui->loginStackedWidget->setCurrentIndex(0);
    ui->userNameLoginText->setFocus();
    // The buttons and the project list stay disabled until applyEnablingRule sees both a user name
    // and a password.
    setLoginControlsEnabled(false);

    dragBy(ui->loginDialogTitleLabel);
    // Lets eventFilter see key presses in the password field so it can swallow Ctrl+V.
    ui->passwordLoginText->installEventFilter(this);

    // The Paste sequence in the dialog's widget context clears the password through disablePaste
    // instead of pasting.
    pasteShortcut = new QShortcut(QKeySequence::Paste, this, nullptr, nullptr, Qt::WidgetShortcut);
    connect(pasteShortcut, &QShortcut::activated, this, &LoginDialog::disablePaste);

    // No leading blank and no double quote; the field's length limit does the rest.
    projectNameValidator = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^ \"]+[^\"]*[a-zA-Z0-9-_!@#$%&*+? ]*")),
        ui->creatProjectNameText);
    // The validator is parented to the field, so the field deletes it.
    ui->creatProjectNameText->setValidator(projectNameValidator);
}

LoginDialog::~LoginDialog()
{
    // Only the form object is deleted here; the widgets are children of the dialog and Qt destroys
    // them with it.
    delete ui;
}

QString LoginDialog::placeholder()
{
    // Translated at each call, so the item added by loadProjects and the later comparisons use the
    // same text.
    return tr("none");
}

void LoginDialog::setController(Controller *requests)
{
    // The pointer is only stored, not owned, and every request below dereferences it.
    controller = requests;
}

void LoginDialog::initTexts()
{
    ui->loginDialogTitleLabel->setText(
        tableText(TextSection::loginDialogTitleLabel, "loginDialogTitleLabel"));
    ui->loginGroupBoxTitle->setText(
        tableText(TextSection::loginDialogTitleLabel, "loginGroupBoxTitle"));
    ui->userNameLoginLabel->setText(
        tableText(TextSection::loginDialogTitleLabel, "userNameLoginLabel"));
    ui->enterPasswordLoginLabel->setText(
        tableText(TextSection::loginDialogTitleLabel, "enterPasswordLoginLabel"));
    ui->loginInfoLabel->setToolTip(tableText(TextSection::loginDialogTitleLabel, "loginInfoLabel"));
    ui->chooseProjectGroupBoxTitle->setText(
        tableText(TextSection::loginDialogTitleLabel, "chooseProjectGroupBoxTitle"));
    ui->chooseProjectInfoLabel->setToolTip(
        tableText(TextSection::loginDialogTitleLabel, "chooseProjectInfoLabel"));
    ui->createProjectButton->setText(
        tableText(TextSection::loginDialogTitleLabel, "createProjectButton"));
    ui->exitLoginButton->setText(tableText(TextSection::loginDialogTitleLabel, "exitLoginButton"));
    ui->openProjectButton->setText(
        tableText(TextSection::loginDialogTitleLabel, "openProjectButton"));
    ui->createProjectLabel->setText(
        tableText(TextSection::loginDialogTitleLabel, "createProjectLabel"));
    ui->projectNameLabel->setText(
        tableText(TextSection::loginDialogTitleLabel, "projectNameLabel"));
    ui->cancelLoginButton->setText(
        tableText(TextSection::loginDialogTitleLabel, "cancelLoginButton"));
    ui->createProjectLoginButton->setText(
        tableText(TextSection::loginDialogTitleLabel, "createProjectLoginButton"));
    ui->createProjectInfoLabel->setToolTip(
        tableText(TextSection::loginDialogTitleLabel, "createProjectInfoLabel"));
    // The create page's name field starts with the table's new-project text, and
    // on_createProjectButton_clicked replaces it with a free name.
    ui->creatProjectNameText->setText(tableText(TextSection::loginDialogTitleLabel, "newProject"));
    // The three warning labels signal a problem by being enabled, so they start disabled.
    ui->usernameWarningLabel->setEnabled(false);
    ui->passwordWarningLabel->setEnabled(false);
    ui->projectnameWarningLabel->setEnabled(false);
}

void LoginDialog::retranslate()
{
    // Reloads only the form's own strings; the table texts set by initTexts are not applied again
    // here.
    ui->retranslateUi(this);
}

void LoginDialog::loadProjects()
{
    const Command projects = controller->getProjectNames();
    // A database error and an empty project list are handled the same way, but only the error
    // writes a message.
    if (projects.errorInfo().code() != 0 || projects.result().isEmpty()) {
        if (projects.errorInfo().code() != 0)
            ui->loginMessageLabel->setText(databaseFailureText(projects.errorInfo()));
        setLoginControlsEnabled(false);
        // The placeholder marks the empty list; applyEnablingRule and on_cancelLoginButton_clicked
        // look for it to keep Open disabled and to make Add New the default.
        ui->projectNameComboBox->insertItem(0, placeholder());
        ui->projectNameComboBox->setCurrentIndex(0);
        updateDefaultButton(CreateProject);
        return;
    }
    // On success the combo is cleared and refilled, and Enter becomes the default button.
    fillProjectCombo(projects.result());
    setMainButtonsAutoDefault();
    ui->openProjectButton->setDefault(true);
    ui->createProjectButton->setDefault(false);
    ui->createProjectLoginButton->setDefault(false);
}

void LoginDialog::showIdleLogout(int minutes)
{
    // A message that is already showing, such as a database failure from loadProjects, is kept.
    if (!ui->loginMessageLabel->text().isEmpty())
        return;
    // One minute picks the singular text, and %1 becomes the minute count; for example, 5 gives
    // the plural text with 5.
    ui->loginMessageLabel->setText(
        (minutes == 1 ? tableText(TextSection::IDS_String, "singleidleLogoutMessage")
                      : tableText(TextSection::IDS_String, "idleLogoutMessage"))
            .arg(minutes));
}

void LoginDialog::fillProjectCombo(const QString &names)
{
    ui->projectNameComboBox->clear();
    if (names.isEmpty())
        return;
    // Names arrive as one field list, and each one is unescaped before it is shown.
    for (const QString &name : FieldList::split(names))
        ui->projectNameComboBox->addItem(FieldList::unescapeLong(name));
    // Selects the last opened project only on an exact, case-sensitive match; otherwise the first
    // added item stays current.
    const QString last = LastOpenedProject::read();
    if (last.isEmpty())
        return;
    const int index =
        ui->projectNameComboBox->findText(last, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->projectNameComboBox->setCurrentIndex(index);
}

// Only these three are toggled; the credential fields always stay editable.
void LoginDialog::setLoginControlsEnabled(bool enabled)
{
    ui->openProjectButton->setEnabled(enabled);
    ui->createProjectButton->setEnabled(enabled);
    ui->projectNameComboBox->setEnabled(enabled);
}

// All three buttons become auto-default, and the callers then choose which one is the default.
void LoginDialog::setMainButtonsAutoDefault()
{
    ui->createProjectButton->setAutoDefault(true);
    ui->openProjectButton->setAutoDefault(true);
    ui->createProjectLoginButton->setAutoDefault(true);
}

void LoginDialog::updateDefaultButton(int mode)
{
    setMainButtonsAutoDefault();
    ui->openProjectButton->setDefault(mode == OpenProject);
    ui->createProjectButton->setDefault(mode == CreateProject);
    // Mode 2, or any value other than 0 and 1, makes the create page's Enter the default.
    ui->createProjectLoginButton->setDefault(mode != OpenProject && mode != CreateProject);
}

QString LoginDialog::userName() const
{
    // Leading and trailing blanks are trimmed, so a name made only of blanks counts as empty.
    return ui->userNameLoginText->text().trimmed();
}

QString LoginDialog::password() const
{
    // Escaped for the request's field list; blanks are kept as typed.
    return FieldList::escapeLong(ui->passwordLoginText->text());
}

QString LoginDialog::projectName() const
{
    // createMode is set by the button handlers right before they call this.
    const QString name =
        createMode ? ui->creatProjectNameText->text() : ui->projectNameComboBox->currentText();
    return FieldList::escapeLong(name.trimmed());
}

void LoginDialog::applyEnablingRule()
{
    // Every edit clears the last failure message and the warnings before checking again.
    ui->loginMessageLabel->clear();
    ui->usernameWarningLabel->setEnabled(false);
    ui->passwordWarningLabel->setEnabled(false);
    ui->projectnameWarningLabel->setEnabled(false);
    setLoginControlsEnabled(false);
    // The user name is checked after trimming, the password as typed, so a password of blanks
    // still enables the buttons.
    if (userName().isEmpty() || ui->passwordLoginText->text().isEmpty())
        return;
    setLoginControlsEnabled(true);
    // With the placeholder listed there is nothing to open, so only Add New is enabled.
    if (ui->projectNameComboBox->findText(placeholder(),
                                          Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        ui->openProjectButton->setEnabled(false);
}

void LoginDialog::on_userNameLoginText_textEdited(QString)
{
    applyEnablingRule();
}

void LoginDialog::on_passwordLoginText_textEdited(QString)
{
    applyEnablingRule();
}

void LoginDialog::showLoginFailure(int code, const ErrorInfo &error)
{
    // Codes 451, 503 and 506 give the same text, but only 506 enables the user-name warning; 507
    // enables the password warning.
    QString text;
    switch (code) {
    case 451:
    case 503:
        text = tableText(TextSection::IDS_String, "InvalidUsername");
        break;
    case 504:
        text = tableText(TextSection::IDS_String, "openProjectFailed");
        break;
    case 506:
        text = tableText(TextSection::IDS_String, "InvalidUsername");
        ui->usernameWarningLabel->setEnabled(true);
        break;
    case 507:
        text = tableText(TextSection::IDS_String, "InvalidPassword");
        ui->passwordWarningLabel->setEnabled(true);
        break;
    // Any other code, 0 included, takes its message from the database cause in error.
    default:
        text = databaseFailureText(error);
        break;
    }
    ui->loginMessageLabel->setText(text);
    // Both credentials are cleared and the buttons disabled, so the user must type both again
    // before retrying.
    ui->passwordLoginText->clear();
    ui->userNameLoginText->clear();
    setLoginControlsEnabled(false);
    ui->userNameLoginText->setFocus();
}

void LoginDialog::on_openProjectButton_clicked()
{
    // Makes projectName read the combo's current text.
    createMode = false;
    const Command opened =
        controller->openProject(userName(), password(), projectName(), AccessLevel);
    // A non-zero code is passed on to showLoginFailure.
    if (opened.errorInfo().code() != 0) {
        showLoginFailure(opened.errorInfo().code(), opened.errorInfo());
        return;
    }
    // Stores the project that the successful open made current, so the next fillProjectCombo
    // preselects it.
    LastOpenedProject::write(GeneralUtilities::projectParameters().projectName());
    accept();
}

// The base text, then base1, base2, ...: the first that no listed project has,
// without regard to case.
QString LoginDialog::proposedProjectName() const
{
    // If base and base1 are both listed, in any case, the first match gives base1 and the scan
    // restarts, the next gives base2, and with no further match base2 is returned.
    const QString base = tableText(TextSection::loginDialogTitleLabel, "newProject");
    QString candidate = base;
    int counter = 0;
    for (int index = 0; index < ui->projectNameComboBox->count(); ++index) {
        if (ui->projectNameComboBox->itemText(index).compare(candidate, Qt::CaseInsensitive) == 0) {
            candidate = base + QString::number(++counter);
            // With the loop's ++index this restarts at 0, so each new candidate is checked against
            // the whole list regardless of order.
            index = -1;
        }
    }
    return candidate;
}

void LoginDialog::on_createProjectButton_clicked()
{
    // The credentials are checked before the create page is shown.
    const Command user = controller->validateUser(userName(), password(), AccessLevel);
    // The proposed name is filled in before the check, so it is also there after a failed attempt.
    ui->creatProjectNameText->setText(proposedProjectName());
    const int code = user.errorInfo().code();
    if (code != 0) {
        // Add New maps 451 like any failure of the database.
        showLoginFailure(code == 451 ? 0 : code, user.errorInfo());
        return;
    }
    // Page 1's Enter becomes the default so that Return creates the project.
    updateDefaultButton(CreateProjectLogin);
    ui->loginStackedWidget->setCurrentIndex(1);
    // Selecting the whole proposal lets typing replace it.
    ui->creatProjectNameText->selectAll();
    ui->creatProjectNameText->setFocus();
    ui->createProjectLoginButton->setEnabled(true);
}

void LoginDialog::on_createProjectLoginButton_clicked()
{
    // A new attempt clears the project-name warning left by an earlier refusal.
    ui->projectnameWarningLabel->setEnabled(false);
    // The validator cannot rule out the placeholder text, so it is rejected here, ignoring case.
    if (ui->creatProjectNameText->text().trimmed().compare(placeholder(), Qt::CaseInsensitive) ==
        0) {
        ui->projectMessageLabel->setText(tableText(TextSection::IDS_String, "invalidProjectName"));
        ui->creatProjectNameText->selectAll();
        return;
    }
    // Makes projectName read the create page's field.
    createMode = true;
    const Command created = controller->createProject(projectName());
    const int code = created.errorInfo().code();
    if (code == 0) {
        LastOpenedProject::write(GeneralUtilities::projectParameters().projectName());
        accept();
        return;
    }
    QString text;
    // A refusal stays on the create page and shows its message in projectMessageLabel, not in the
    // login message.
    if (code == 503) {
        text = tableText(TextSection::IDS_String, "InvalidUsername");
    } else if (code == 505) {
        // Only code 505 enables the project-name warning.
        text = tableText(TextSection::IDS_String, "invalidProjectName");
        ui->projectnameWarningLabel->setEnabled(true);
    } else {
        text = databaseFailureText(created.errorInfo());
    }
    ui->projectMessageLabel->setText(text);
    // The field is cleared and the button disabled until on_creatProjectNameText_textEdited sees
    // non-blank text.
    ui->creatProjectNameText->clear();
    ui->creatProjectNameText->setFocus();
    ui->createProjectLoginButton->setEnabled(false);
}

void LoginDialog::on_creatProjectNameText_textEdited(QString text)
{
    ui->projectMessageLabel->clear();
    ui->projectnameWarningLabel->setEnabled(false);
    // Each edit clears the message and warning and enables create only for non-blank text.
    ui->createProjectLoginButton->setEnabled(!text.trimmed().isEmpty());
}

void LoginDialog::on_cancelLoginButton_clicked()
{
    // An empty list is recognized by the placeholder at index 0.
    const bool empty =
        ui->projectNameComboBox->count() > 0 &&
        ui->projectNameComboBox->itemText(0).compare(placeholder(), Qt::CaseInsensitive) == 0;
    // Back on page 0, Add New is the default for an empty list and Enter otherwise.
    updateDefaultButton(empty ? CreateProject : OpenProject);
    ui->projectMessageLabel->clear();
    ui->loginStackedWidget->setCurrentIndex(0);
    ui->usernameWarningLabel->setEnabled(false);
    ui->passwordWarningLabel->setEnabled(false);
    ui->projectnameWarningLabel->setEnabled(false);
}

void LoginDialog::on_exitLoginButton_clicked()
{
    // The controller is told before close, which rejects the dialog.
    controller->closeApplication(CloseKind::ExitLoginDialog);
    close();
}

void LoginDialog::disablePaste()
{
    // Anything already typed is dropped along with the paste.
    ui->passwordLoginText->clear();
}

bool LoginDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->passwordLoginText && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Combines the event's modifiers with the application's current state, so Control counts
        // when either one reports it.
        const bool control =
            (key->modifiers() | QGuiApplication::keyboardModifiers()) & Qt::ControlModifier;
        // Returning true swallows Ctrl+V in the password field.
        if (key->key() == Qt::Key_V && control)
            return true;
    }
    // All other events go through the frameless base's handling.
    return FramelessDialog::eventFilter(watched, event);
}
