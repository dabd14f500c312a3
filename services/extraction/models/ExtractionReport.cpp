/*
 * Turns the arguments of a report tool call into an ExtractionReport, answers lookups by
 * collection and room, and writes the report back as JSON. fromToolCall checks the four lists and
 * their elements through the reportread functions, whose FormatError passes straight to the
 * caller, so no half-filled report gets out. Texts without a room become the window summary and
 * the digest, while the rest is kept per room in RoomTexts. attributedTo and withUnmatched work on
 * a copy and leave the report they are called on as it was. A lookup for a room doesn't see
 * room-less entries, so a report of one room's chunk goes through attributedTo first.
 */
#include "services/extraction/models/ExtractionReport.h"

#include "core/errors/Errors.h"
#include "services/extraction/models/ReportJsonRead_p.h"

#include <nlohmann/json.hpp>

#include <QtCore/QStringList>

namespace pellum::extraction {


QString reportOutcomeName(ReportOutcome outcome)
{
    switch (outcome) {
    case ReportOutcome::done: return QStringLiteral("done");
    case ReportOutcome::partial: return QStringLiteral("partial");
    case ReportOutcome::blocked: return QStringLiteral("blocked");
    // Leaves the switch so that the return below also covers a value outside the enum; without a
    // default label, compilers can warn when a new outcome is not handled here.
    case ReportOutcome::unknown: break;
    }
    return QStringLiteral("unknown");
}

ReportOutcome reportOutcomeFromText(const QString& text)
{
    // Compares with the names reportOutcomeName writes, so reading and writing can't drift apart.
    // The match is case-sensitive and untrimmed: "Done" gives unknown.
    for (ReportOutcome outcome : {ReportOutcome::done, ReportOutcome::partial, ReportOutcome::blocked}) {
        if (text == reportOutcomeName(outcome))
            return outcome;
    }
    return ReportOutcome::unknown;
}

void RoomTexts::set(const QString& room, QString text)
{
    // A linear scan over the entries keeps first-given order, which a hash would lose. Setting A,
    // B and then A again leaves A first, with its new text.
    for (Entry& entry : m_entries) {
        if (entry.first == room) {
            entry.second = std::move(text);
            return;
        }
    }
    m_entries.emplace_back(room, std::move(text));
}

// The pointer leads into the entry list, so a later set may leave it dangling; null means the room
// has no entry.
const QString* RoomTexts::find(const QString& room) const
{
    for (const Entry& entry : m_entries) {
        if (entry.first == room)
            return &entry.second;
    }
    return nullptr;
}

namespace extraction_report {

//! What one "summaries" entry says, trimmed; an empty room is a general entry.
struct SummaryEntry
{
    QString room;
    QString summary;
    QString digest;
};

// A room or summary of the wrong type throws, but a digest of the wrong type only counts as
// absent. Trimming here lets the callers test for blank text with isEmpty.
SummaryEntry summaryEntry(const Json& json, const std::string& where)
{
    SummaryEntry entry;
    entry.room = reportread::text(json, "room", where).value_or(QString()).trimmed();
    entry.summary = reportread::text(json, "summary", where).value_or(QString()).trimmed();
    entry.digest = reportread::textIfText(json, "digest").value_or(QString()).trimmed();
    return entry;
}

// Names a list element for error messages: key summaries and index 2 give "summaries"[2], with the
// quotes.
std::string elementName(const char* key, std::size_t index)
{
    return "\"" + std::string(key) + "\"[" + std::to_string(index) + "]";
}

// Takes a pointer so that the result of RoomTexts::find can be passed on unchecked; null and empty
// text both give none. The text is copied, so the result doesn't depend on the report's lifetime.
std::optional<QString> nonEmpty(const QString* text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return *text;
}

} // namespace extraction_report

ExtractionReport ExtractionReport::fromToolCall(const Json& arguments)
{
    using namespace extraction_report;
    ExtractionReport report;
    if (arguments.is_null())
        return report;
    reportread::object(arguments, "The report's arguments");

    // The lists hold pointers into the arguments, not copies, and are valid only while those live,
    // which covers this call.
    const std::vector<const Json*> summaries = reportread::objectList(arguments, "summaries");
    const std::vector<const Json*> collections = reportread::objectList(arguments, "collections");
    const std::vector<const Json*> openItems = reportread::objectList(arguments, "open_items");
    const std::vector<const Json*> unmatched = reportread::objectList(arguments, "unmatched");

    // Parsed once up front, because the entries are gone through for the window summary, the
    // digest and the room texts.
    std::vector<SummaryEntry> entries;
    entries.reserve(summaries.size());
    for (std::size_t i = 0; i < summaries.size(); ++i)
        entries.push_back(summaryEntry(*summaries[i], elementName("summaries", i)));

    report.m_outcome = reportOutcomeFromText(reportread::textIfText(arguments, "outcome").value_or(QString()));
    // Blank text leaves the field unset, which keeps the promise that stoppedAfter is never empty.
    if (const auto stopped = reportread::textIfText(arguments, "stopped_after"); stopped && !stopped->trimmed().isEmpty())
        report.m_stoppedAfter = stopped->trimmed();
    report.m_note = reportread::textIfText(arguments, "note").value_or(QString()).trimmed();

    const QString window = reportread::textIfText(arguments, "window_summary").value_or(QString()).trimmed();
    if (!window.isEmpty()) {
        report.m_windowSummary = window;
    } else {
        // Without a window summary of its own, the report joins the summaries of all room-less
        // entries in order: "A." and "B." become "A. B.".
        QStringList general;
        for (const SummaryEntry& entry : entries) {
            if (entry.room.isEmpty() && !entry.summary.isEmpty())
                general.push_back(entry.summary);
        }
        report.m_windowSummary = general.join(QLatin1Char(' '));
    }

    const QString digest = reportread::textIfText(arguments, "digest").value_or(QString()).trimmed();
    if (!digest.isEmpty()) {
        report.m_digest = digest;
    } else {
        // Unlike the summaries, digests are not joined: the first room-less entry with a digest
        // wins.
        for (const SummaryEntry& entry : entries) {
            if (entry.room.isEmpty() && !entry.digest.isEmpty()) {
                report.m_digest = entry.digest;
                break;
            }
        }
    }

    // Empty texts are skipped, so a later entry for the same room replaces a summary or digest
    // only when it brings a new one. The two are stored separately, and a room may have just one
    // of them.
    for (const SummaryEntry& entry : entries) {
        if (entry.room.isEmpty())
            continue;
        if (!entry.summary.isEmpty())
            report.m_roomSummaries.set(entry.room, entry.summary);
        if (!entry.digest.isEmpty())
            report.m_roomDigests.set(entry.room, entry.digest);
    }

    for (std::size_t i = 0; i < collections.size(); ++i) {
        // The element is read in full before the check, so a wrongly typed field throws even when
        // the entry has no collection and would be dropped.
        ExtractionDigest d = reportread::digest(*collections[i], elementName("collections", i));
        if (!d.collection.isEmpty())
            report.m_collectionDigests.push_back(std::move(d));
    }
    for (std::size_t i = 0; i < openItems.size(); ++i)
        report.m_openItems.push_back(reportread::openItem(*openItems[i], elementName("open_items", i)));
    for (std::size_t i = 0; i < unmatched.size(); ++i)
        report.m_unmatched.push_back(reportread::unmatched(*unmatched[i], elementName("unmatched", i)));
    return report;
}

Json ExtractionReport::toJson() const
{
    Json out = Json::object();
    out["outcome"] = reportOutcomeName(m_outcome).toStdString();
    if (m_stoppedAfter)
        out["stopped_after"] = m_stoppedAfter->toStdString();
    if (!m_note.isEmpty())
        out["note"] = m_note.toStdString();
    // Written even when empty, as are "collections" and "open_items"; the optional keys are left
    // out instead.
    out["window_summary"] = m_windowSummary.toStdString();
    if (!m_digest.isEmpty())
        out["digest"] = m_digest.toStdString();
    if (!m_roomSummaries.isEmpty() || !m_roomDigests.isEmpty()) {
        Json summaries = Json::array();
        // Builds one entry per room and adds its digest when there is one, so that summary and
        // digest end up in the same object.
        auto entry = [this](const QString& room, const QString& summary) {
            Json e = Json::object();
            e["room"] = room.toStdString();
            e["summary"] = summary.toStdString();
            if (const QString* digest = m_roomDigests.find(room))
                e["digest"] = digest->toStdString();
            return e;
        };
        for (const auto& [room, summary] : m_roomSummaries.entries())
            summaries.push_back(entry(room, summary));
        // Rooms that have only a digest follow with an empty summary; the contains check keeps
        // rooms already written from appearing twice. With a summary for A and digests for B and
        // A, the list is A with both texts, then B.
        for (const auto& [room, digest] : m_roomDigests.entries()) {
            if (!m_roomSummaries.contains(room))
                summaries.push_back(entry(room, QString()));
        }
        out["summaries"] = std::move(summaries);
    }
    Json collections = Json::array();
    for (const ExtractionDigest& d : m_collectionDigests)
        collections.push_back(d.toJson());
    out["collections"] = std::move(collections);
    Json open = Json::array();
    for (const ExtractionOpenItem& item : m_openItems)
        open.push_back(item.toJson());
    out["open_items"] = std::move(open);
    if (!m_unmatched.empty()) {
        Json unmatched = Json::array();
        for (const ExtractionUnmatched& item : m_unmatched)
            unmatched.push_back(item.toJson());
        out["unmatched"] = std::move(unmatched);
    }
    return out;
}

// The first matching digest decides, even when its text is empty: the result is then none, and the
// chat digest is not tried. With a room given, a digest without a room doesn't match, and the
// fallback is that room's digest, never the room-less one.
std::optional<QString> ExtractionReport::digestFor(const QString& collection, const std::optional<QString>& room) const
{
    for (const ExtractionDigest& d : m_collectionDigests) {
        if (d.collection == collection && (!room || d.room == room))
            return extraction_report::nonEmpty(&d.digest);
    }
    if (room)
        return extraction_report::nonEmpty(m_roomDigests.find(*room));
    return extraction_report::nonEmpty(&m_digest);
}

std::vector<ExtractionOpenItem> ExtractionReport::openItemsFor(const QString& collection,
                                                               const std::optional<QString>& room) const
{
    std::vector<ExtractionOpenItem> out;
    for (const ExtractionOpenItem& item : m_openItems) {
        // The rooms are compared as optionals, so an item without a room is left out when a room
        // is asked for.
        if (item.collection == collection && (!room || item.room == room))
            out.push_back(item);
    }
    return out;
}

ExtractionReport ExtractionReport::attributedTo(const std::optional<QString>& room) const
{
    ExtractionReport copy = *this;
    if (!room)
        return copy;
    // The room's own summary takes precedence. The window summary also stays in place, so the copy
    // holds the text twice: "W" remains the window summary and becomes the room's summary too.
    if (!m_windowSummary.isEmpty() && !copy.m_roomSummaries.contains(*room))
        copy.m_roomSummaries.set(*room, m_windowSummary);
    if (!m_digest.isEmpty() && !copy.m_roomDigests.contains(*room))
        copy.m_roomDigests.set(*room, m_digest);
    // Only entries without a room are filled in; those that name another room keep it.
    for (ExtractionDigest& d : copy.m_collectionDigests) {
        if (!d.room)
            d.room = room;
    }
    for (ExtractionOpenItem& item : copy.m_openItems) {
        if (!item.room)
            item.room = room;
    }
    for (ExtractionUnmatched& item : copy.m_unmatched) {
        if (!item.room)
            item.room = room;
    }
    return copy;
}

ExtractionReport ExtractionReport::withUnmatched(const std::vector<ExtractionUnmatched>& items) const
{
    // Inserting into a copy means the items may even be this report's own unmatched list.
    // Duplicates are not merged.
    ExtractionReport copy = *this;
    copy.m_unmatched.insert(copy.m_unmatched.end(), items.begin(), items.end());
    return copy;
}

} // namespace pellum::extraction
