#pragma once

#include <QtCore/QString>
#include <QtNetwork/QHostAddress>

namespace pellum::net {

//! \brief Which hosts and addresses a link preview may contact.
//!
//! Links in messages come from other people, so a preview must never reach the user's
//! own machine or network: loopback, private, link-local, shared (CGNAT), unspecified,
//! multicast, documentation and other reserved ranges are refused, including their
//! IPv4-mapped, 6to4 and NAT64 forms.
class AddressPolicy
{
public:
    //! Whether \a address lies in a range that must not be contacted.
    static bool isBlocked(const QHostAddress& address);

    //! Whether \a host, by its text alone, must not be contacted: "localhost", a
    //! literal address (any numeric form, such as "127.1" or "2130706433") that
    //! isBlocked(), and the dotted four-part forms with a private first pair.
    static bool isPrivateHostText(const QString& host);
};

} // namespace pellum::net
