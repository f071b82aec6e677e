// The project settings page.
#include "ui/shell/MainWindow.h"

#include <QDebug>

// The project's saved settings become the current project parameters, which
// idle logout and the device commands' confirmations read.
void MainWindow::loadProjectParameters()
{
    const Command parameters = controller.getProjectParameters();
    if (parameters.errorInfo().code() != 0)
        qDebug() << "Error while reading the project settings:" << parameters.errorInfo().code();
}
