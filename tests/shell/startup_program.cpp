// The program as app/main.cpp starts it, pointed at a program directory and
// watched for its login dialog (for bench_startup): startup_program <directory>
#include "StartupWatch.h"

#include "app/ProgramEntry.h"
#include "app/base/AppPaths.h"

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    AppPaths::setDirectory(QString::fromLocal8Bit(argv[1]));
    StartupWatch watch;
    return ProgramEntry::run();
}
