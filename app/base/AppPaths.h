#pragma once

#include <QString>

// The program reads and writes everything relative to its own directory.
// Tests point it at a temporary directory with setDirectory().
class AppPaths
{
public:
    // The program's directory, with forward slashes and no trailing slash.
    static QString directory();
    // Replaces the program's directory (tests, tools); an empty text restores
    // the directory of the running executable.
    static void setDirectory(const QString &directory);

    static QString database();     // "orvanevexa.db"
    static QString stringTable();  // "Ovexa.xml"
    static QString settingsFile(); // "Ovexa.ini"
    static QString helpFile();     // "VexaHelp.html"

    static QString firmwareFolder(); // "Firmware"
    static QString archiveFolder();  // "Archive"
    static QString scriptsFolder();  // "Scripts"
    static QString templateFolder(); // "Template"
    static QString videoFolder();    // "videofile"

    // The folders the program keeps its files in, in a fixed order.
    static QStringList folders();

    // The absolute path of `name` inside `folder` when `name` is a plain file
    // name (no separator, not "." or "..") that resolves inside the folder;
    // the empty text otherwise.
    static QString plainFileIn(const QString &folder, const QString &name);

private:
    static QString inDirectory(const char *name);
};
