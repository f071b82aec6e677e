#pragma once

#include <QString>

namespace LogText {
// `text` from outside the program (a LAN host's request, a device's answer)
// made safe for one debug line: every control character (CR, LF, tab, NUL,
// ESC, DEL, the C1 range), the Unicode line and paragraph separators and the
// format characters (the bidirectional overrides and isolates, zero-width
// marks) are written as escapes ("\r", "\n", "\t", "\x1b", "\u2028",
// "\u202e"), so that no input can end the line and forge another, or reorder
// what a reader sees of the rest of it. Everything else stays as it is.
QString escaped(const QString &text);
} // namespace LogText
