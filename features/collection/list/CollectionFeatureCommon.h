#pragma once

#include <QtCore/QString>

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace pellum::collection {

//! "/home/collections/<uid>" with the uid URI-encoded, then "?" and the \a query pairs
//! (key=value, each URI-component encoded, joined by "&") when there are any.
QString collectionDetailsLocation(const QString& uid, const std::vector<std::pair<QString, QString>>& query = {});

//! "network" for a connection failure, a time-out, a failure of the web client or a
//! retryable authentication fetch failure; else "unknown".
std::string collectionFailureType(const std::exception_ptr& error);

} // namespace pellum::collection
