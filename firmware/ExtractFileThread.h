#pragma once

#include <QStringList>
#include <QThread>

// Adds the package files chosen in the firmware update dialog to the store,
// as command 70 does (FirmwareStore::addPackage), on its own thread. The
// dialog is its parent and watches finished(); refusals() names the packages
// that were not added, with their reasons, once it has finished.
class ExtractFileThread : public QThread
{
    Q_OBJECT

public:
    explicit ExtractFileThread(QObject *parent);
    // Stops the work (a running 7z is killed) and waits for it.
    ~ExtractFileThread() override;

    void setFileList(const QStringList &list);
    // The refusal texts, read after finished().
    QStringList refusals() const { return m_refusals; }

protected:
    void run() override;

private:
    QStringList m_fileList;
    QStringList m_refusals;
};
