#pragma once

#include <QTableWidgetItem>

// A table item that sorts firmware versions part by part as numbers, so 1.9
// comes before 1.10 and 2.0.1 after 1.99.99.
class QFirmwareItem : public QTableWidgetItem
{
public:
    explicit QFirmwareItem(QString text);

    bool operator<(const QTableWidgetItem &other) const override;

    // The order of two version texts. Where every compared part is equal, the
    // version with fewer parts comes first, then the texts decide, so the
    // order is strict and a descending sort is the exact reverse.
    static bool versionLess(const QString &left, const QString &right);
};
