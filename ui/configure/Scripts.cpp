// The scripts page: Lua scripts named in the project database, each kept as a
// UTF-8 file in the Scripts folder.
#include "app/base/AppPaths.h"
#include "app/base/TableText.h"
#include "app/base/WholeFile.h"
#include "ui/configure/ConfigurePages.h"
#include "ui/dialogs/CommandDeviceDialog.h"
#include "ui/dialogs/addScriptDialog.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QDir>
#include <QFile>

namespace {
// Writes the whole text or leaves the file as it was: NoError when written.
QFileDevice::FileError writeScriptFile(const QString &path, const QString &text)
{
    if (path.isEmpty() || !QDir().mkpath(AppPaths::scriptsFolder()))
        return QFileDevice::OpenError;
    return WholeFile::write(path, text.toUtf8());
}
} // namespace

QString MainWindow::scriptFilePath(const QString &name) const
{
    if (name.isEmpty())
        return QString();
    return AppPaths::plainFileIn(AppPaths::scriptsFolder(), name + QStringLiteral(".lua"));
}

// Read-only, so that a missing file is reported rather than created empty.
bool MainWindow::loadScriptFile(const QString &name, QString *text) const
{
    text->clear();
    const QString path = scriptFilePath(name);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *text = QString::fromUtf8(file.readAll());
    return true;
}

void MainWindow::showScriptMessage(const QString &text)
{
    ui->scriptMessageLabel->setText(text);
}

void MainWindow::enterEmptyScriptState()
{
    ui->scriptStackWidget->setCurrentIndex(1);
    ui->applyScriptButton->setEnabled(false);
    ui->applyScriptButton->setToolTip(tableText(TextSection::ToolTip, "noScriptAvailable"));
}

void MainWindow::on_manageScriptList_currentItemChanged(QListWidgetItem *current,
                                                        QListWidgetItem *previous)
{
    ui->scriptMessageLabel->clear();
    if (previous && newScriptPending) {
        newScriptPending = false;
        delete ui->manageScriptList->takeItem(ui->manageScriptList->row(previous));
        if (ui->manageScriptList->count() == 0)
            enterEmptyScriptState();
        else
            ui->scriptStackWidget->setCurrentIndex(0);
    }
    if (current) {
        ui->scriptStackWidget->setCurrentIndex(0);
        QString text;
        const bool found = loadScriptFile(current->text(), &text);
        ui->scriptNameLineEdit->setText(current->text());
        ui->scriptNameLineEdit->setFocus();
        scriptEdited = false;
        ui->scriptContentTextEdit->setPlainText(text);
        // After the text: putting it in clears the page's message.
        if (!found)
            showScriptMessage(tableText(TextSection::vexaDefaultLocation, "scriptNotExists"));
    } else {
        enterEmptyScriptState();
    }
    ui->addScriptButton->setEnabled(true);
    ui->deleteScriptButton->setEnabled(true);
    ui->saveScriptButton->setEnabled(false);
    ui->cancelScriptButton->setEnabled(false);
}

void MainWindow::on_addScriptButton_clicked()
{
    const Command templates = controller.getTemplates();
    QStringList names;
    for (const QString &file : FieldList::split(templates.result()))
        if (!file.isEmpty())
            names << file.section(QLatin1Char('.'), 0, 0);
    addScriptDialog dialog(this);
    dialog.addScriptRow(names);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name =
        proposedName(tableText(TextSection::vexaDefaultLocation, "defaultScriptName"),
                     entryTexts(ui->manageScriptList));
    auto *item = new QListWidgetItem(name);
    ui->manageScriptList->addItem(item);
    ui->manageScriptList->setCurrentItem(item);
    ui->scriptNameLineEdit->setText(name);
    const QStringList chosen = dialog.selectedScripts();
    const QString content = chosen.isEmpty()
                                ? QString()
                                : controller.getTemplateContent(FieldList::join(chosen)).result();
    scriptEdited = true;
    ui->scriptContentTextEdit->setPlainText(content);
    // An empty template text changes nothing, so the new entry is made
    // saveable here.
    on_scriptNameLineEdit_textEdited(name);
    newScriptPending = true;
}

void MainWindow::on_saveScriptButton_clicked()
{
    ui->saveScriptButton->setEnabled(false);
    const QString name = ui->scriptNameLineEdit->text().trimmed();
    // A file that could not be written says why where the words say more.
    const auto refuse = [this](const TextKey &text, int fileError = QFileDevice::NoError) {
        const QString words = WholeFile::failureText(fileError);
        showScriptMessage(words.isEmpty() ? tableText(text) : words);
        // The typed name and text stay for another try.
        ui->saveScriptButton->setEnabled(true);
        ui->cancelScriptButton->setEnabled(true);
    };
    if (name.isEmpty()) {
        showScriptMessage(tableText(TextSection::IDS_String, "EmptyScriptName"));
        return;
    }
    const QString text = ui->scriptContentTextEdit->toPlainText();
    QListWidgetItem *current = ui->manageScriptList->currentItem();
    if (!current)
        return;
    const QString newPath = scriptFilePath(name);
    if (newPath.isEmpty()) {
        refuse({TextSection::IDS_String, "scriptNameInvalid"});
        return;
    }
    if (otherEntryNamed(ui->manageScriptList, current, name)) {
        ui->cancelScriptButton->setEnabled(true);
        showScriptMessage(tableText(TextSection::IDS_String, "scriptNameExists"));
        return;
    }
    ui->scriptMessageLabel->clear();

    if (newScriptPending) {
        const int rc = controller.addScript(name);
        if (rc != 0) {
            qDebug() << "error occured while adding script is: " << rc;
            refuse({TextSection::IDS_String, "scriptSaveRefused"});
            return;
        }
        if (const int error = writeScriptFile(newPath, text)) {
            // No script without its file.
            controller.deleteScript(name);
            refuse({TextSection::IDS_String, "scriptFileFailed"}, error);
            return;
        }
    } else {
        const QString oldName = current->text();
        const int rc = controller.editScript(oldName, name);
        if (rc != 0) {
            qDebug() << "Error occured while editing the script is: " << rc;
            refuse({TextSection::IDS_String, "scriptSaveRefused"});
            return;
        }
        const QString oldPath = scriptFilePath(oldName);
        const bool renamed = oldName != name && QFile::exists(oldPath);
        if (renamed && !QFile::rename(oldPath, newPath)) {
            controller.editScript(name, oldName);
            refuse({TextSection::IDS_String, "scriptFileFailed"});
            return;
        }
        if (const int error = writeScriptFile(newPath, text)) {
            if (renamed)
                QFile::rename(newPath, oldPath);
            if (oldName != name)
                controller.editScript(name, oldName);
            refuse({TextSection::IDS_String, "scriptFileFailed"}, error);
            return;
        }
    }
    current->setText(name);
    ui->scriptNameLineEdit->setText(name);
    ui->cancelScriptButton->setEnabled(false);
    ui->addScriptButton->setEnabled(true);
    ui->deleteScriptButton->setEnabled(true);
    ui->applyScriptButton->setEnabled(true);
    ui->applyScriptButton->setToolTip(QString());
    // The settings panel of the Manage Devices tab lists the scripts.
    panelRefreshPending = true;
    on_deviceGridTable_currentCellChanged(
        ui->deviceGridTable->currentRow(), ui->deviceGridTable->currentColumn(),
        ui->deviceGridTable->currentRow(), ui->deviceGridTable->currentColumn());
    newScriptPending = false;
}

void MainWindow::on_cancelScriptButton_clicked()
{
    QListWidget *list = ui->manageScriptList;
    if (newScriptPending && list->count() > 0) {
        newScriptPending = false;
        ui->scriptNameLineEdit->clear();
        ui->scriptContentTextEdit->clear();
        delete list->takeItem(list->currentRow());
        scriptEdited = false;
    } else if (list->count() == 0) {
        enterEmptyScriptState();
    } else if (QListWidgetItem *current = list->currentItem()) {
        ui->scriptNameLineEdit->setText(current->text());
        QString text;
        if (!loadScriptFile(current->text(), &text))
            return;
        scriptEdited = false;
        ui->scriptContentTextEdit->setPlainText(text);
    }
    ui->saveScriptButton->setEnabled(false);
    ui->cancelScriptButton->setEnabled(false);
    ui->addScriptButton->setEnabled(true);
    ui->deleteScriptButton->setEnabled(true);
}

void MainWindow::on_deleteScriptButton_clicked()
{
    QListWidget *list = ui->manageScriptList;
    QListWidgetItem *current = list->currentItem();
    if (list->count() == 0 || !current)
        return;
    const QString name = current->text();
    CommandDeviceDialog dialog(CommandDeviceDialog::DeleteScript, this);
    dialog.setDoNotShowVisible(false);
    dialog.setMessageText(QLatin1Char('"') + name + QLatin1Char('"'));
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (newScriptPending) {
        // Never stored: nothing to delete but the entry.
        newScriptPending = false;
        delete list->takeItem(list->row(current));
        return;
    }
    const int rc = controller.deleteScript(name);
    if (rc != 0) {
        qDebug() << "error occurred while deleting the script is: " << rc;
        showScriptMessage(tableText(TextSection::IDS_String, "scriptSaveRefused"));
        return;
    }
    const QString path = scriptFilePath(name);
    if (QFile::exists(path) && !QFile::remove(path)) {
        qDebug() << "Error occured while removing file from directory";
        // The entry and its row stay together.
        controller.addScript(name);
        showScriptMessage(tableText(TextSection::IDS_String, "scriptFileFailed"));
        return;
    }
    if (list->row(current) == 0) {
        scriptEdited = false;
        ui->scriptNameLineEdit->clear();
        ui->scriptContentTextEdit->clear();
    }
    delete list->takeItem(list->row(current));
    newScriptPending = false;
}

void MainWindow::on_scriptNameLineEdit_textEdited(const QString &)
{
    ui->scriptMessageLabel->clear();
    ui->saveScriptButton->setEnabled(true);
    ui->cancelScriptButton->setEnabled(true);
    ui->addScriptButton->setEnabled(false);
    ui->deleteScriptButton->setEnabled(false);
}

void MainWindow::on_scriptContentTextEdit_textChanged()
{
    ui->scriptMessageLabel->clear();
    if (scriptEdited) {
        ui->saveScriptButton->setEnabled(true);
        ui->cancelScriptButton->setEnabled(true);
        ui->addScriptButton->setEnabled(false);
        ui->deleteScriptButton->setEnabled(false);
    }
    scriptEdited = true;
}
