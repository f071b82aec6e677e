// A package add as a separate process, for the start after an add that was
// killed: package_add <program directory> <package>. Without a terminal of
// its own, 7z asks its standard input for the password of an encrypted
// package and waits there until it is killed.
#include "app/base/AppPaths.h"
#include "firmware/FirmwareStore.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 3)
        return 2;
    ::setsid();
    AppPaths::setDirectory(QString::fromLocal8Bit(argv[1]));
    const QString refusal = FirmwareStore::addPackage(QString::fromLocal8Bit(argv[2]), {});
    std::printf("%s\n", qPrintable(refusal));
    return refusal.isEmpty() ? 0 : 1;
}
