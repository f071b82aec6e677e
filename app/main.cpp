#include "app/AppPaths.h"
#include "app/XmlInterface.h"
#include "request/Command.h"
#include "resources/AppResources.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    registerCommandMetaType();
    AppResources::install();

    QTextStream out(stdout);
    const QString title = XmlInterface::instance()->getValue(
        QStringLiteral("loginDialogTitleLabel"), QStringLiteral("loginDialogTitleLabel"));
    if (title.isEmpty()) {
        out << "The string table " << AppPaths::stringTable()
            << " could not be read; see the error above." << Qt::endl;
    } else {
        out << "String table loaded from " << AppPaths::stringTable() << " (\"" << title << "\")."
            << Qt::endl;
    }
    out << "The login dialog and the main window are not built yet; exiting." << Qt::endl;

    XmlInterface::deleteInstance();
    return 0;
}
