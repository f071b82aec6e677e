// ovexa-dbbuild: makes a new project database "orvanevexa.db" from the
// schema and seed SQL files. The administrator's password is read from the
// first line of standard input, so that it never shows in a process list.

#include "app/base/AppPaths.h"
#include "app/base/XmlInterface.h"
#include "database/DatabaseBuilder.h"
#include "request/command/ProjectRecords.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ovexa-dbbuild"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Makes a new project database from schema.sql and seed.sql. An existing file is "
        "never replaced."));
    parser.addHelpOption();
    const QCommandLineOption sqlOption(QStringLiteral("sql"),
                                       QStringLiteral("Folder with schema.sql and seed.sql."),
                                       QStringLiteral("folder"));
    const QCommandLineOption stringsOption(
        QStringLiteral("strings"),
        QStringLiteral("Folder with the string table Ovexa.xml (default: the --sql folder); "
                       "it gives the default device login of new projects."),
        QStringLiteral("folder"));
    const QCommandLineOption outputOption(QStringLiteral("output"),
                                          QStringLiteral("The database file to make."),
                                          QStringLiteral("file"));
    const QCommandLineOption passwordOption(
        QStringLiteral("admin-password-stdin"),
        QStringLiteral("Read the password of the administrator \"admin\" from the first line "
                       "of standard input."));
    parser.addOptions({sqlOption, stringsOption, outputOption, passwordOption});
    parser.process(application);

    QTextStream err(stderr);
    if (!parser.isSet(sqlOption) || !parser.isSet(outputOption) || !parser.isSet(passwordOption)) {
        err << "ovexa-dbbuild: --sql, --output and --admin-password-stdin are required\n";
        return 2;
    }
    const QString output = parser.value(outputOption);
    if (QFileInfo::exists(output)) {
        err << "ovexa-dbbuild: " << output << " exists already; it is left as it is\n";
        return 3;
    }

    QTextStream in(stdin);
    QString password = in.readLine();
    if (password.endsWith(QLatin1Char('\r')))
        password.chop(1);
    if (password.isEmpty()) {
        err << "ovexa-dbbuild: no administrator password on standard input\n";
        return 2;
    }

    // The default device login of new projects comes from the string table.
    const QString strings =
        parser.isSet(stringsOption) ? parser.value(stringsOption) : parser.value(sqlOption);
    AppPaths::setDirectory(strings);
    if (!QFileInfo::exists(AppPaths::stringTable())) {
        err << "ovexa-dbbuild: no string table at " << AppPaths::stringTable() << "\n";
        return 2;
    }
    const ProjectParameters defaults;
    XmlInterface::deleteInstance();

    const QString error =
        DatabaseBuilder::build(parser.value(sqlOption), output, password, defaults);
    password.fill(QLatin1Char(' '));
    if (!error.isEmpty()) {
        err << "ovexa-dbbuild: " << error << "\n";
        return 1;
    }
    QTextStream(stdout) << "ovexa-dbbuild: made " << QDir::cleanPath(output) << "\n";
    return 0;
}
