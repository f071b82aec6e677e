#pragma once

#include <QFileDevice>
#include <QSaveFile>

// Writes a file whole or not at all. QSaveFile alone is not enough: its
// commit() reports success after a flush that failed (a full disk) and puts
// an empty file in place of the old one. Here every write and the flush are
// checked; on any failure the target stays as it was and no temporary file is
// left beside it.
class WholeFile
{
public:
    explicit WholeFile(const QString &path);

    bool open();
    // False from the first failed write on; later writes are not tried.
    bool write(const QByteArray &bytes);
    bool commit();

    // Why it failed; QFileDevice::ResourceError for a full disk.
    QFileDevice::FileError error() const { return failure; }
    QString errorString() const { return file.errorString(); }

    // The three steps in one: NoError when the file holds `bytes`.
    static QFileDevice::FileError write(const QString &path, const QByteArray &bytes);

    // The words for a write that failed with `error` where they say more than
    // the caller's own text (a full disk), else the empty text.
    static QString failureText(int error);

private:
    void fail();

    QSaveFile file;
    QFileDevice::FileError failure = QFileDevice::NoError;
};
