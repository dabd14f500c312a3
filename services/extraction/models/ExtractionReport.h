#pragma once

#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/models/ExtractionReportItems.h"

#include <QtCore/QString>

#include <optional>
#include <utility>
#include <vector>

namespace pellum::extraction {

//! \brief Whether the agent went through the whole stretch of a chunk.
enum class ReportOutcome {
    //! Every message of the stretch was gone through.
    done,
    //! It stopped before the end; stoppedAfter names the last message gone through.
    partial,
    //! Something kept it from the work; the note says what.
    blocked,
    //! No outcome, or one that is none of the above.
    unknown,
};

//! The outcome's name ("done", "partial", "blocked", "unknown").
QString reportOutcomeName(ReportOutcome outcome);
//! "done", "partial" or "blocked" exactly as written; anything else is unknown.
ReportOutcome reportOutcomeFromText(const QString& text);

//! \brief Texts by room, in the order the rooms were first given; setting a room again
//! replaces its text in place.
class RoomTexts
{
public:
    using Entry = std::pair<QString, QString>;

    void set(const QString& room, QString text);
    const QString* find(const QString& room) const;
    bool contains(const QString& room) const { return find(room) != nullptr; }
    bool isEmpty() const { return m_entries.empty(); }
    const std::vector<Entry>& entries() const { return m_entries; }

    bool operator==(const RoomTexts& other) const = default;

private:
    std::vector<Entry> m_entries;
};

//! \brief The model's report of one chunk: how far it got, a summary and digest of each
//! chat, per-collection digests, open items and content that fits no collection.
//!
//! "Room" is the room uid as the rendered messages carry it; "collection" is a
//! collection's name as the agent's tools offer it. Immutable; the queries return copies.
class ExtractionReport
{
public:
    //! Everything empty, outcome unknown.
    ExtractionReport() = default;

    //! The report tool's arguments, read leniently: null (no arguments) gives the empty
    //! report; texts of another JSON type count as absent and outcomes match exactly.
    //! FormatError naming the key when a list key holds something other than a list, an
    //! element of one is not an object, or an item's text field (or "message_ids") is
    //! present with the wrong type; also when the arguments are not an object.
    static ExtractionReport fromToolCall(const Json& arguments);

    //! "outcome", "stopped_after" (when set), "note" (when not empty), "window_summary",
    //! "digest" (when not empty), "summaries" (when a room has a summary or a digest),
    //! "collections", "open_items", "unmatched" (when not empty).
    Json toJson() const;

    //! The first collection digest of \a collection (for \a room when given); failing
    //! that the room's chat digest (with a room) or the room-less digest. None for an
    //! empty text.
    std::optional<QString> digestFor(const QString& collection, const std::optional<QString>& room = {}) const;
    //! The open items of \a collection in order, only those of \a room when given.
    std::vector<ExtractionOpenItem> openItemsFor(const QString& collection,
                                                 const std::optional<QString>& room = {}) const;
    //! A copy in which what has no room is given to \a room: the window summary and the
    //! digest become the room's unless it has its own, and room-less digests and items
    //! take the room. With no room the copy equals the report.
    ExtractionReport attributedTo(const std::optional<QString>& room) const;
    //! A copy with \a items appended to the unmatched items.
    ExtractionReport withUnmatched(const std::vector<ExtractionUnmatched>& items) const;

    const QString& windowSummary() const { return m_windowSummary; }
    const RoomTexts& roomSummaries() const { return m_roomSummaries; }
    const QString& digest() const { return m_digest; }
    const RoomTexts& roomDigests() const { return m_roomDigests; }
    const std::vector<ExtractionDigest>& collectionDigests() const { return m_collectionDigests; }
    const std::vector<ExtractionOpenItem>& openItems() const { return m_openItems; }
    const std::vector<ExtractionUnmatched>& unmatched() const { return m_unmatched; }
    ReportOutcome outcome() const { return m_outcome; }
    //! Never empty.
    const std::optional<QString>& stoppedAfter() const { return m_stoppedAfter; }
    const QString& note() const { return m_note; }

    bool operator==(const ExtractionReport& other) const = default;

private:
    QString m_windowSummary;
    RoomTexts m_roomSummaries;
    QString m_digest;
    RoomTexts m_roomDigests;
    std::vector<ExtractionDigest> m_collectionDigests;
    std::vector<ExtractionOpenItem> m_openItems;
    std::vector<ExtractionUnmatched> m_unmatched;
    ReportOutcome m_outcome = ReportOutcome::unknown;
    std::optional<QString> m_stoppedAfter;
    QString m_note;
};

} // namespace pellum::extraction
