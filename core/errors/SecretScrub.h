#pragma once

#include <QtCore/QString>

namespace pellum {

//! \brief \a text with what must not reach a log or an error report replaced by "[scrubbed]":
//! the values of URL query parameters, bearer tokens, the values of key, token, secret and
//! password fields ("api_key=…", "\"token\": \"…\""), and API keys of the form "sk-…".
//! The rest of the text stays, so the failure can still be read.
QString scrubSecrets(const QString& text);

} // namespace pellum
