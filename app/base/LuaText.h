#pragma once

#include <QString>

namespace LuaText {
// `text` written for the inside of a double-quoted Lua string: backslash and
// both quotes escaped, every control character (newline, carriage return,
// NUL...) as a three-digit decimal escape, so that no text can end the
// string and run as code. Other characters stay as they are (Lua strings
// are bytes; the script is sent as UTF-8).
QString escapeForDoubleQuotes(const QString &text);
} // namespace LuaText
