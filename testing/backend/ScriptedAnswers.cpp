/*
 * Stores what a test has scripted for procedure calls and plays it back when a call names a
 * matching procedure and uid. refuse and apply both draw entries through take, which counts them
 * down; refuse throws, while apply edits the answer in place. Holds work apart from that: gateFor
 * hands a call a gate to wait on, and release opens it. One mutex guards the three lists, and a
 * gate's own mutex is taken after it, while a waiting call holds neither, so other calls go on.
 */
#include "testing/backend/ScriptedAnswers.h"

#include "testing/backend/HttpError.h"
#include "testing/backend/TimeText.h"

#include <algorithm>

namespace pellum::backend {

using nlohmann::json;

namespace scripted_answers {

//! The record and collection uids a call names.
std::vector<std::string> uidsOf(const json& params)
{
    std::vector<std::string> uids;
    if (!params.is_object())
        return uids;
    // Anything but a string is dropped, including the null that stands for a missing uid.
    auto add = [&uids](const json& value) {
        if (value.is_string())
            uids.push_back(value.get<std::string>());
    };
    // contains has to come first, since [] with a missing key is undefined on a const JSON object.
    if (params.contains("p_record") && params["p_record"].is_object())
        add(params["p_record"].value("uid", json()));
    for (const char* list : {"p_uids", "p_collections"}) {
        if (!params.contains(list) || !params[list].is_array())
            continue;
        // Items may be plain uids or objects that carry one: ["a", {"uid": "b"}] gives "a" and
        // "b".
        for (const auto& item : params[list])
            add(item.is_object() ? item.value("uid", json()) : item);
    }
    return uids;
}

bool matches(const ScriptedAnswer& a, const std::string& procedure, const std::vector<std::string>& uids)
{
    return a.procedure == procedure && (a.uid.empty() || std::find(uids.begin(), uids.end(), a.uid) != uids.end());
}

void change(json& entry, const ScriptedAnswer& a)
{
    if (!a.outcome.empty())
        entry["outcome"] = a.outcome;
    if (a.deletedRow) {
        // An element with an "outcome", even one set just above, holds its row under "record";
        // otherwise the element is the row itself.
        json& row = entry.contains("outcome") ? entry["record"] : entry;
        if (row.is_object())
            row["deleted_on"] = timetext::now();
    }
    if (a.withoutRecord)
        entry.erase("record");
}

} // namespace scripted_answers

void ScriptedAnswers::Gate::wait()
{
    std::unique_lock lock(mutex);
    // The condition returns at once if the gate was opened before the wait began, and guards
    // against spurious wakeups.
    opened.wait(lock, [this] { return open; });
}

void ScriptedAnswers::add(ScriptedAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_answers.push_back(std::move(answer));
}

// Looks at the procedure alone, so it can be true for a call whose uids match no entry.
bool ScriptedAnswers::changes(const std::string& procedure)
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_answers.begin(), m_answers.end(),
                       [&procedure](const ScriptedAnswer& a) { return a.status <= 0 && a.procedure == procedure; });
}

// Holds and gates stay as they are; release ends those.
void ScriptedAnswers::clear()
{
    std::lock_guard lock(m_mutex);
    m_answers.clear();
}

std::vector<ScriptedAnswer> ScriptedAnswers::take(const std::string& procedure, const std::vector<std::string>& uids,
                                                  bool refusal)
{
    std::lock_guard lock(m_mutex);
    std::vector<ScriptedAnswer> hits;
    for (auto it = m_answers.begin(); it != m_answers.end();) {
        if ((it->status > 0) != refusal || !scripted_answers::matches(*it, procedure, uids)) {
            ++it;
            continue;
        }
        // Copied before the countdown, so callers work on the hits after the lock is gone, even if
        // the entry is erased next.
        hits.push_back(*it);
        // A count of 2 serves two calls and is erased at 0; a negative count is never lowered and
        // stays until clear.
        if (it->count > 0 && --it->count == 0)
            it = m_answers.erase(it);
        else
            ++it;
        // One refusal answers the call.
        if (refusal)
            break;
    }
    return hits;
}

void ScriptedAnswers::refuse(const std::string& procedure, const json& params)
{
    // take returns at most one refusal, so the loop throws on its first turn or does not run.
    for (const auto& a : take(procedure, scripted_answers::uidsOf(params), true))
        throw HttpError(a.status, a.code, a.message.empty() ? "Scripted refusal" : a.message, a.details, a.hint);
}

void ScriptedAnswers::apply(const std::string& procedure, const json& params, json& answer)
{
    // Every matching change applies once to this call, in the order they were added.
    for (const auto& entry : take(procedure, scripted_answers::uidsOf(params), false)) {
        const ScriptedAnswer* a = &entry;
        if (a->body) {
            // Replaces the whole answer and skips the other fields of this entry; later entries
            // then apply to the new body.
            answer = json::parse(*a->body, nullptr, false);
            continue;
        }
        if (answer.is_array()) {
            for (auto& element : answer)
                if (element.is_object() && (a->uid.empty() || element.value("uid", json()) == json(a->uid)))
                    scripted_answers::change(element, *a);
            if (!a->extraUid.empty())
                answer.push_back({{"uid", a->extraUid}, {"outcome", a->outcome.empty() ? "accepted" : a->outcome},
                                  {"record", nullptr}});
        } else if (answer.is_object()) {
            scripted_answers::change(answer, *a);
        }
    }
}

void ScriptedAnswers::hold(const std::string& procedure, const std::string& uid)
{
    std::lock_guard lock(m_mutex);
    m_holds.emplace_back(procedure, uid);
}

void ScriptedAnswers::release(const std::string& procedure)
{
    // gateFor takes the same mutex, so no call can get a gate from an old hold while the gates are
    // being opened.
    std::lock_guard lock(m_mutex);
    std::erase_if(m_holds, [&](const auto& h) { return procedure.empty() || h.first == procedure; });
    for (auto& weak : m_gates) {
        if (auto gate = weak.lock(); gate && (procedure.empty() || gate->procedure == procedure)) {
            // Setting the flag under the gate's mutex keeps a waiter from missing the notice
            // between its check and its sleep.
            std::lock_guard gateLock(gate->mutex);
            gate->open = true;
            gate->opened.notify_all();
        }
    }
    std::erase_if(m_gates, [](const auto& weak) { return weak.expired(); });
}

int ScriptedAnswers::held(const std::string& procedure)
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (auto& weak : m_gates) {
        if (auto gate = weak.lock(); gate && (procedure.empty() || gate->procedure == procedure)) {
            std::lock_guard gateLock(gate->mutex);
            // A gate counts from the moment gateFor hands it out, even if its call has not begun
            // to wait.
            count += gate->open ? 0 : 1;
        }
    }
    return count;
}

std::shared_ptr<ScriptedAnswers::Gate> ScriptedAnswers::gateFor(const std::string& procedure, const json& params)
{
    const auto uids = scripted_answers::uidsOf(params);
    std::lock_guard lock(m_mutex);
    const bool hit = std::any_of(m_holds.begin(), m_holds.end(), [&](const auto& h) {
        return h.first == procedure && (h.second.empty() || std::find(uids.begin(), uids.end(), h.second) != uids.end());
    });
    if (!hit)
        return nullptr;
    auto gate = std::make_shared<Gate>();
    gate->procedure = procedure;
    std::erase_if(m_gates, [](const auto& weak) { return weak.expired(); });
    // The list holds only a weak pointer, so the caller must keep the returned gate alive while it
    // waits.
    m_gates.push_back(gate);
    return gate;
}

} // namespace pellum::backend
