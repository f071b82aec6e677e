#include "device/soap/SoapAnswerCheck.h"

#include "device/soap/SoapResult.h"

#include <QList>
#include <QXmlStreamReader>

namespace SoapAnswerCheck {

namespace {
const QByteArray kHeaderEnd = "\r\n\r\n";

bool isEnvelopeNamespace(QStringView uri)
{
    return uri == QLatin1String("http://schemas.xmlsoap.org/soap/envelope/") ||
           uri == QLatin1String("http://www.w3.org/2003/05/soap-envelope");
}

// The chunk sizes are the device's: read as unsigned 64-bit numbers and
// bounded before any position is computed from them.
bool unchunk(const QByteArray &data, QByteArray *out)
{
    qsizetype at = 0;
    while (at < data.size()) {
        const qsizetype lineEnd = data.indexOf("\r\n", at);
        if (lineEnd < 0)
            break;
        bool ok = false;
        const quint64 size =
            data.mid(at, lineEnd - at).split(';').first().trimmed().toULongLong(&ok, 16);
        if (!ok || size == 0)
            break;
        if (size > quint64(MaxAnswerBytes)) {
            out->clear();
            return false;
        }
        out->append(data.mid(lineEnd + 2, qsizetype(size)));
        at = lineEnd + 2 + qsizetype(size) + 2;
    }
    return true;
}
} // namespace

bool httpBody(const QByteArray &received, QByteArray *body)
{
    body->clear();
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = received.indexOf(kHeaderEnd, start);
        if (end < 0)
            return true;
        const QByteArray head = received.mid(start, end - start);
        start = end + kHeaderEnd.size();
        // "HTTP/1.1 100 Continue" and other interim answers precede the real one.
        const qsizetype lineEnd = head.indexOf("\r\n");
        const QList<QByteArray> statusLine = (lineEnd < 0 ? head : head.left(lineEnd)).split(' ');
        if (statusLine.size() >= 2 && statusLine[1].startsWith('1'))
            continue;
        const QByteArray rest = received.mid(start);
        if (!head.toLower().contains("transfer-encoding: chunked")) {
            *body = rest;
            return true;
        }
        return unchunk(rest, body);
    }
}

int check(const QByteArray &received, const QByteArray &serviceNamespace)
{
    QByteArray body;
    if (!httpBody(received, &body))
        return SoapResult::UnreadableAnswer;
    QXmlStreamReader xml(body);
    int depth = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (depth == 1) {
            if (xml.name() != QLatin1String("Envelope"))
                return 0; // no envelope: the runtime's result stands
            if (!isEnvelopeNamespace(xml.namespaceUri()))
                return 39;
            continue;
        }
        if (depth == 2 && xml.name() != QLatin1String("Body")) {
            xml.skipCurrentElement(); // a Header
            --depth;
            continue;
        }
        if (depth == 3) {
            if (xml.name() == QLatin1String("Fault") && isEnvelopeNamespace(xml.namespaceUri()))
                return 0;
            return xml.namespaceUri() == QLatin1String(serviceNamespace) ? 0 : 3;
        }
    }
    return 0;
}

} // namespace SoapAnswerCheck
