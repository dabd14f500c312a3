#include "native/varnel_core/ContactSync.h"

#include "native/varnel_core/CallbackOutputs.h"
#include "native/varnel_core/CoreWire.h"
#include "native/varnel_core/PhoneNumbers.h"
#include "native/varnel_core/Runtime.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace varnel {

namespace {

constexpr auto kPullTimeout = std::chrono::seconds(10);

void postRelease(int64_t handle)
{
    if (auto port = Runtime::portOf(handle)) {
        Writer w;
        w.i32(0);
        w.i64(handle);
        Runtime::post(*port, w.data());
    }
}

//! One line per contact: id, name, numbers in E.164 where possible, e-mails.
std::vector<std::string> readContacts(Reader& r, const std::string& region)
{
    std::vector<std::string> lines;
    const auto count = r.i32();
    for (int32_t i = 0; i < count; ++i) {
        std::string line = r.str();
        line += "|" + r.optStr().value_or("");
        const auto phones = r.i32();
        for (int32_t p = 0; p < phones; ++p) {
            const auto number = r.str();
            const auto normalised = r.optStr();
            line += "|" + normaliseE164(normalised.value_or(number), region).value_or(number);
        }
        const auto emails = r.i32();
        for (int32_t e = 0; e < emails; ++e)
            line += "|" + r.str();
        lines.push_back(std::move(line));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

std::vector<uint8_t> ContactSync::registerPuller(int64_t handle)
{
    std::optional<int64_t> previous;
    {
        std::lock_guard lock(m_mutex);
        previous = std::exchange(m_handle, handle);
    }
    if (previous && *previous != handle)
        postRelease(*previous);
    return valueFrame();
}

std::vector<uint8_t> ContactSync::sync(const std::string& organisationUid, const std::string& region)
{
    if (organisationUid.empty())
        return errorFrame("invalid_argument: the workspace uid is empty");
    const auto handle = puller();
    std::optional<std::vector<std::string>> contacts;
    if (handle) {
        const auto output = invoke(*handle);
        if (!output || output->empty())
            return errorFrame("phonebook_timeout: the phone book did not answer");
        Reader r(output->data() + 1, output->size() - 1);
        if ((*output)[0] != 0) {
            auto message = r.str();
            return errorFrame("phonebook_read_failed: " + message.substr(0, message.find("\n\n")));
        }
        if (r.boolean())
            contacts = readContacts(r, region);
    }
    // Without a phone book (no puller, or the device's store is unavailable) there is
    // nothing to merge, which is not the same as a phone book that became empty.
    if (!contacts)
        return valueFrame({0});
    std::lock_guard lock(m_mutex);
    auto& previous = m_synced[organisationUid];
    const bool changed = previous != *contacts;
    previous = std::move(*contacts);
    return valueFrame({static_cast<uint8_t>(changed ? 1 : 0)});
}

std::optional<std::vector<uint8_t>> ContactSync::invoke(int64_t handle)
{
    const auto port = Runtime::portOf(handle);
    if (!port)
        return std::nullopt;
    const auto callId = nextCallId();
    Writer w;
    w.i32(1);
    w.i64(handle);
    w.i64(callId);
    if (!Runtime::post(*port, w.data()))
        return std::nullopt;
    auto& outputs = callbackOutputs();
    std::unique_lock lock(outputs.mutex);
    const bool arrived = outputs.delivered.wait_for(lock, kPullTimeout, [&] {
        return m_cancelled.load() || outputs.outputs.count(callId) > 0;
    });
    if (!arrived || m_cancelled)
        return std::nullopt;
    auto output = std::move(outputs.outputs[callId]);
    outputs.outputs.erase(callId);
    return output;
}

void ContactSync::cancel()
{
    m_cancelled = true;
    auto& outputs = callbackOutputs();
    std::lock_guard lock(outputs.mutex);
    outputs.delivered.notify_all();
}

void ContactSync::reset()
{
    std::lock_guard lock(m_mutex);
    m_handle.reset();
    m_synced.clear();
    m_cancelled = false;
}

std::optional<int64_t> ContactSync::puller()
{
    std::lock_guard lock(m_mutex);
    return m_handle;
}

std::vector<std::string> ContactSync::synced(const std::string& organisationUid)
{
    std::lock_guard lock(m_mutex);
    auto it = m_synced.find(organisationUid);
    return it == m_synced.end() ? std::vector<std::string>{} : it->second;
}

} // namespace varnel
