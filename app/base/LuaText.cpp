#include "app/base/LuaText.h"

namespace LuaText {

QString escapeForDoubleQuotes(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('\''))
            out += QLatin1Char('\\') + QString(c);
        else if (code < 0x20 || code == 0x7f)
            out += QStringLiteral("\\%1").arg(code, 3, 10, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace LuaText
