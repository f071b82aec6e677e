#include "ui/shell/MainWindow.h"

#include "app/XmlInterface.h"
#include "ui/shell/MainWindowTexts.h"
#include "ui_mainwindow.h"

#include <QDebug>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    initManageDevicesTexts();
    initConfigureTexts();
    initToolTips();
    initConfigureAndReports();
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::initManageDevicesTexts()
{
    loadTexts(TextLoader::ManageDevices);
}

void MainWindow::initConfigureTexts()
{
    loadTexts(TextLoader::Configure);
}

void MainWindow::initToolTips()
{
    loadTexts(TextLoader::ToolTips);
}

void MainWindow::loadTexts(TextLoader loader)
{
    XmlInterface *strings = XmlInterface::instance();
    for (const MainWindowText &row : mainWindowTexts()) {
        if (row.loader == loader)
            applyText(row, strings->getValue(QLatin1String(row.context), QLatin1String(row.key)));
    }
}

// A key missing from the string table yields an empty value, which is set all the
// same: the form's English default is not kept.
void MainWindow::applyText(const MainWindowText &row, const QString &value)
{
    if (row.target == TextTarget::DeviceType) {
        deviceTypeTexts[row.index] = value;
        return;
    }
    QWidget *widget = findChild<QWidget *>(QLatin1String(row.widget));
    if (!widget) {
        qWarning() << "MainWindow texts: no widget named" << row.widget;
        return;
    }
    switch (row.target) {
    case TextTarget::Text:
        widget->setProperty("text", value);
        break;
    case TextTarget::Title:
        widget->setProperty("title", value);
        break;
    case TextTarget::FittedText:
        widget->setProperty("text", value);
        widget->adjustSize();
        break;
    case TextTarget::CountText: {
        QString text = value;
        const int marker = text.indexOf(QLatin1String("%1"));
        if (marker >= 0)
            text.replace(marker, 2, QStringLiteral("0"));
        widget->setProperty("text", text);
        break;
    }
    case TextTarget::ToolTip:
        widget->setToolTip(value);
        break;
    case TextTarget::TabText:
        if (auto *tabs = qobject_cast<QTabWidget *>(widget))
            tabs->setTabText(row.index, value);
        break;
    case TextTarget::ItemText:
        if (auto *toolBox = qobject_cast<QToolBox *>(widget))
            toolBox->setItemText(row.index, value);
        break;
    case TextTarget::HeaderLabel:
        if (auto *table = qobject_cast<QTableWidget *>(widget)) {
            // The form's item keeps its font and alignment.
            if (QTableWidgetItem *item = table->horizontalHeaderItem(row.index))
                item->setText(value);
            else
                table->setHorizontalHeaderItem(row.index, new QTableWidgetItem(value));
        }
        break;
    case TextTarget::FirmwareHeader:
        firmwareHeaderLabels.append(value);
        if (auto *table = qobject_cast<QTableWidget *>(widget))
            table->setHorizontalHeaderLabels(firmwareHeaderLabels);
        break;
    case TextTarget::DeviceType:
        break;
    }
}
