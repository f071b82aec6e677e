#include "app/base/LogText.h"

namespace LogText {

namespace {

// Whether code point `code` is written as an escape: the controls, the line
// and paragraph separators, and the format characters of every plane (the
// tag characters U+E0000 to U+E007F and the musical format characters
// U+1D173 to U+1D17A hide or change text as the BMP ones do).
bool isControl(char32_t code)
{
    return code < 0x20 || (code >= 0x7f && code <= 0x9f);
}

bool needsEscape(char32_t code)
{
    return isControl(code) || code == 0x2028 || code == 0x2029 ||
           QChar::category(code) == QChar::Other_Format;
}

void appendEscape(QString &out, char32_t code)
{
    if (code == U'\r')
        out += QLatin1String("\\r");
    else if (code == U'\n')
        out += QLatin1String("\\n");
    else if (code == U'\t')
        out += QLatin1String("\\t");
    else if (isControl(code))
        out += QStringLiteral("\\x%1").arg(uint(code), 2, 16, QLatin1Char('0'));
    else if (code < 0x10000)
        out += QStringLiteral("\\u%1").arg(uint(code), 4, 16, QLatin1Char('0'));
    else
        out += QStringLiteral("\\U%1").arg(uint(code), 8, 16, QLatin1Char('0'));
}

} // namespace

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (needsEscape(code))
                appendEscape(out, code);
            else
                out += QStringView(text).mid(i, 2);
            ++i;
        } else if (c.isSurrogate()) {
            // Half a pair stands for no character; as it came it would be
            // written as a replacement character, hiding what was sent.
            appendEscape(out, c.unicode());
        } else if (needsEscape(c.unicode())) {
            appendEscape(out, c.unicode());
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace LogText
