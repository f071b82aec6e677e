#pragma once

// The program's compiled-in resources: images under ":/UI/images/", the dialog
// style sheet under ":/UI/styles/" and the embedded Liberation Sans.
namespace AppResources {

// Registers the resource bundle and the embedded fonts, and substitutes them
// for "Arial", the font the forms ask for (Debian has no Arial; its fallback is
// wider and clips). Call once after the QApplication exists: the program's
// main and every test that shows a window call it. True when both fonts were
// registered.
bool install();

// The family name of the embedded font ("Liberation Sans").
const char *embeddedFamily();

} // namespace AppResources
