#pragma once

//! \file
//! Hooks for tests of link previews only: a fixture server on the loopback interface is
//! exactly what the address policy refuses, so tests name their own resolver and the
//! addresses that may pass. The program never includes this header.

#include "core/async/Future.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtNetwork/QHostAddress>

#include <functional>

namespace pellum::net::testing {

using Resolver = std::function<Future<QList<QHostAddress>>(const QString& host)>;

//! Replaces the system resolver for host names (not for literal addresses).
void setResolver(Resolver resolver);

//! Addresses that the address policy lets through although they are blocked.
void setExemptAddresses(QList<QHostAddress> addresses);

//! Back to the system resolver and the plain policy.
void resetHooks();

} // namespace pellum::net::testing
