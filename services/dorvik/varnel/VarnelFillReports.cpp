// Telling the model what the fills it asked for did: the note of a finished fill (with the
// option values that came up outside a field's options), the report run that carries it,
// and the note of a read that waited behind another one.
#include "services/dorvik/varnel/VarnelFillReports.h"

#include "services/extraction/models/ExtractionStartException.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "services/collection/models/CollectionNames.h"
#include "services/dorvik/varnel/VarnelPrompt.h"
#include "services/extraction/models/ExtractionRun.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

namespace pellum::dorvik::varnel {

namespace varnel_fill_reports {

std::string escaped(const QString& text)
{
    return varnelEscapeText(text.toStdString());
}

std::string namesOf(const std::vector<collection::Collection>& collections)
{
    return escaped(collection::joinedNamesOf(collections));
}

std::string counted(int n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

//! "Colour: \"Teal\" (3 records), \"Navy\"; Size: \"XXL\"".
std::string unlistedLine(const VarnelUnlistedFields& fields)
{
    std::string out;
    for (const auto& [field, values] : fields) {
        if (values.empty())
            continue;
        if (!out.empty())
            out += "; ";
        out += escaped(field) + ": ";
        bool first = true;
        for (const UnlistedValues::Value& value : values) {
            out += (first ? "" : ", ") + std::string("\"") + escaped(value.text) + "\"";
            const int records = static_cast<int>(value.records.size());
            if (records > 1)
                out += " (" + counted(records, "record", "records") + ")";
            first = false;
        }
    }
    return out;
}

} // namespace varnel_fill_reports

namespace vfrep = varnel_fill_reports;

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
    return out;
}

std::string varnelFillFinishedNote(const VarnelFinishedFill& fill, const std::map<QString, VarnelUnlistedFields>& unlisted)
{
    const bool refill = fill.kind == extraction::ExtractionFillKind::refill;
    std::string text = (refill ? "Filling fields of existing records in " : "The read into ") + vfrep::namesOf(fill.collections)
        + (fill.stopped ? " was stopped by the user" : fill.failed ? " ended early: it failed" : " has finished");
    int drafted = 0;
    for (const auto& [uid, count] : fill.found)
        drafted += count;
    std::vector<std::string> parts;
    if (!refill && drafted > 0) {
        std::string part = vfrep::counted(drafted, "new record", "new records") + " drafted";
        if (fill.collections.size() > 1) {
            std::vector<std::string> each;
            for (const collection::Collection& c : fill.collections) {
                const auto found = fill.found.find(c.uid());
                each.push_back(vfrep::escaped(c.name()) + " " + std::to_string(found == fill.found.end() ? 0 : found->second));
            }
            std::string list;
            for (const std::string& one : each)
                list += (list.empty() ? "" : ", ") + one;
            part += " (" + list + ")";
        }
        parts.push_back(part);
    }
    if (fill.updated > 0)
        parts.push_back(vfrep::counted(fill.updated, "existing record", "existing records") + " updated");
    if (parts.empty()) {
        text += refill ? ": no record was changed." : ": nothing new was found.";
    } else {
        text += ": ";
        for (std::size_t i = 0; i < parts.size(); ++i)
            text += (i == 0 ? "" : ", ") + parts[i];
        text += ". They wait for the user's review in their collections.";
    }
    for (const collection::Collection& c : fill.collections) {
        const auto found = unlisted.find(c.uid());
        if (found == unlisted.end())
            continue;
        const std::string line = vfrep::unlistedLine(found->second);
        if (line.empty())
            continue;
        text += "\nValues that none of the options means came up in " + vfrep::escaped(c.name()) + ": " + line
            + ". Ask whether to add them as options; update_collection with then_update_drafts true adds them and "
              "updates the drafts that stated them.";
    }
    return text;
}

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
            try {
                std::rethrow_exception(failure);
            } catch (const extraction::ExtractionStartException&) {
                return subject + " could not start: the app could not reach the server. Nothing was changed. Tell the "
                                 "user, and that they can ask again in a moment.";
            } catch (...) {
                return {};
            }
        }
        if (!start || start->fill || start->queued())
            return {};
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
    requirePorts("VarnelFillReports", {{"conversation", bool(m_ports.conversation)},
                                       {"mayReport", bool(m_ports.mayReport)},
                                       {"consentGiven", bool(m_ports.consentGiven)},
                                       {"runReport", bool(m_ports.runReport)}});
}

VarnelFillReports::~VarnelFillReports() = default;

void VarnelFillReports::resetConversation()
{
    m_fillsToReport.clear();
    m_fillNoted = false;
    m_unlistedNoted.clear();
}

void VarnelFillReports::noteQueuedRead(ConversationPtr conversation, std::vector<collection::Collection> collections,
                                      Future<extraction::ExtractionFillStart> queued, QString filling)
{
    QPointer<VarnelFillReports> self(this);
    queued.onComplete([self, conversation, collections = std::move(collections), queued, filling] {
        if (!self || !conversation || self->m_ports.conversation() != conversation)
            return;
        const std::exception_ptr failure = queued.error();
        std::optional<extraction::ExtractionFillStart> start;
        if (!failure)
            start = queued.result();
        const std::string note = varnelQueuedReadNote(collections, start ? &*start : nullptr, failure, filling);
        if (!note.empty())
            conversation->addMessage(VarnelSystemEventMessage::event(note));
    });
}

void VarnelFillReports::fillFinished(const VarnelFinishedFill& fill)
{
    const ConversationPtr conversation = m_ports.conversation();
    if (!conversation || fill.conversationId.isEmpty() || fill.conversationId != QString::fromStdString(conversation->id))
        return;
    m_fillsToReport.push_back(fill);
    scheduleReport();
}

void VarnelFillReports::scheduleReport()
{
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
    for (const VarnelFinishedFill& fill : std::exchange(m_fillsToReport, {})) {
        std::map<QString, VarnelUnlistedFields> unlisted;
        if (m_ports.takeUnlisted) {
            for (const collection::Collection& c : fill.collections) {
                VarnelUnlistedFields fields = m_ports.takeUnlisted(c.uid());
                if (fields.empty())
                    continue;
                m_unlistedNoted.insert(c.uid());
                unlisted.emplace(c.uid(), std::move(fields));
            }
        }
        conversation->addMessage(VarnelFillFinishedMessage::make(varnelFillFinishedNote(fill, unlisted)));
        m_fillNoted = true;
    }
}

Future<void> VarnelFillReports::reportFills()
{
    auto ready = [this] { return m_ports.mayReport() && m_ports.conversation() && !m_fillsToReport.empty(); };
    if (!ready())
        co_return;
    // Nothing of the user's chats goes out without the consent; the notes wait meanwhile.
    Future<bool> asking = m_ports.consentGiven();
    const bool consent = co_await guarded(this, asking);
    if (!consent || !ready())
        co_return;
    addFillNotes();
    if (!m_fillNoted)
        co_return;
    Future<void> turn = m_ports.runReport();
    co_await guarded(this, turn);
    m_unlistedNoted.clear();
}

} // namespace pellum::dorvik::varnel
