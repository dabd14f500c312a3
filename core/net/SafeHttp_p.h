#pragma once

//! \file
//! The checked HTTP client of link previews: every request goes to an address that the
//! address policy allows, redirects are followed by hand and re-checked.

#include "core/async/Future.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace pellum::net::detail {

//! What the response must be for its body to be read.
enum class BodyKind {
    page, //!< text/html, 8 s for the head and for each chunk, 2 MiB
    image //!< jpeg or png, 8 s for the whole response, 10 MiB
};

struct HttpResponse
{
    QUrl url; //!< the address that answered, after redirects
    int status = 0;
    QString contentType; //!< lower-cased
    QByteArray body;     //!< read only for a 2xx response of the wanted type
    bool bodyRead = false;
    bool overLimit = false; //!< the body grew past the cap; body is incomplete
};

//! GETs \a url with redirects followed by hand (at most five). Absent when a host on the
//! way is refused, a redirect has no location or leads elsewhere than http(s), or there
//! are too many redirects. Fails on network errors and time-outs.
Future<std::optional<HttpResponse>> checkedGet(QUrl url, BodyKind kind);

} // namespace pellum::net::detail
