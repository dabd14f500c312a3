/*
 * Writes the sources of a model request's headers one after another into a single HttpHeaders, so
 * the order decides both the position of a header and whose value wins.
 */
#include "services/dorvik/inference/RequestHeaders.h"

namespace pellum::dorvik {

HttpHeaders requestHeaders(const RequestHeaderSources& sources, const RequestTelemetry& telemetry)
{
    HttpHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                        {QStringLiteral("Accept"), QStringLiteral("application/json")},
                        {QStringLiteral("User-Agent"), QStringLiteral("Varnel-App/1.0")}};
    // Comes after the three defaults, so a provider can replace Accept or the content type; what
    // is set below overrides the provider in turn.
    headers.setAll(sources.providerHeaders);
    if (sources.organisationUid)
        headers.set(QStringLiteral("x-org-uid"), *sources.organisationUid);
    if (sources.routingUpdatedAt)
        headers.set(QStringLiteral("x-routing-updated-at"), *sources.routingUpdatedAt);
    headers.set(QStringLiteral("x-session-id"), telemetry.sessionId.value_or(telemetry.conversationId));
    // An absent field sends no header at all, while one that is present but empty is still set.
    auto optional = [&headers](const char* name, const std::optional<QString>& value) {
        if (value)
            headers.set(QString::fromLatin1(name), *value);
    };
    optional("x-trace-id", telemetry.traceId);
    optional("x-span-id", telemetry.spanId);
    optional("x-parent-id", telemetry.parentId);
    optional("x-span-name", telemetry.spanName);
    headers.set(QStringLiteral("x-autopilot"), telemetry.isAutopilot ? QStringLiteral("true") : QStringLiteral("false"));
    optional("x-model-use", telemetry.modelUse);
    return headers;
}

HttpHeaders bearerHeaders(const std::optional<QString>& apiKey)
{
    // No key gives an empty list, not an Authorization header without a token.
    if (!apiKey)
        return {};
    return {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *apiKey}};
}

} // namespace pellum::dorvik
