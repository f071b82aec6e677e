#include "app/base/WholeFile.h"

#include "app/base/TableText.h"

WholeFile::WholeFile(const QString &path) : file(path) {}

bool WholeFile::open()
{
    if (file.open(QIODevice::WriteOnly))
        return true;
    fail();
    return false;
}

bool WholeFile::write(const QByteArray &bytes)
{
    if (failure != QFileDevice::NoError)
        return false;
    if (file.write(bytes) == bytes.size())
        return true;
    fail();
    return false;
}

bool WholeFile::commit()
{
    if (!file.isOpen())
        return false;
    // A write only fills the buffer: the disk's refusal comes with the flush.
    if (failure == QFileDevice::NoError && !file.flush())
        fail();
    if (failure != QFileDevice::NoError) {
        // Removes the temporary file now rather than when this object goes.
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (file.commit())
        return true;
    fail();
    return false;
}

void WholeFile::fail()
{
    failure = file.error() != QFileDevice::NoError ? file.error() : QFileDevice::WriteError;
}

QFileDevice::FileError WholeFile::write(const QString &path, const QByteArray &bytes)
{
    WholeFile file(path);
    if (file.open()) {
        file.write(bytes);
        file.commit();
    }
    return file.error();
}

QString WholeFile::failureText(int error)
{
    if (error == QFileDevice::ResourceError)
        return tableText(TextSection::IDS_String, "fileNoSpace");
    return QString();
}
