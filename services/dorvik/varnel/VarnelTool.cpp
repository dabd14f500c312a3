/*
 * Keeps one table that ties each assistant tool to its own name, wire name and transcript kind,
 * and answers lookups from it in both directions: by enum value through the row position, by name
 * through a scan. The rest counts repeated calls. A wrapped handler turns the tool name and
 * arguments into a key that ignores the order of object keys, raises that key's count in a shared
 * map, runs the inner handler, then adds a reminder to the answer once the count is high enough.
 */
#include "services/dorvik/varnel/VarnelTool.h"

#include "core/errors/Errors.h"

#include <QtCore/QString>

#include <algorithm>
#include <vector>

namespace pellum::dorvik::varnel {
namespace varnel_tool_local {

struct ToolEntry
{
    VarnelTool tool;
    std::string value;
    std::string wire;
    VarnelToolKind kind;
};

using K = VarnelToolKind;
using T = VarnelTool;

// Rows must stand in the order of the VarnelTool enumerators, because entryOf uses the
// enumerator's number as the row index: readChats is number 4 and sits in the fifth row. A value
// inserted into the enum needs its row at the same place, or the values after it would get a
// neighbour's names and kind.
const std::vector<ToolEntry>& entries()
{
    static const std::vector<ToolEntry> table{
        {T::searchRecords, "searchRecords", "search_records", K::present},
        {T::clearFilters, "clearFilters", "clear_filters", K::work},
        {T::draftRecords, "draftRecords", "draft_records", K::work},
        {T::extractRecords, "extractRecords", "extract_records", K::present},
        {T::readChats, "readChats", "read_chats", K::present},
        {T::pickChats, "pickChats", "pick_chats", K::ask},
        {T::askUser, "askUser", "ask_user", K::ask},
        {T::extractionStatus, "extractionStatus", "extraction_status", K::work},
        {T::inspectCollection, "inspectCollection", "inspect_collection", K::work},
        {T::describeImage, "describeImage", "describe_image", K::work},
        {T::transcribeVoiceNote, "transcribeVoiceNote", "transcribe_voice_note", K::work},
        {T::readDocument, "readDocument", "read_document", K::work},
        {T::listChats, "listChats", "list_chats", K::work},
        {T::fetchChatMessages, "fetchChatMessages", "fetch_chat_messages", K::work},
        {T::searchChatMessages, "searchChatMessages", "search_chat_messages", K::work},
        {T::organise, "organise", "organise", K::present},
        {T::presentUnderstanding, "presentUnderstanding", "present_understanding", K::work},
        {T::proposePlan, "proposePlan", "propose_plan", K::work},
        {T::updateCollection, "updateCollection", "update_collection", K::present},
        {T::fillRecords, "fillRecords", "fill_records", K::present},
        {T::setFileReading, "setFileReading", "set_file_reading", K::present},
        {T::setKeepUpToDate, "setKeepUpToDate", "set_keep_up_to_date", K::present},
        {T::suggestNext, "suggestNext", "suggest_next", K::work},
        {T::answerStep, "answerStep", "answer_step", K::move},
    };
    return table;
}

const ToolEntry& entryOf(VarnelTool tool)
{
    return entries()[static_cast<std::size_t>(tool)];
}

// Parameters are taken by value because this is a coroutine: the copies live in its frame and stay
// valid while the handler is awaited, when references to the caller's arguments might not.
Future<ToolAnswer> notingRepeats(DorvikLlmTool::Handler handler, std::string name,
                                 std::shared_ptr<VarnelRepeatCounts> counts, std::string callId,
                                 std::optional<Json> arguments, ToolPreviewCallback preview,
                                 std::shared_ptr<DorvikLlmConversation> conversation)
{
    const std::string key = varnelCallKey(name, arguments);
    // A new key starts at 0, so its first call gets 1. The number is copied before the wait, so
    // clearing the map or another call meanwhile does not change what this answer says.
    const int count = ++(*counts)[key];
    ToolAnswer answer = co_await handler(callId, arguments, preview, conversation);
    answer.text = varnelNoteRepeat(answer.text, count);
    co_return answer;
}

} // namespace varnel_tool_local

const std::array<VarnelTool, 24>& varnelTools()
{
    // The array length must equal the table's row count: with fewer rows the loop would read past
    // the table, with more the last values would be left out.
    static const std::array<VarnelTool, 24> all = [] {
        std::array<VarnelTool, 24> tools{};
        for (std::size_t i = 0; i < tools.size(); ++i)
            tools[i] = varnel_tool_local::entries()[i].tool;
        return tools;
    }();
    return all;
}

const std::string& wireName(VarnelTool tool)
{
    return varnel_tool_local::entryOf(tool).wire;
}

const std::string& valueName(VarnelTool tool)
{
    return varnel_tool_local::entryOf(tool).value;
}

VarnelToolKind kindOf(VarnelTool tool)
{
    return varnel_tool_local::entryOf(tool).kind;
}

std::string runningLabelKey(VarnelTool tool)
{
    return "varnel.tool.running." + wireName(tool);
}

std::string doneLabelKey(VarnelTool tool)
{
    return "varnel.tool.done." + wireName(tool);
}

// Matches the wire spelling, not the value's own name: "read_chats" gives readChats, while
// "readChats" gives none.
std::optional<VarnelTool> fromValue(std::string_view wire)
{
    for (const varnel_tool_local::ToolEntry& entry : varnel_tool_local::entries()) {
        if (entry.wire == wire)
            return entry.tool;
    }
    return std::nullopt;
}

VarnelTool varnelToolByName(std::string_view name)
{
    for (const varnel_tool_local::ToolEntry& entry : varnel_tool_local::entries()) {
        if (entry.value == name)
            return entry.tool;
    }
    throw ArgumentError("No assistant tool is named " + std::string(name));
}

VarnelOffered varnelOfferedBy(const std::vector<DorvikLlmTool>& tools)
{
    VarnelOffered out;
    for (const DorvikLlmTool& tool : tools)
        out.insert(tool.name());
    return out;
}

// An empty list of tools gives true.
bool varnelOffers(const VarnelOffered& offered, std::initializer_list<VarnelTool> tools)
{
    for (const VarnelTool tool : tools) {
        if (!offered.count(wireName(tool)))
            return false;
    }
    return true;
}

VarnelToolKind kindOfCall(const std::string& name, bool failed)
{
    if (failed)
        return VarnelToolKind::work;
    const std::optional<VarnelTool> tool = fromValue(name);
    return tool ? kindOf(*tool) : VarnelToolKind::work;
}

Json varnelCanonical(const Json& value)
{
    if (value.is_object()) {
        std::vector<std::string> keys;
        keys.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it)
            keys.push_back(it.key());
        std::sort(keys.begin(), keys.end());
        // Inserting the keys in sorted order gives the same text whether the object type sorts
        // keys itself or keeps insertion order: {"b":1,"a":2} becomes {"a":2,"b":1}.
        Json sorted = Json::object();
        for (const std::string& key : keys)
            sorted[key] = varnelCanonical(value.at(key));
        return sorted;
    }
    if (value.is_array()) {
        Json list = Json::array();
        for (const Json& element : value)
            list.push_back(varnelCanonical(element));
        return list;
    }
    return value;
}

std::string varnelCallKey(const std::string& name, const std::optional<Json>& arguments)
{
    // Absent arguments and an explicit null share one key, such as "read_chats:null"; an empty
    // object gives "read_chats:{}" and is counted apart.
    return name + ":" + (arguments ? varnelCanonical(*arguments).dump() : Json(nullptr).dump());
}

std::string varnelNoteRepeat(const std::string& text, int count)
{
    if (count <= 2)
        return text;
    return text + "\n\n" + kVarnelRepeatNote;
}

DorvikLlmTool varnelNotingRepeats(const DorvikLlmTool& tool, std::shared_ptr<VarnelRepeatCounts> counts)
{
    DorvikLlmTool::Handler inner = tool.handler();
    std::string name = tool.name();
    // The lambda passes its captures and reference parameters to a coroutine that copies them, so
    // a call still waiting does not need the wrapped tool to stay alive.
    return tool.copyWith([inner = std::move(inner), name = std::move(name), counts = std::move(counts)](
                             const std::string& callId, const std::optional<Json>& arguments,
                             const ToolPreviewCallback& preview,
                             const std::shared_ptr<DorvikLlmConversation>& conversation) {
        return varnel_tool_local::notingRepeats(inner, name, counts, callId, arguments, preview, conversation);
    });
}

} // namespace pellum::dorvik::varnel
