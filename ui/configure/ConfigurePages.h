#pragma once

#include <QStringList>

class QListWidget;
class QListWidgetItem;

// The name proposed for a new entry: the base, or the base followed directly
// by the first counter (1, 2, ...) that differs, without regard to case, from
// every existing entry.
QString proposedName(const QString &base, const QStringList &existing);

// The texts of a list's entries, in order.
QStringList entryTexts(const QListWidget *list);

// True when an entry other than `current` has `name`, without regard to case.
bool otherEntryNamed(const QListWidget *list, const QListWidgetItem *current, const QString &name);
