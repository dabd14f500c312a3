/*
 * Maps a platform name to a ProviderKind and, from that kind, to the media it reads, its public
 * API address and a concrete provider object. providerFor runs the chain: the name is resolved
 * first, so an unsupported one throws before anything is built, and the kind then picks both the
 * fallback URL and the class.
 */
#include "services/dorvik/inference/backends/InferenceProviders.h"

#include "core/errors/Errors.h"
#include "services/dorvik/inference/rest/providers/AnthropicProvider.h"
#include "services/dorvik/inference/rest/providers/OpenAiProvider.h"
#include "services/dorvik/inference/rest/providers/VertexProvider.h"

namespace pellum::dorvik {

ProviderKind providerKindFor(const QString& platform)
{
    // The comparison is exact and case-sensitive, so "OpenAI" ends in the ArgumentError below.
    if (platform == QLatin1String("openai") || platform == QLatin1String("openai-compat"))
        return ProviderKind::openAi;
    if (platform == QLatin1String("vertex"))
        return ProviderKind::vertex;
    if (platform == QLatin1String("anthropic"))
        return ProviderKind::anthropic;
    throw ArgumentError("Unsupported API platform: " + platform.toStdString());
}

MediaModalities mediaKindsOf(ProviderKind kind)
{
    if (kind == ProviderKind::anthropic)
        return {MediaModality::image, MediaModality::document};
    return {MediaModality::image, MediaModality::audio, MediaModality::document};
}

QString defaultBaseUrl(ProviderKind kind)
{
    switch (kind) {
    case ProviderKind::openAi: return QStringLiteral("https://api.openai.com/v1");
    case ProviderKind::vertex: return QString::fromLatin1(VertexProvider::kPublicApiBaseUrl);
    // Anthropic leaves the switch for the return after it, which gives the function a value on
    // every path.
    case ProviderKind::anthropic: break;
    }
    return QStringLiteral("https://api.anthropic.com/v1");
}

std::shared_ptr<LlmProvider> providerFor(const ProviderContext& context, std::optional<QString> apiKey,
                                         std::optional<QString> baseUrl, LanguageModel model, const QString& platform)
{
    const ProviderKind kind = providerKindFor(platform);
    // Only an absent baseUrl takes the default; one that is present but empty is handed to the
    // provider as it is.
    QString base = baseUrl.value_or(defaultBaseUrl(kind));
    switch (kind) {
    case ProviderKind::openAi:
        return std::make_shared<OpenAiProvider>(context, std::move(model), std::move(base), std::move(apiKey));
    case ProviderKind::vertex:
        return std::make_shared<VertexProvider>(context, std::move(model), std::move(base), std::move(apiKey));
    case ProviderKind::anthropic: break;
    }
    return std::make_shared<AnthropicProvider>(context, std::move(model), std::move(base), std::move(apiKey));
}

} // namespace pellum::dorvik
