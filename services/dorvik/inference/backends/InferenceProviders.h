#pragma once

#include "services/dorvik/inference/StepContract.h"
#include "services/dorvik/models/MediaModality.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

namespace pellum::dorvik {

//! The wire format a platform name selects.
enum class ProviderKind { openAi, vertex, anthropic };

//! `openAi` for "openai" and "openai-compat", `vertex` for "vertex", `anthropic` for
//! "anthropic"; ArgumentError "Unsupported API platform: <platform>" for any other text.
ProviderKind providerKindFor(const QString& platform);
//! What a provider of \a kind can read: image, audio and document, but no audio for
//! Anthropic.
MediaModalities mediaKindsOf(ProviderKind kind);
//! The public API a provider of \a kind talks to without a base URL of its own.
QString defaultBaseUrl(ProviderKind kind);

//! A provider of \a platform's kind for \a model at \a baseUrl (the kind's public API when
//! none), sending \a apiKey; fails as providerKindFor() does.
std::shared_ptr<LlmProvider> providerFor(const ProviderContext& context, std::optional<QString> apiKey,
                                         std::optional<QString> baseUrl, LanguageModel model, const QString& platform);

} // namespace pellum::dorvik
