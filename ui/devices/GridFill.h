#pragma once

#include <QString>

#include <array>
#include <map>
#include <set>

// The string-table texts a row's snapshot cell reads.
struct SnapshotCellTexts
{
    QString noVideoImageName;
    QString placeholderPath;
    QString noVideoToolTip;
};

// The texts of one record's cells, by column, as the grid shows them.
struct GridRowCells
{
    std::array<QString, 25> text;
    // The firmware cell is written only when the text has a version part.
    bool hasFirmware = false;
};

// What one tick of the start-up fill works out once for all of its rows:
// thousands of rows would otherwise look the same texts up, and ask the
// search lists for the same few values, once per row.
struct GridFillBatch
{
    SnapshotCellTexts snapshot;
    // Values each search list is known to hold since the tick began. Few
    // values, looked up for every row: ordered sets find them several times
    // faster than hashing the text.
    std::set<QString> listedModels;
    std::set<QString> listedFirmware;
    std::set<QString> listedTypes;
    // Firmware texts already read: whether each has a version part.
    std::map<QString, bool> firmwareHasVersion;
    // The rows the tick appended: their cells are announced as one change.
    int firstNewRow = -1;
    int lastNewRow = -1;
};
