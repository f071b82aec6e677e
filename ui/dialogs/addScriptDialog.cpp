#include "ui/dialogs/addScriptDialog.h"

#include "app/base/TableText.h"
#include "ui/dialogs/CustomCheckBox.h"
#include "ui_addScriptDialog.h"

#include <QHBoxLayout>

addScriptDialog::addScriptDialog(QWidget *parent)
    : FramelessDialog(parent), ui(new Ui_addScriptDialog)
{
    ui->setupUi(this);
    makeFrameless();
    initTexts();
    connect(ui->scriptNameList, &CustomTable::space_key_pressed, this,
            &addScriptDialog::scriptSelectedUsingSpace);
    connect(ui->scriptNameList, &QTableWidget::cellClicked, this,
            &addScriptDialog::toggleCheckboxSelection);
    dragBy(ui->addNewScriptHeaderLabel);
}

addScriptDialog::~addScriptDialog()
{
    delete ui;
}

void addScriptDialog::addScriptRow(QStringList names)
{
    for (int i = 0; i < names.size(); ++i) {
        ui->scriptNameList->insertRow(i);
        auto *cell = new QWidget;
        auto *layout = new QHBoxLayout(cell);
        layout->setContentsMargins(5, 5, 5, 5);
        auto *box = new CustomCheckBox(i);
        box->setText(names[i]);
        // The table keeps the focus, so Space reaches it and not the box.
        box->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(box, 0, Qt::AlignLeft);
        ui->scriptNameList->setCellWidget(i, 0, cell);
        connect(box, &CustomCheckBox::setSelectedRow, this, &addScriptDialog::scriptSelected);
    }
}

QStringList addScriptDialog::selectedScripts() const
{
    return selectedScriptNames;
}

CustomCheckBox *addScriptDialog::checkBoxAt(int row) const
{
    QWidget *cell = ui->scriptNameList->cellWidget(row, 0);
    return cell ? cell->findChild<CustomCheckBox *>() : nullptr;
}

void addScriptDialog::scriptSelected(bool checked, int row)
{
    selectedCount = checked ? selectedCount + 1 : std::max(0, selectedCount - 1);
    ui->scriptNameList->setCurrentCell(row, 0);
    ui->addScriptButton->setEnabled(selectedCount > 0);
}

void addScriptDialog::scriptSelectedUsingSpace()
{
    const int row = ui->scriptNameList->currentRow();
    if (row < 0)
        return;
    if (CustomCheckBox *box = checkBoxAt(row))
        box->toggle();
}

void addScriptDialog::toggleCheckboxSelection(int row, int)
{
    if (row < 0)
        return;
    if (CustomCheckBox *box = checkBoxAt(row))
        box->toggle();
}

void addScriptDialog::on_addScriptButton_clicked()
{
    for (int row = 0; row < ui->scriptNameList->rowCount(); ++row) {
        const CustomCheckBox *box = checkBoxAt(row);
        if (box && box->isChecked())
            selectedScriptNames << box->text();
    }
    accept();
}

void addScriptDialog::retranslate()
{
    ui->retranslateUi(this);
}

void addScriptDialog::initTexts()
{
    ui->addNewScriptHeaderLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "addNewScriptHeaderLabel"));
    ui->selectScriptLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "selectScriptLabel"));
    ui->scriptNotificaitonLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "scriptNotificaitonLabel"));
    ui->addScriptButton->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "addScriptButton"));
    ui->cancelScriptButton->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "cancelScriptButton"));
}
