#pragma once

#include "app/base/TableText.h"

#include <vector>

// Where a string-table text of the main window goes.
enum class TextTarget
{
    Text,           // the widget's "text" property (labels, buttons, check boxes)
    Title,          // a group box's title
    TabText,        // `index` is the tab of vexaMainTab
    ItemText,       // `index` is the tool-box item
    ToolTip,        // the widget's tool tip
    HeaderLabel,    // `index` is the column of the table's existing header item
    CountText,      // the text with its first "%1" replaced by 0
    FittedText,     // the text, then the label is sized to it
    FirmwareHeader, // appended to MainWindow::firmwareHeaderLabels
    DeviceType,     // MainWindow::deviceTypeTexts[index]; no widget
};

// Which of MainWindow's text loaders applies a row.
enum class TextLoader
{
    ManageDevices,
    Configure,
    ToolTips
};

struct MainWindowText
{
    TextLoader loader;
    const char *widget;
    TextTarget target;
    int index;
    TextSection context;
    const char *key;
};

// Every text that the main window's loaders take from the string table, in the
// order they apply them.
const std::vector<MainWindowText> &mainWindowTexts();
