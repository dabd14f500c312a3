#pragma once

#include "services/extraction/models/ExtractionJson.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::extraction {

//! \brief The notes of one chat for one collection, where the collection needs more
//! than the chat's digest; the digest takes the place of the chat's for that collection.
struct ExtractionDigest
{
    //! The chat; none when the report gave none. Never empty.
    std::optional<QString> room;
    //! Collection name as the agent's tools offer it; empty when absent.
    QString collection;
    QString digest;

    //! "room" trimmed (empty gives none), "collection" untrimmed, "digest" trimmed.
    //! FormatError naming the key when one of them is present but not text.
    static ExtractionDigest fromJson(const Json& json);
    //! "room" (only when set), "collection", "digest".
    Json toJson() const;

    bool operator==(const ExtractionDigest& other) const = default;
};

//! \brief Something a chat started but did not finish: what is known so far, what is
//! missing and the messages it was described in. Room states keep lists of these.
struct ExtractionOpenItem
{
    std::optional<QString> room;
    //! Name of the collection the item would belong to; empty when absent.
    QString collection;
    QString summary;
    std::vector<QString> messageIds;

    //! "room" trimmed (empty gives none), "collection" and "summary" untrimmed,
    //! "message_ids" each element as its text. FormatError naming the key for a text
    //! key that is present but not text, or a "message_ids" that is not a list.
    static ExtractionOpenItem fromJson(const Json& json);
    //! "room" (only when set), "collection", "summary", "message_ids".
    Json toJson() const;

    bool operator==(const ExtractionOpenItem& other) const = default;
};

//! \brief Chat content that fits no collection, with where it would belong.
struct ExtractionUnmatched
{
    std::optional<QString> room;
    QString whatItIs;
    QString why;
    //! Never empty.
    std::optional<QString> belongsIn;
    std::vector<QString> messageIds;

    //! "room", "what_it_is", "why", "belongs_in" trimmed (an empty room or belongs_in
    //! gives none), "message_ids" as for open items; FormatError as for open items.
    static ExtractionUnmatched fromJson(const Json& json);
    //! "room" (only when set), "what_it_is", "why", "belongs_in" (only when set),
    //! "message_ids".
    Json toJson() const;

    bool operator==(const ExtractionUnmatched& other) const = default;
};

} // namespace pellum::extraction
