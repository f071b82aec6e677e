#pragma once

#include "ui/dialogs/FramelessDialog.h"

class Controller;
class ErrorInfo;
class QRegularExpressionValidator;
class QShortcut;
class Ui_LoginDialog;

// The window before every main window: open a project of the database with a
// user name and password, or create one. Accepted after a successful open or
// create (the project and user are then current); rejected by Exit, Escape or
// the window system.
class LoginDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

    // The main window's Controller of this login; not owned.
    void setController(Controller *controller);
    void loadProjects();
    // Says that the previous login ended after `minutes` without activity,
    // unless a message of the project list already shows.
    void showIdleLogout(int minutes);

    QString userName() const;
    // Not trimmed; "|" as the long escape.
    QString password() const;
    // The create page's name while creating, else the chosen project; trimmed,
    // "|" as the long escape.
    QString projectName() const;

    void initTexts();
    void fillProjectCombo(const QString &names);
    void setLoginControlsEnabled(bool enabled);
    // Which of the three main buttons is the default: Enter, Add New, or the
    // create page's Enter (any other mode).
    enum DefaultButton
    {
        OpenProject = 0,
        CreateProject = 1,
        CreateProjectLogin = 2,
    };
    void updateDefaultButton(int mode);

    // The entry of an empty project list; never a project name.
    static QString placeholder();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void retranslate() override;

private slots:
    void on_exitLoginButton_clicked();
    void on_creatProjectNameText_textEdited(QString text);
    void on_passwordLoginText_textEdited(QString text);
    void on_userNameLoginText_textEdited(QString text);
    void on_openProjectButton_clicked();
    void on_createProjectLoginButton_clicked();
    void on_createProjectButton_clicked();
    void on_cancelLoginButton_clicked();
    void disablePaste();

private:
    void applyEnablingRule();
    // The message of a refused login or create for `code`.
    // `error` gives the cause when the database refused the request.
    void showLoginFailure(int code, const ErrorInfo &error);
    QString proposedProjectName() const;
    void setMainButtonsAutoDefault();

    Ui_LoginDialog *ui;
    QRegularExpressionValidator *projectNameValidator = nullptr;
    bool createMode = false;
    Controller *controller = nullptr;
    QShortcut *pasteShortcut = nullptr;
};
