#pragma once

#include "services/dorvik/inference/HttpHeaders.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pellum::dorvik {

//! The text that stands in for a credential wherever one would have been shown.
inline constexpr const char* kMaskedSecret = "***";

//! The credentials that \a headers carry: the token of "Authorization" (after its scheme,
//! and the whole value), "x-api-key" and "x-goog-api-key".
QStringList credentialsOf(const HttpHeaders& headers);

//! \a text with every occurrence of each of \a secrets replaced by kMaskedSecret. Secrets
//! shorter than four characters are left alone: they would mask ordinary words.
QString maskSecrets(QString text, const QStringList& secrets);

} // namespace pellum::dorvik
