#pragma once

#include "ui/dialogs/FramelessDialog.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QStringList>

#include <functional>

class Controller;
class CustomTable;
class QButtonGroup;
class QLabel;
class QScrollArea;
class QThread;
class QVBoxLayout;
class Ui_UpdateFirmwareDialog;

// The choice of firmware packages for the devices checked in the grid: one
// table per device model lists that model's packages of the store, one row
// each; the user picks one per model (or, with several models, none), the
// mode (together or one after another) and applies. New package files can be
// added from here; the Controller unpacks them on a thread of their own.
//
// Applying closes the dialog and then emits modelDeviceUpdate() with the two
// strings of the update command: the device ids each followed by "|" and the
// mode word, and the chosen versions each followed by "|". A downgrade is
// asked about first; "no" emits reopenFirmwareUpdateDialog().
class UpdateFirmwareDialog : public FramelessDialog
{
    Q_OBJECT

public:
    UpdateFirmwareDialog(Controller *controller, QWidget *parent = nullptr);
    // Stops and awaits a running unpacking thread.
    ~UpdateFirmwareDialog() override;

    // The current firmware of every selected device, by model.
    void setDeviceMap(const QMultiMap<QString, QString> &modelFirmware);
    // The selected devices (id → model); (re)builds the tables from the store.
    void populateFirmwareTable(const QMap<QString, QString> &deviceModels);
    // `countText` is the string table's text with %1 still open: it is filled
    // here with the number of selected devices (one device has its own text).
    void setLabelTexts(const QString &title, const QString &countText, const QString &message);

    // True when `chosen` is older than `current`, compared part by part as
    // numbers for as many parts as `chosen` has.
    static bool isDowngrade(const QString &current, const QString &chosen);
    // True when the model that each file name names is one of the selected
    // devices' models.
    bool matchesModel(const QStringList &paths) const;

    // The file chooser (tests replace it): the chosen paths, empty when
    // cancelled; `folder` gets the folder the chooser ended in.
    using FileChooser = std::function<QStringList(QWidget *parent, const QString &startFolder,
                                                  const QString &filter, QString *folder)>;
    static void setFileChooser(FileChooser chooser);

    // What the tables offer, for tests and the owner: per table its model and
    // the rows' version texts as listed (empty for the "don't update" row).
    QStringList tableModelNames() const { return tableModels; }
    QList<CustomTable *> firmwareTables() const { return modelTables; }
    bool isExtracting() const { return extractThread != nullptr; }

signals:
    void modelDeviceUpdate(QString deviceID, QString firmware);
    void reopenFirmwareUpdateDialog();

private slots:
    void on_updateFirmwareButton_clicked();
    void on_addFirmwareFileButton_clicked();
    void on_updateTogetherRadio_toggled(bool) {}
    void on_updateSequentiallyRadio_toggled(bool) {}
    void updateSelectedRow(bool checked, int row);
    void extractCompleted();
    void firmwareUpdateTableClicked(int column);

protected:
    void retranslate() override;

private:
    struct PackageRow
    {
        bool dontUpdate = false;
        QString version; // as shown
        QDate date;
        QString count;  // empty for 0
        QString listed; // the version text as the store lists it
    };

    void initTexts();
    void clearTables();
    void buildFirmwareTable(const QStringList &firmwareLists);
    // Orders the package rows of a table (the "don't update" row stays on top)
    // and writes them into it, keeping the checked package checked.
    void sortTable(int table, int column, Qt::SortOrder order);
    void fillRows(int table, int checkedRow);
    void colourRow(CustomTable *table, int row, bool checked);
    int checkedRow(int table) const;
    // The compare text of a chosen version (Kestrix-NX dome packages carry
    // their version in the manifest).
    static QString displayedVersion(const QString &model, const QString &listed);

    Ui_UpdateFirmwareDialog *ui;
    Controller *controller;
    QMap<QString, QString> deviceModels;
    QMultiMap<QString, QString> modelFirmware;
    QList<CustomTable *> modelTables;
    QStringList tableModels;
    QList<QLabel *> modelLabels;
    QList<QButtonGroup *> buttonGroups;
    QList<QList<PackageRow>> tableRows;
    QScrollArea *scrollArea = nullptr;
    QWidget *scrollContent = nullptr;
    QVBoxLayout *scrollLayout = nullptr;
    QThread *extractThread = nullptr;
    int sortColumn = -1;
    bool sortToggle = true;
};
