#pragma once

#include "services/dorvik/inference/HttpHeaders.h"

#include <QtCore/QString>

#include <optional>

namespace pellum::dorvik {

//! The telemetry fields of a conversation that every model request carries.
struct RequestTelemetry
{
    //! The conversation's own id: the session id when it has none.
    QString conversationId;
    std::optional<QString> sessionId;
    std::optional<QString> traceId;
    std::optional<QString> spanId;
    std::optional<QString> parentId;
    std::optional<QString> spanName;
    bool isAutopilot = false;
    std::optional<QString> modelUse;
};

//! What a request's headers are made of besides the conversation.
struct RequestHeaderSources
{
    //! The provider's own headers (its credential).
    HttpHeaders providerHeaders;
    //! The uid of the selected workspace; none when no workspace is selected.
    std::optional<QString> organisationUid;
    //! The ISO 8601 time of the stored routing copy; none when nothing is stored.
    std::optional<QString> routingUpdatedAt;
};

//! \brief The headers of one model request, in this order (a later one replaces an equal
//! name in place): content type, accept and user agent; the provider's headers;
//! "x-org-uid"; "x-routing-updated-at"; then "x-session-id" (always), "x-trace-id",
//! "x-span-id", "x-parent-id", "x-span-name" (each when set), "x-autopilot" (always) and
//! "x-model-use" (when set).
HttpHeaders requestHeaders(const RequestHeaderSources& sources, const RequestTelemetry& telemetry);

//! The default provider headers: "Authorization: Bearer <key>" when there is a key.
HttpHeaders bearerHeaders(const std::optional<QString>& apiKey);

} // namespace pellum::dorvik
