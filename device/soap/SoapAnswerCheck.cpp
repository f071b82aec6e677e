#include "device/soap/SoapAnswerCheck.h"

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

QByteArray unchunk(const QByteArray &data)
{
    QByteArray out;
    int at = 0;
    while (at < data.size()) {
        const int lineEnd = data.indexOf("\r\n", at);
        if (lineEnd < 0)
            break;
        bool ok = false;
        const int size = data.mid(at, lineEnd - at).split(';').first().trimmed().toInt(&ok, 16);
        if (!ok || size <= 0)
            break;
        out += data.mid(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
    return out;
}
} // namespace

QByteArray httpBody(const QByteArray &received)
{
    int start = 0;
    for (;;) {
        const int end = received.indexOf(kHeaderEnd, start);
        if (end < 0)
            return QByteArray();
        const QByteArray head = received.mid(start, end - start);
        start = end + kHeaderEnd.size();
        // "HTTP/1.1 100 Continue" and other interim answers precede the real one.
        const int lineEnd = head.indexOf("\r\n");
        const QList<QByteArray> statusLine = (lineEnd < 0 ? head : head.left(lineEnd)).split(' ');
        if (statusLine.size() >= 2 && statusLine[1].startsWith('1'))
            continue;
        const QByteArray body = received.mid(start);
        return head.toLower().contains("transfer-encoding: chunked") ? unchunk(body) : body;
    }
}

int check(const QByteArray &received, const QByteArray &serviceNamespace)
{
    QXmlStreamReader xml(httpBody(received));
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
