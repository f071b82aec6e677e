// The reference of bench_startup: a minimal Qt dialog (a label and a button),
// linked with Qt Widgets alone and watched the same way as the program.
#include "StartupWatch.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    StartupWatch watch;
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("User name")));
    layout->addWidget(new QPushButton(QStringLiteral("Log in")));
    return dialog.exec() == QDialog::Rejected ? 0 : 1;
}
