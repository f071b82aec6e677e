/*
 * Name helpers for list pages. proposedName tries base, base1, base2 and so on until it meets no
 * existing name in any case: "Group" with "group" and "Group1" taken gives "Group2". The other two
 * read a QListWidget's item texts.
 */
#include "ui/configure/ConfigurePages.h"

#include <QListWidget>

QString proposedName(const QString &base, const QStringList &existing)
{
    QString candidate = base;
    int counter = 0;
    while (existing.contains(candidate, Qt::CaseInsensitive))
        candidate = base + QString::number(++counter);
    return candidate;
}

QStringList entryTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

bool otherEntryNamed(const QListWidget *list, const QListWidgetItem *current, const QString &name)
{
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem *item = list->item(i);
        if (item != current && item->text().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
