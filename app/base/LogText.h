#pragma once

#include <QString>

namespace LogText {
// `text` from outside the program (a LAN host's request, a device's answer)
// made safe for one debug line, one code point at a time: every control
// character (CR, LF, tab, NUL, ESC, DEL, the C1 range), the Unicode line and
// paragraph separators, the format characters of every plane (bidirectional
// overrides and isolates, zero-width marks, tag characters, musical format
// characters) and any half of a surrogate pair are written as escapes ("\r",
// "\n", "\t", "\x1b", "\u2028", "\u202e", "\U000e0041", "\ud800"), so that no
// input can end the line and forge another, reorder what a reader sees of
// the rest of it, or hide text in it. Everything else stays as it is.
QString escaped(const QString &text);
} // namespace LogText
