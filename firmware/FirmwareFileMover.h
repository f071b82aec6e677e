#pragma once

#include <QString>
#include <QStringList>

// Moves entries (package files and unpacked folders) from one firmware store
// folder to the other. Both folders end with "/"; names are joined to them
// directly. A file that exists on both sides is never overwritten: when the
// two hold the same bytes the source copy is deleted, else both stay and the
// refusal is logged.
class FirmwareFileMover
{
public:
    QString sourceFolder;
    QString targetFolder;

    // Each name: a folder's contents or a file; a missing name is skipped.
    // True when nothing was refused.
    bool moveEntries(const QStringList &names);
    // False when the file was refused or could not be moved (it stays then).
    bool moveFile(const QString &name);
    // Creates the target folder when missing and moves everything into it;
    // the source folder goes when it is empty at the end.
    bool moveFolder(const QString &name);
    bool moveFolderContents(const QString &name);
    // Removes a folder with everything in it (links are removed, never
    // followed); true when it is gone.
    static bool removeFolder(const QString &path);
    // True when both files hold the same bytes.
    static bool sameContent(const QString &first, const QString &second);
};
