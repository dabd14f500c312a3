#pragma once

#include "services/collection/models/CollectionJson.h"

#include <QtCore/QString>

#include <cstddef>
#include <optional>

namespace pellum::collection {

//! \brief Which media the AI reads for a collection. Whatever is not stored is on.
struct MediaPolicy
{
    bool image = true;
    bool audio = true;
    bool pdf = true;

    //! A missing or null object, or a missing or null flag, reads as on.
    static MediaPolicy fromJson(const Json* json);
    //! All three flags, in the order image, audio, pdf.
    Json toJson() const;
    bool isDefault() const { return image && audio && pdf; }
    //! The flag-wise "or": what any of two collections reads.
    MediaPolicy unite(const MediaPolicy& other) const;
    MediaPolicy copyWith(std::optional<bool> audio, std::optional<bool> image, std::optional<bool> pdf) const;
    //! "MediaPolicy(image: true, audio: false, pdf: true)".
    QString toString() const;

    bool operator==(const MediaPolicy& other) const = default;
};

std::size_t qHash(const MediaPolicy& policy, std::size_t seed = 0);

} // namespace pellum::collection
