#pragma once

#include <QString>

// The sections of the string table "Ovexa.xml", in the reader's order
// (XmlInterface::contextNames()). Each name is the section's element name.
enum class TextSection
{
    manageDeviceTabPaneWidget,
    configureVexaTabPaneWidget,
    runReportTabPaneWidget,
    boreaDeviceModelList,
    deviceType,
    devicePlatform,
    ActivityLogText,
    aboutVexaTitleLabel,
    addDeviceResponseTitleLabel,
    noDeviceResponseTitleLabel,
    IDS_String,
    deleteProjectTitleLabel,
    loginDialogTitleLabel,
    ControllerModule,
    ToolTip,
    vexaDefaultLocation,
    httpErrors,
    webServiceError,
    httpModule,
    webServiceModule,
};

// The one way the program reads the string table: a section and a key in it.
// The section is its own type so that the two cannot be swapped. The key test
// finds every look-up and table row written as `TextSection::<name>, "<key>"`
// (or as `<Alias>, "<key>"` after `constexpr TextSection <Alias> =
// TextSection::<name>;` in the same file) and checks that the table has it:
// keep keys literal where they are written down.
QString tableText(TextSection section, const char *key);
QString tableText(TextSection section, const QString &key);

// A look-up kept for later (tables of texts).
struct TextKey
{
    TextSection section;
    const char *key;
};
QString tableText(const TextKey &text);

// The section's element name in the file.
const char *sectionName(TextSection section);
