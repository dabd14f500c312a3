#include "core/net/AddressPolicy.h"

#include <QtCore/QStringList>

#include <array>

namespace pellum::net {

namespace {

struct V4Range
{
    quint32 base;
    int prefix;
};

constexpr quint32 ip4(quint32 a, quint32 b, quint32 c, quint32 d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}

constexpr std::array<V4Range, 16> kBlockedV4 = {{
    {ip4(0, 0, 0, 0), 8},       // "this network", unspecified
    {ip4(10, 0, 0, 0), 8},      // private
    {ip4(100, 64, 0, 0), 10},   // shared address space (CGNAT)
    {ip4(127, 0, 0, 0), 8},     // loopback
    {ip4(169, 254, 0, 0), 16},  // link-local, cloud metadata services
    {ip4(172, 16, 0, 0), 12},   // private
    {ip4(192, 0, 0, 0), 24},    // protocol assignments
    {ip4(192, 0, 2, 0), 24},    // documentation
    {ip4(192, 88, 99, 0), 24},  // 6to4 relay anycast
    {ip4(192, 168, 0, 0), 16},  // private
    {ip4(198, 18, 0, 0), 15},   // benchmarking
    {ip4(198, 51, 100, 0), 24}, // documentation
    {ip4(203, 0, 113, 0), 24},  // documentation
    {ip4(224, 0, 0, 0), 4},     // multicast
    {ip4(240, 0, 0, 0), 4},     // reserved, broadcast
    {ip4(255, 255, 255, 255), 32},
}};

bool inRange(quint32 address, const V4Range& range)
{
    const quint32 mask = range.prefix == 0 ? 0 : ~quint32(0) << (32 - range.prefix);
    return (address & mask) == (range.base & mask);
}

bool isBlockedV4(quint32 address)
{
    for (const V4Range& range : kBlockedV4) {
        if (inRange(address, range))
            return true;
    }
    return false;
}

quint32 embeddedV4(const Q_IPV6ADDR& a, int offset)
{
    return (quint32(a[offset]) << 24) | (quint32(a[offset + 1]) << 16) | (quint32(a[offset + 2]) << 8)
        | quint32(a[offset + 3]);
}

bool zeros(const Q_IPV6ADDR& a, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (a[i] != 0)
            return false;
    }
    return true;
}

bool isBlockedV6(const Q_IPV6ADDR& a)
{
    // ::/96 (unspecified, loopback, the old IPv4-compatible form) and ::ffff:0:0/96.
    if (zeros(a, 0, 12))
        return true;
    if (zeros(a, 0, 10) && a[10] == 0xff && a[11] == 0xff)
        return isBlockedV4(embeddedV4(a, 12));
    // 64:ff9b::/96 NAT64 carries an IPv4 address in its last four bytes.
    if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xff && a[3] == 0x9b && zeros(a, 4, 12))
        return isBlockedV4(embeddedV4(a, 12));
    // 2002::/16 6to4 carries one in bytes 2 to 5.
    if (a[0] == 0x20 && a[1] == 0x02)
        return isBlockedV4(embeddedV4(a, 2));
    if (a[0] == 0xff) // multicast
        return true;
    if ((a[0] & 0xfe) == 0xfc) // unique local fc00::/7
        return true;
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) // link-local fe80::/10
        return true;
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0xc0) // old site-local fec0::/10
        return true;
    if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0d && a[3] == 0xb8) // documentation
        return true;
    if (a[0] == 0x01 && zeros(a, 1, 8)) // discard-only 100::/64
        return true;
    return false;
}

bool isPrivateDottedPair(const QString& host)
{
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    bool aOk = false;
    bool bOk = false;
    const int a = parts[0].toInt(&aOk);
    const int b = parts[1].toInt(&bOk);
    if (!aOk || !bOk)
        return false;
    return a == 10 || a == 127 || (a == 192 && b == 168) || (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31);
}

} // namespace

bool AddressPolicy::isBlocked(const QHostAddress& address)
{
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol:
        return isBlockedV4(address.toIPv4Address());
    case QAbstractSocket::IPv6Protocol:
        return isBlockedV6(address.toIPv6Address());
    default:
        return true; // nothing we can judge is something we do not contact
    }
}

bool AddressPolicy::isPrivateHostText(const QString& host)
{
    QString h = host.trimmed().toLower();
    if (h.startsWith(u'[') && h.endsWith(u']'))
        h = h.mid(1, h.size() - 2);
    if (h.endsWith(u'.'))
        h.chop(1);
    if (h.isEmpty() || h == QStringLiteral("localhost"))
        return true;
    if (h.startsWith(QStringLiteral("::ffff:")) && !h.mid(7).contains(u':'))
        h = h.mid(7);
    QHostAddress literal;
    if (literal.setAddress(h))
        return isBlocked(literal);
    if (isPrivateDottedPair(h))
        return true;
    // A name: judged after it is resolved. Text with ':' that is no address cannot be
    // contacted as a host either.
    return h.contains(u':');
}

} // namespace pellum::net
