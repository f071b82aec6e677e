#pragma once

#include <QString>

namespace LogText {
// `text` from outside the program (a LAN host's request, a device's answer)
// made safe for one debug line: every control character (CR, LF, tab, NUL,
// ESC, DEL, the C1 range) and the Unicode line and paragraph separators are
// written as escapes ("\r", "\n", "\t", "\x1b", "\u2028"), so that no input
// can end the line and forge another. Everything else stays as it is.
QString escaped(const QString &text);
} // namespace LogText
