/*
 * Reads, writes and combines the three media flags as plain values. A policy starts all on,
 * fromJson changes a flag only where the JSON stores one, and the other methods leave their object
 * as it is and return something new.
 */
#include "services/collection/models/MediaPolicy.h"

#include "services/collection/models/JsonRead_p.h"

#include <QtCore/QHashFunctions>

namespace pellum::collection {

MediaPolicy MediaPolicy::fromJson(const Json* json)
{
    MediaPolicy policy;
    if (!json || json->is_null())
        return policy;
    jsonread::object(*json, "A media policy");
    policy.image = jsonread::optionalBool(*json, "image").value_or(true);
    policy.audio = jsonread::optionalBool(*json, "audio").value_or(true);
    policy.pdf = jsonread::optionalBool(*json, "pdf").value_or(true);
    return policy;
}

Json MediaPolicy::toJson() const
{
    Json out = Json::object();
    out["image"] = image;
    out["audio"] = audio;
    out["pdf"] = pdf;
    return out;
}

MediaPolicy MediaPolicy::unite(const MediaPolicy& other) const
{
    return {image || other.image, audio || other.audio, pdf || other.pdf};
}

// The parameters run audio, image, pdf, while the struct runs image, audio, pdf, so a swapped
// argument still compiles. An unset argument keeps the current flag: on an all-on policy,
// copyWith(false, nullopt, nullopt) gives image on, audio off, pdf on.
MediaPolicy MediaPolicy::copyWith(std::optional<bool> audioFlag, std::optional<bool> imageFlag,
                                  std::optional<bool> pdfFlag) const
{
    return {imageFlag.value_or(image), audioFlag.value_or(audio), pdfFlag.value_or(pdf)};
}

QString MediaPolicy::toString() const
{
    auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("MediaPolicy(image: %1, audio: %2, pdf: %3)").arg(flag(image), flag(audio), flag(pdf));
}

std::size_t qHash(const MediaPolicy& policy, std::size_t seed)
{
    return qHashMulti(seed, policy.image, policy.audio, policy.pdf);
}

} // namespace pellum::collection
