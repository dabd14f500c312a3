// Telling the model what the fills it asked for did: the note of a finished fill (with the
// option values that came up outside a field's options), the report run that carries it,
// and the note of a read that waited behind another one.
#include "services/dorvik/varnel/VarnelFillReports.h"

#include "services/extraction/models/ExtractionStartException.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "services/collection/models/CollectionNames.h"
#include "services/dorvik/varnel/VarnelPrompt.h"
#include "services/extraction/models/ExtractionRun.h"

#include <QtCore/QPointer>
#include <algorithm>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

namespace pellum::dorvik::varnel {

namespace varnel_fill_reports {

// Names and values taken from collections, drafts and errors pass through here before they join a
// note, since a note is text the model reads.
std::string escaped(const QString& text)
{
    return varnelEscapeText(text.toStdString());
}

std::string namesOf(const std::vector<collection::Collection>& collections)
{
    return escaped(collection::joinedNamesOf(collections));
}

// Only exactly 1 takes the singular, so 0 gives "0 pieces" and 2 gives "2 pieces".
std::string counted(int n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

//! "1 piece" / "2 pieces".
std::string countOf(int n, const char* one, const char* many)
{
    return counted(n, one, many);
}

// The separator goes before a part only once something has been written, so there is none at
// either end: "a" and "b" with "; " give "a; b", and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, const char* separator)
{
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : separator) + part;
    return out;
}

//! The found line of \a collection in a read's note.
std::string foundLine(const collection::Collection& collection, const VarnelFinishedFill& fill,
                      const std::vector<std::string>& unlisted)
{
    const std::string head = escaped(collection.name()) + ": ";
    // A collection the run has no entry for counts as zero, the same as one it looked for and did
    // not find.
    const auto found = fill.found.find(collection.uid());
    const int count = found == fill.found.end() ? 0 : found->second;
    // The values no option fits were taken from the collector: they are told on every
    // line, or they would be lost.
    const std::string unlistedPart = unlisted.empty() ? std::string() : "; values no option fits: " + joined(unlisted, "; ");
    // Auto-accepted records do not wait as drafts, so this line relies on the run's own count and
    // returns before the draft list is looked at.
    if (fill.autoAccept.contains(collection.uid()))
        return head + (count > 0 ? std::to_string(count) + " added without checking, as its setting says" : "nothing")
            + unlistedPart;
    // These point into the fill's own draft list, which is neither copied nor changed here; they
    // hold because the fill outlives this call.
    std::vector<const VarnelDraftSummary*> drafts;
    if (fill.drafts) {
        for (const VarnelDraftSummary& draft : *fill.drafts)
            if (draft.collectionUid == collection.uid())
                drafts.push_back(&draft);
    }
    std::string line;
    if (!fill.drafts && count > 0) {
        // The drafts could not be read: what the run counted.
        line = head + std::to_string(count);
    } else if (drafts.empty()) {
        line = head + "nothing";
    } else {
        line = head + std::to_string(drafts.size());
        // A vector of pairs keeps the statuses in the order the drafts first show them, which a
        // map would not. Drafts without a status stay in the total but join no group. Four drafts
        // with "Paid", "Open", "Paid" and none give "4 (Paid 2, Open 1)".
        std::vector<std::pair<QString, int>> groups;
        for (const VarnelDraftSummary* draft : drafts) {
            if (!draft->status)
                continue;
            const auto group = std::find_if(groups.begin(), groups.end(),
                                            [draft](const auto& g) { return g.first == *draft->status; });
            if (group == groups.end())
                groups.emplace_back(*draft->status, 1);
            else
                ++group->second;
        }
        if (!groups.empty()) {
            std::vector<std::string> parts;
            for (const auto& [text, n] : groups)
                parts.push_back(escaped(text) + " " + std::to_string(n));
            line += " (" + joined(parts, ", ") + ")";
        }
        // At most two drafts are named as examples, the first two in the list's order. One without
        // a primary value shows as "?", so the examples still match the drafts they stand for.
        std::vector<std::string> examples;
        for (std::size_t i = 0; i < drafts.size() && i < 2; ++i)
            examples.push_back(drafts[i]->primary ? escaped(*drafts[i]->primary) : "?");
        line += ", including " + joined(examples, ", ");
    }
    return line + unlistedPart;
}

} // namespace varnel_fill_reports

namespace vfrep = varnel_fill_reports;

// Copies what a note needs out of the live fill, so the outcome can wait for drafts, consent or a
// free moment without reading the fill again. A fill without a run keeps an empty run uid and no
// status: fillFinished() then skips reading drafts, and the headline falls through to "stopped
// early".
VarnelFinishedFill VarnelFinishedFill::of(const extraction::ExtractionFill& fill)
{
    VarnelFinishedFill out;
    out.conversationId = fill.conversationId();
    out.collections = fill.collections();
    out.kind = fill.kind();
    out.found = fill.found();
    out.updated = static_cast<int>(fill.updated().size());
    out.stopped = fill.stopping();
    const extraction::ExtractionRunPtr run = fill.run();
    out.failed = run && run->status() == extraction::ExtractionRunStatus::failed;
    if (run) {
        out.runUid = run->uid();
        out.status = run->status();
        out.outcome = extraction::ExtractionRunOutcome::of(*run);
        out.autoAccept = run->autoAcceptCollections();
        // The scope is free-form JSON, so its shape is checked step by step before the string is
        // taken. If the key is absent or not a string, fromRecordsOf stays unset and the note says
        // nothing about an origin collection.
        const extraction::Json& scope = run->scope();
        if (scope.is_object() && scope.contains("from_records_of") && scope["from_records_of"].is_string())
            out.fromRecordsOf = QString::fromStdString(scope["from_records_of"].get<std::string>());
    }
    out.refillTarget = fill.refillTarget();
    out.lookedAt = fill.records();
    // For a refill the note reads these two together, as in "Looked at 12 records; 5 of them got
    // values", where 5 is the number of updated records.
    out.gotValues = out.updated;
    return out;
}

// Also remembers which fill the copy came from. The reports compare this source with the runner's
// current fill to tell whether a held or waiting copy is about that same fill, so a copy made by
// the other overload never matches one.
VarnelFinishedFill VarnelFinishedFill::of(const extraction::ExtractionFillPtr& fill)
{
    VarnelFinishedFill out = of(*fill);
    out.source = fill;
    return out;
}

// Gives the middle of a sentence that the caller begins and ends, so it has no leading capital or
// final period. The order of the checks matters: "stopped early" is what remains, and covers a
// missing status as well as a partial run that set nothing aside. The error text is added only to
// the failed and stopped wordings.
std::string varnelFillHeadline(std::optional<extraction::ExtractionRunStatus> status,
                               const extraction::ExtractionRunOutcome& outcome)
{
    using extraction::ExtractionRunStatus;
    const std::string error = outcome.error && !outcome.error->isEmpty() ? " (" + vfrep::escaped(*outcome.error) + ")" : "";
    if (status == ExtractionRunStatus::failed)
        return "failed" + error
            + ", so it did not go through the chats. What it found before then is kept. Say it failed; never say nothing "
              "was found";
    if (status == ExtractionRunStatus::partial && outcome.setAside > 0)
        return "went through to the end, with some pieces set aside";
    if (status == ExtractionRunStatus::done)
        return "finished";
    return "stopped early" + error;
}

namespace varnel_fill_reports {

// The count also picks the noun and the pronoun: 1 gives "1 photo, voice note or document ... only
// in it are missing", 2 gives "2 photos, voice notes or documents ... only in them are missing".
std::string filesNotReadSentence(int n)
{
    return std::to_string(n) + " " + (n == 1 ? "photo, voice note or document" : "photos, voice notes or documents")
        + " could not be read, so details only in " + (n == 1 ? "it" : "them") + " are missing. Say so.";
}

} // namespace varnel_fill_reports

// Each fact starts with a space and ends with a period, so the result can be added straight after
// a finished sentence. With all counts at zero it is empty and the note ends where it was.
std::string varnelFillFacts(const extraction::ExtractionRunOutcome& outcome)
{
    std::string out;
    if (const int n = outcome.setAside; n > 0)
        out += " " + vfrep::countOf(n, "piece", "pieces") + " of the chats failed even after being tried again and "
            + (n == 1 ? "was" : "were") + " set aside, unread. Say so, and that going through those chats again picks "
            + (n == 1 ? "it" : "them") + " up.";
    if (outcome.filesNotRead > 0)
        out += " " + vfrep::filesNotReadSentence(outcome.filesNotRead);
    if (const int n = outcome.flagged; n > 0)
        out += " " + vfrep::countOf(n, "thing", "things")
            + " in the chats looked real but fit none of these collections. Say how many in a line. You cannot open "
              "them, so never offer to look: if they want them kept, offer to set up a collection for them.";
    return out;
}

// The counterpart of varnelFillFacts() for refills. It speaks of records left unfilled instead of
// chats left unread, and does not mention flagged things.
std::string varnelRefillFacts(const extraction::ExtractionRunOutcome& outcome)
{
    std::string out;
    if (const int n = outcome.setAside; n > 0)
        out += " " + vfrep::countOf(n, "piece", "pieces") + " of their messages failed even after being tried again and "
            + (n == 1 ? "was" : "were") + " set aside, so the records in " + (n == 1 ? "it were" : "them were")
            + " not filled. Say so, and that asking to fill them again picks " + (n == 1 ? "it" : "them") + " up.";
    if (outcome.filesNotRead > 0)
        out += " " + vfrep::filesNotReadSentence(outcome.filesNotRead);
    return out;
}

// A field gets a line only when at least one of its values is kept, so an empty result means there
// is nothing to tell. Both the finished note and addFillNotes() test for that.
std::vector<std::string> varnelUnlistedLines(const VarnelUnlistedFields& fields)
{
    std::vector<std::string> lines;
    for (const auto& [field, values] : fields) {
        std::vector<std::string> kept;
        for (const UnlistedValues::Value& value : values) {
            // A value that came up once is left out; it takes two for a value to be told.
            if (value.count < 2)
                continue;
            std::string text = "\"" + vfrep::escaped(value.text) + "\" " + std::to_string(value.count);
            if (!value.records.isEmpty()) {
                // Sorting gives the uids a fixed order before the list is cut to 40. A value
                // "Lisbon" seen 3 times in drafts b, a and c becomes "Lisbon" 3 (drafts a, b, c);
                // with 45 drafts the first 40 in sorted order are named.
                QStringList uids(value.records.begin(), value.records.end());
                uids.sort();
                text += " (drafts " + vfrep::escaped(uids.mid(0, 40).join(QStringLiteral(", "))) + ")";
            }
            kept.push_back(std::move(text));
        }
        if (!kept.empty())
            lines.push_back(vfrep::escaped(field) + ": " + vfrep::joined(kept, ", "));
    }
    return lines;
}

// Writes one of two texts. A refill that knows its target and has a collection is told as filling
// fields on existing records; anything else is told as going through the chats, with one found
// part per collection.
std::string varnelFillFinishedNote(const VarnelFinishedFill& fill, const std::map<QString, VarnelUnlistedFields>& unlisted,
                                   const std::vector<collection::Collection>& workspace)
{
    const auto linesOf = [&unlisted](const QString& uid) {
        const auto found = unlisted.find(uid);
        return found == unlisted.end() ? std::vector<std::string>{} : varnelUnlistedLines(found->second);
    };
    const std::string headline = varnelFillHeadline(fill.status, fill.outcome);
    if (fill.kind == extraction::ExtractionFillKind::refill && fill.refillTarget && !fill.collections.empty()) {
        // A refill is told for its first collection only; addFillNotes() stops after the first
        // name for the same reason, so message and note agree.
        const collection::Collection& c = fill.collections.front();
        std::string text = "Filling " + vfrep::escaped(varnelRefillFieldNames(c, *fill.refillTarget).join(QStringLiteral(", ")))
            + " on existing " + vfrep::escaped(c.name()) + " records " + headline + ". Looked at "
            + std::to_string(fill.lookedAt) + " records; " + std::to_string(fill.gotValues)
            + " of them got values from their messages. "
            + (fill.autoAccept.contains(c.uid())
                   ? "They were applied without checking, as its setting says."
                   : "Their own drafts changed in place, and records already accepted have a change waiting for them to "
                     "accept.")
            + " The rest stay as they were: their messages did not say.";
        // The refill text has no found line, so the values no option fits get a sentence of their
        // own here; for a read foundLine() carries them.
        const std::vector<std::string> lines = linesOf(c.uid());
        if (!lines.empty())
            text += " Values no option fits: " + vfrep::joined(lines, "; ") + ".";
        return text + varnelRefillFacts(fill.outcome);
    }
    std::vector<std::string> found;
    for (const collection::Collection& c : fill.collections)
        found.push_back(vfrep::foundLine(c, fill, linesOf(c.uid())));
    std::string text = "Going through the chats for " + vfrep::namesOf(fill.collections) + " " + headline + ". Found: "
        + vfrep::joined(found, "; ") + ". Records wait for the user to check unless a line says they were added without "
                                       "checking.";
    if (fill.fromRecordsOf) {
        // The scope holds only a uid, so the name is looked up in the workspace as it is now. When
        // the collection is no longer there, the sentence is left out and the rest of the note
        // stands.
        const auto origin = std::find_if(workspace.begin(), workspace.end(), [&fill](const collection::Collection& c) {
            return c.uid() == *fill.fromRecordsOf;
        });
        if (origin != workspace.end()) {
            const std::string name = vfrep::escaped(origin->name());
            text += " It went through the messages records of " + name + " came from: those records stay in " + name
                + " as they were, nothing was moved or removed there. Say so in a line.";
        }
    }
    return text + varnelFillFacts(fill.outcome);
}

// An empty result means there is nothing to tell, and noteQueuedRead() then adds no message. A
// non-empty filling marks a waiting refill, which is told only when it could not start for lack of
// a connection or had nothing left to fill. A plain read gets a sentence whether it failed,
// started or found nothing.
std::string varnelQueuedReadNote(const std::vector<collection::Collection>& collections,
                                 const extraction::ExtractionFillStart* start, const std::exception_ptr& failure,
                                 const QString& filling)
{
    if (!filling.isEmpty()) {
        // A started refill reports when it ends; only a turn that started nothing is told here.
        const std::string names = vfrep::namesOf(collections);
        const std::string subject =
            "Filling " + filling.toStdString() + " on " + names + " records, which was waiting behind another read,";
        if (failure) {
            // An exception_ptr does not show its type, so it is thrown again to sort it. Only the
            // start exception has a wording here; for any other failure the result is empty.
            try {
                std::rethrow_exception(failure);
            } catch (const extraction::ExtractionStartException&) {
                return subject + " could not start: the app could not reach the server. Nothing was changed. Tell the "
                                 "user, and that they can ask again in a moment.";
            } catch (...) {
                return {};
            }
        }
        // A refill that started is told by its finished note, and one still in the queue has no
        // outcome yet, so neither gets a text now.
        if (!start || start->fill || start->queued())
            return {};
        // This says why some records still lack the field: with 3 of them it adds " 3 came from
        // chats that are not on this device, so they are left as they are."
        const std::string notHere = start->notOnDevice > 0
            ? " " + std::to_string(start->notOnDevice)
                + " came from chats that are not on this device, so they are left as they are."
            : std::string();
        return subject + " has had its turn: no " + names
            + " record needs it filled from its chats any more, so nothing was started." + notHere
            + " Tell the user in a line.";
    }
    const std::string head = "The read into " + vfrep::namesOf(collections) + " that waited behind another read ";
    if (failure)
        return head + "could not start: " + errorText(failure) + ". Nothing of it was read. Tell the user.";
    if (start && start->fill)
        return head + "has started now. A note tells you when it is done.";
    return head + "had nothing to go through once its turn came: no run was started.";
}

VarnelFillReports::VarnelFillReports(VarnelFillReportsPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports))
{
    // The four required ports are called without a check later on, so a missing one has to stop
    // construction. The remaining ports are tested at each use.
    requirePorts("VarnelFillReports", {{"conversation", bool(m_ports.conversation)},
                                       {"mayReport", bool(m_ports.mayReport)},
                                       {"consentGiven", bool(m_ports.consentGiven)},
                                       {"runReport", bool(m_ports.runReport)}});
}

VarnelFillReports::~VarnelFillReports() = default;

void VarnelFillReports::resetConversation()
{
    // The runner's last fill, finished and not told yet, waits for the new conversation to
    // take it over; any other report of the old conversation goes with it. Fills whose
    // drafts are still being read are held once they arrive.
    const extraction::ExtractionFillPtr current = m_ports.currentFill ? m_ports.currentFill() : nullptr;
    // The fill to keep is picked before the lists are cleared, and it may sit in either place:
    // already held, or waiting to be told in the old conversation. A held fill that is not the
    // runner's current one is dropped when m_held is assigned below.
    std::optional<VarnelFinishedFill> held;
    if (current && current->finished()) {
        if (m_held && m_held->source.lock() == current)
            held = std::move(m_held);
        for (VarnelFinishedFill& waiting : m_fillsToReport) {
            if (waiting.source.lock() == current)
                held = std::move(waiting);
        }
    }
    m_held = std::move(held);
    m_metDrafts.clear();
    m_fillsToReport.clear();
    m_fillNoted = false;
    m_unlistedNoted.clear();
}

bool VarnelFillReports::isWaitingToReport(const extraction::ExtractionFillPtr& fill) const
{
    // The null test comes first because a source whose fill is gone also locks to null, and would
    // otherwise count as a match for a null argument.
    return fill && std::any_of(m_fillsToReport.begin(), m_fillsToReport.end(),
                               [&fill](const VarnelFinishedFill& waiting) { return waiting.source.lock() == fill; });
}

extraction::ExtractionFillPtr VarnelFillReports::fillElsewhere() const
{
    const ConversationPtr conversation = m_ports.conversation();
    const extraction::ExtractionFillPtr current = m_ports.currentFill ? m_ports.currentFill() : nullptr;
    if (!conversation || !current || current->conversationId() == QString::fromStdString(conversation->id))
        return nullptr;
    // A finished fill counts only while it is the held one. Once its note has been taken over or
    // told there is nothing left to continue, so null is given.
    if (!current->finished() || (m_held && m_held->source.lock() == current))
        return current;
    return nullptr;
}

bool VarnelFillReports::continueFill()
{
    // fillElsewhere() has to be asked before the conversation id changes, as it recognises the
    // fill by that id being different. A non-null answer also means there is a current
    // conversation, which the next lines use without a check.
    const extraction::ExtractionFillPtr elsewhere = fillElsewhere();
    if (!m_held || !elsewhere || m_held->source.lock() != elsewhere || !elsewhere->finished())
        return false;
    const QString here = QString::fromStdString(m_ports.conversation()->id);
    VarnelFinishedFill fill = *std::exchange(m_held, std::nullopt);
    // Both the live fill and the copy get the new id. With the live one changed, fillElsewhere()
    // stops giving this fill.
    elsewhere->setConversationId(here);
    fill.conversationId = here;
    meetDrafts(fill);
    m_fillsToReport.push_back(std::move(fill));
    notify();
    scheduleReport();
    return true;
}

void VarnelFillReports::notify()
{
    if (m_ports.notify)
        m_ports.notify();
}

// Without a draft list there is nothing to enter, and a draft without a record is passed over.
void VarnelFillReports::meetDrafts(const VarnelFinishedFill& fill)
{
    if (!fill.drafts)
        return;
    for (const VarnelDraftSummary& draft : *fill.drafts) {
        if (!draft.record)
            continue;
        // The shared pointer kept here holds the record alive until resetConversation() clears the
        // list.
        m_metDrafts.push_back(draft.record);
        if (m_ports.knownRecords)
            m_ports.knownRecords->insert(draft.record->uid(), draft.record);
    }
}

void VarnelFillReports::noteQueuedRead(ConversationPtr conversation, std::vector<collection::Collection> collections,
                                      Future<extraction::ExtractionFillStart> queued, QString filling)
{
    QPointer<VarnelFillReports> self(this);
    queued.onComplete([self, conversation, collections = std::move(collections), queued, filling] {
        // The answer may come much later. By then this object may be gone or another conversation
        // current, and a note about the old read would not belong there, so it is dropped.
        if (!self || !conversation || self->m_ports.conversation() != conversation)
            return;
        const std::exception_ptr failure = queued.error();
        std::optional<extraction::ExtractionFillStart> start;
        // The result is read only when there was no failure; on a failure the start stays unset
        // and the note gets a null pointer.
        if (!failure)
            start = queued.result();
        const std::string note = varnelQueuedReadNote(collections, start ? &*start : nullptr, failure, filling);
        if (!note.empty())
            conversation->addMessage(VarnelSystemEventMessage::event(note));
    });
}

void VarnelFillReports::fillFinished(const VarnelFinishedFill& fill)
{
    // Without a conversation the controller is not active: nothing is reported.
    if (!m_ports.conversation() || fill.conversationId.isEmpty())
        return;
    // With no drafts to read the fill is ready at once, but it still goes through the queue, so it
    // cannot overtake an earlier fill whose drafts are being read.
    if (!m_ports.draftsOfRun || fill.runUid.isEmpty()) {
        m_arriving.push_back({fill, true});
        takeArrived();
        return;
    }
    m_arriving.push_back({fill, false});
    async::detach(readDrafts(fill.runUid), "VARNEL: reading the drafts of a finished fill");
}

// The uid is taken by value because the coroutine goes on after its caller has returned, when a
// reference to the caller's fill could be stale.
Future<void> VarnelFillReports::readDrafts(QString runUid)
{
    std::optional<std::vector<VarnelDraftSummary>> drafts;
    Future<std::vector<VarnelDraftSummary>> reading = m_ports.draftsOfRun(runUid);
    try {
        drafts = co_await guarded(this, reading);
    } catch (const async::OwnerGoneError&) {
        // This object no longer exists here, so the error must leave the coroutine before the code
        // below touches any member. The general handler would otherwise swallow it.
        throw;
    } catch (...) {
        qCWarning(lcVarnel).noquote() << "VARNEL: Failed to read the drafts of fill" << runUid;
        drafts = std::vector<VarnelDraftSummary>{};
    }
    // The conversation went away during the read, so nothing that is arriving has a place to be
    // told. Other reads still under way will find no entry to fill.
    if (!m_ports.conversation()) {
        m_arriving.clear();
        co_return;
    }
    for (Arriving& arriving : m_arriving) {
        // The run uid pairs the answer with its entry, since reads can end in any order. The
        // search stops at the first match because the drafts are moved out and can serve one entry
        // only.
        if (!arriving.ready && arriving.fill.runUid == runUid) {
            arriving.fill.drafts = std::move(drafts);
            arriving.ready = true;
            break;
        }
    }
    takeArrived();
}

// If fill A is still being read and the later fill B is ready, nothing moves. Once A is ready,
// both leave the queue in this one call, A first.
void VarnelFillReports::takeArrived()
{
    // In the order they finished: a fill whose drafts are still being read holds back
    // the ones after it.
    const ConversationPtr conversation = m_ports.conversation();
    if (!conversation)
        return;
    const QString here = QString::fromStdString(conversation->id);
    bool any = false;
    while (!m_arriving.empty() && m_arriving.front().ready) {
        VarnelFinishedFill fill = std::move(m_arriving.front().fill);
        m_arriving.pop_front();
        // A fill of another conversation waits to be taken over into this one.
        if (fill.conversationId == here) {
            // The drafts are entered before the fill is moved into the waiting list, as the local
            // copy is empty afterwards. Those of a held fill are entered only when continueFill()
            // takes it over.
            meetDrafts(fill);
            m_fillsToReport.push_back(std::move(fill));
        } else
            m_held = std::move(fill);
        any = true;
    }
    if (!any)
        return;
    // One notification and one scheduled report serve the whole batch, after the lists have their
    // final content.
    notify();
    scheduleReport();
}

void VarnelFillReports::scheduleReport()
{
    // Several timers can be pending at once. That does not tell a fill twice, because
    // reportFills() checks again and finds the list empty after the first has written the notes.
    if (m_fillsToReport.empty())
        return;
    // After the task that ended a run or a fill: that run is gone by then.
    QTimer::singleShot(0, this, [this] { async::detach(reportFills(), "VARNEL: reporting finished fills"); });
}

void VarnelFillReports::addFillNotes()
{
    const ConversationPtr conversation = m_ports.conversation();
    if (!conversation)
        return;
    // The waiting list is emptied before the first note is written, so each fill is told once and
    // isWaitingToReport() no longer finds it.
    for (const VarnelFinishedFill& fill : std::exchange(m_fillsToReport, {})) {
        std::map<QString, VarnelUnlistedFields> unlisted;
        if (m_ports.takeUnlisted) {
            for (const collection::Collection& c : fill.collections) {
                VarnelUnlistedFields fields = m_ports.takeUnlisted(c.uid());
                // Only collections that really get a line are marked as noted, so
                // takeUnlistedNoted() answers true just for those the note names.
                if (varnelUnlistedLines(fields).empty())
                    continue;
                m_unlistedNoted.insert(c.uid());
                unlisted.emplace(c.uid(), std::move(fields));
            }
        }
        QStringList names;
        const bool refill = fill.kind == extraction::ExtractionFillKind::refill && fill.refillTarget;
        for (const collection::Collection& c : fill.collections) {
            names << c.name();
            if (refill)
                break;
        }
        const std::vector<collection::Collection> workspace =
            m_ports.collections ? m_ports.collections() : std::vector<collection::Collection>{};
        conversation->addMessage(
            VarnelFillFinishedMessage::make(varnelFillFinishedNote(fill, unlisted, workspace), fill.runUid, names));
        // Stays set until completionStarted() clears it, and tells reportFills() that there are
        // notes no completion has picked up.
        m_fillNoted = true;
    }
}

Future<void> VarnelFillReports::reportFills()
{
    // Asked twice, before and after the wait for consent. During that wait another run may start,
    // a card may appear, or the conversation or its waiting fills may go.
    auto ready = [this] { return m_ports.mayReport() && m_ports.conversation() && !m_fillsToReport.empty(); };
    if (!ready())
        co_return;
    // Nothing of the user's chats goes out without the consent; the notes wait meanwhile.
    Future<bool> asking = m_ports.consentGiven();
    const bool consent = co_await guarded(this, asking);
    // Returning here leaves the fills in the waiting list, so a later scheduleReport() can try
    // again.
    if (!consent || !ready())
        co_return;
    addFillNotes();
    if (!m_fillNoted)
        co_return;
    Future<void> turn = m_ports.runReport();
    co_await guarded(this, turn);
    // The marks last only for the report run: once it is over, takeUnlistedNoted() finds nothing
    // from these notes.
    m_unlistedNoted.clear();
}

} // namespace pellum::dorvik::varnel
