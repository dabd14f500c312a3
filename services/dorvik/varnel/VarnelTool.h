#pragma once

#include "services/dorvik/models/DorvikJson.h"
#include "services/dorvik/models/DorvikLlmTool.h"

#include <array>
#include <map>
#include <memory>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pellum::dorvik::varnel {

//! \brief The assistant's tools by their fixed wire names, in catalogue order.
//!
//! The tool builders name their tools by these wire names, the system prompt names them
//! through placeholders, and the transcript labels and classifies calls by them. Some
//! values name tools that are not built here (older conversations still hold calls of
//! `extractRecords`).
enum class VarnelTool {
    searchRecords,
    clearFilters,
    draftRecords,
    extractRecords,
    readChats,
    pickChats,
    askUser,
    extractionStatus,
    inspectCollection,
    describeImage,
    transcribeVoiceNote,
    readDocument,
    listChats,
    fetchChatMessages,
    searchChatMessages,
    organise,
    presentUnderstanding,
    proposePlan,
    updateCollection,
    fillRecords,
    setFileReading,
    setKeepUpToDate,
    suggestNext,
    answerStep,
};

//! How the transcript shows a call: gathered into the step list (`work`), as a segment of
//! its own (`present`), or as part of a question card (`ask`) or a step move (`move`).
enum class VarnelToolKind { work, present, ask, move };

//! The lifecycle state of the assistant controller.
enum class VarnelStatus { initial, active, error };

//! Where the organise tool sends the user.
enum class VarnelOrganiseRoute { connect, design, fill };

//! Every value, in catalogue order.
const std::array<VarnelTool, 24>& varnelTools();
//! The wire name: the value's name in snake case ("read_chats").
const std::string& wireName(VarnelTool tool);
//! The value's own name ("readChats").
const std::string& valueName(VarnelTool tool);
VarnelToolKind kindOf(VarnelTool tool);
//! The text key of the running label: "varnel.tool.running." + wire name.
std::string runningLabelKey(VarnelTool tool);
//! The plural text key of the done label: "varnel.tool.done." + wire name.
std::string doneLabelKey(VarnelTool tool);

//! The value whose wire name is exactly \a wire (case-sensitive), or none.
std::optional<VarnelTool> fromValue(std::string_view wire);
//! The value whose own name is \a name; ArgumentError for a name that is no value.
VarnelTool varnelToolByName(std::string_view name);
//! The kind the transcript files a call under: `work` for a failed call and for a name
//! that is no wire name, else the tool's kind.
VarnelToolKind kindOfCall(const std::string& name, bool failed);

//! The wire names of the tools a conversation offers: what the prompt and the notices may
//! name.
using VarnelOffered = std::set<std::string>;
//! The names of \a tools.
VarnelOffered varnelOfferedBy(const std::vector<DorvikLlmTool>& tools);
//! Whether every one of \a tools is among \a offered.
bool varnelOffers(const VarnelOffered& offered, std::initializer_list<VarnelTool> tools);

//! Calls per call key within one completion. Shared by the wrapped tools and the
//! controller, which clears it (never replaces it) when a completion starts.
using VarnelRepeatCounts = std::map<std::string, int>;

//! \a value with every object's keys in ascending order, at every depth; lists keep their
//! order.
Json varnelCanonical(const Json& value);
//! \a name + ":" + the compact JSON text of the canonical \a arguments (null when absent).
std::string varnelCallKey(const std::string& name, const std::optional<Json>& arguments);
//! \a text, followed by the reminder to look at the previous result when \a count is more
//! than 2.
std::string varnelNoteRepeat(const std::string& text, int count);
//! The reminder varnelNoteRepeat appends after a blank line.
inline constexpr const char* kVarnelRepeatNote = "Look at the previous result before calling this again.";

//! \brief \a tool with a handler that counts each call under its call key in \a counts
//! (before the tool's own handler runs, so failed calls count too) and notes the third and
//! every later repeat in the result text. Name, description, schema, flags and the result
//! payload stay the tool's own.
DorvikLlmTool varnelNotingRepeats(const DorvikLlmTool& tool, std::shared_ptr<VarnelRepeatCounts> counts);

} // namespace pellum::dorvik::varnel
