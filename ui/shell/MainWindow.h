#pragma once

#include <QMainWindow>
#include <QMap>
#include <QStringList>

namespace Ui {
class MainWindow;
}
struct MainWindowText;
enum class TextLoader;

// The program's main window: its form and the texts it takes from the string
// table. The views of the three tabs are methods of this class too.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Device-type number (0 all, 1 camera, 2 encoder) to its text, for the grid
    // and the type filter.
    QMap<int, QString> deviceTypeTexts;
    // The firmware table's header texts; the firmware files page sets them again
    // whenever it rebuilds the table.
    QStringList firmwareHeaderLabels;

    void initManageDevicesTexts();
    void initConfigureTexts();
    void initToolTips();

private:
    void loadTexts(TextLoader loader);
    void applyText(const MainWindowText &row, const QString &value);

    Ui::MainWindow *ui;
};
