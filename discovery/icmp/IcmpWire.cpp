#include "discovery/icmp/IcmpWire.h"

#include <cstring>

namespace IcmpWire {

quint16 internetChecksum(const QByteArray &data)
{
    quint32 sum = 0;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    int i = 0;
    // Words in memory order, as they go on the wire.
    for (; i + 1 < data.size(); i += 2) {
        quint16 word;
        std::memcpy(&word, bytes + i, 2);
        sum += word;
    }
    if (i < data.size())
        sum += bytes[i];
    sum = (sum >> 16) + (sum & 0xffff);
    sum += sum >> 16;
    return quint16(~sum);
}

QByteArray buildEchoRequest(quint16 identifier, quint16 sequence, quint32 tick)
{
    QByteArray packet(RequestSize, '\0');
    auto *b = reinterpret_cast<uchar *>(packet.data());
    b[0] = 8; // echo request
    b[1] = 0;
    b[4] = uchar(identifier & 0xff);
    b[5] = uchar(identifier >> 8);
    b[6] = uchar(sequence & 0xff);
    b[7] = uchar(sequence >> 8);
    for (int i = 0; i < 4; ++i)
        b[12 + i] = uchar(tick >> (8 * i));
    for (int i = 0; i < 32; ++i)
        b[16 + i] = uchar(0x20 + i);
    const quint16 sum = internetChecksum(packet);
    std::memcpy(b + 2, &sum, 2);
    return packet;
}

EchoReply parseDatagram(const uchar *buffer, qsizetype got, quint32 sender)
{
    EchoReply reply;
    reply.sender = sender;
    if (got < 20)
        return reply;
    const int headerLength = (buffer[0] & 0x0f) * 4;
    reply.ttl = buffer[8];
    if (headerLength < 20 || got < headerLength + 16)
        return reply;
    const uchar *icmp = buffer + headerLength;
    reply.isEchoReply = icmp[0] == 0 && icmp[1] == 0;
    reply.identifier = quint16(icmp[4] | (icmp[5] << 8));
    reply.sequence = quint16(icmp[6] | (icmp[7] << 8));
    reply.tick = quint32(icmp[12]) | (quint32(icmp[13]) << 8) | (quint32(icmp[14]) << 16) |
                 (quint32(icmp[15]) << 24);
    return reply;
}

} // namespace IcmpWire
