#pragma once

#include <QByteArray>
#include <QtGlobal>

// The ICMP echo wire format: requests as this program sends them and the
// fields of a received datagram. No sockets here.
namespace IcmpWire {

constexpr int RequestSize = 48;
constexpr int ReplyBufferSize = 324;

struct EchoReply
{
    bool isEchoReply = false; // type 0, code 0
    quint32 sender = 0;       // host byte order
    int ttl = 0;
    quint16 identifier = 0;
    quint16 sequence = 0;
    quint32 tick = 0; // the echoed tick count
};

// The 48-byte echo request with its checksum.
QByteArray buildEchoRequest(quint16 identifier, quint16 sequence, quint32 tick);
// The Internet checksum of `data` (0 over a request whose checksum is set).
quint16 internetChecksum(const QByteArray &data);
// The fields of one received IPv4 datagram (IP header included) from
// `sender`; a datagram too short for a field leaves it at its default.
EchoReply parseDatagram(const uchar *datagram, qsizetype length, quint32 sender);

} // namespace IcmpWire
