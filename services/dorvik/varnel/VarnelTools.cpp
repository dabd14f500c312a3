/*
 * Assembles the tool list for a conversation and fixes its order. Tools made outside come first
 * and their names are recorded, then the entries' makers run, then everything is sorted by the
 * main order and wrapped so that repeated calls are counted in one shared map. The same order also
 * yields the collection tools as a slice, and separate helpers derive a text signature of the
 * schemas and turn a step's result into a tool answer.
 */
#include "services/dorvik/varnel/VarnelTools.h"

#include "services/collection/models/schema_fields/OptionsSchemaField.h"

#include <algorithm>

namespace pellum::dorvik::varnel {

const std::vector<VarnelTool>& varnelMainListOrder()
{
    static const std::vector<VarnelTool> order{
        VarnelTool::searchRecords,     VarnelTool::clearFilters,        VarnelTool::extractionStatus,
        VarnelTool::draftRecords,      VarnelTool::describeImage,       VarnelTool::transcribeVoiceNote,
        VarnelTool::readDocument,      VarnelTool::listChats,           VarnelTool::fetchChatMessages,
        VarnelTool::searchChatMessages, VarnelTool::inspectCollection,  VarnelTool::organise,
        VarnelTool::setFileReading,    VarnelTool::setKeepUpToDate,     VarnelTool::readChats,
        VarnelTool::fillRecords,       VarnelTool::pickChats,           VarnelTool::answerStep,
        VarnelTool::suggestNext,       VarnelTool::askUser,             VarnelTool::updateCollection,
    };
    return order;
}

const std::vector<VarnelTool>& varnelCollectionToolOrder()
{
    static const std::vector<VarnelTool> order = [] {
        const std::vector<VarnelTool>& main = varnelMainListOrder();
        const auto first = std::find(main.begin(), main.end(), VarnelTool::inspectCollection);
        const auto last = std::find(main.begin(), main.end(), VarnelTool::pickChats);
        // The slice includes both ends, hence last + 1. It relies on inspectCollection standing
        // before pickChats in the main order, and a tool placed between them becomes a collection
        // tool as well.
        return std::vector<VarnelTool>(first, last + 1);
    }();
    return order;
}

// Collections, fields and options are written in the order given, so reordering them changes the
// signature just as renaming an option does. A field without options gets an empty list.
std::string varnelSchemaSignature(const std::vector<collection::Collection>& collections)
{
    Json signature = Json::array();
    for (const collection::Collection& c : collections) {
        Json fields = Json::array();
        for (const collection::SchemaFieldPtr& field : c.fields()) {
            Json options = Json::array();
            if (const auto* choice = dynamic_cast<const collection::OptionsSchemaField*>(field.get())) {
                for (const collection::FieldSelectOption& option : choice->options())
                    options.push_back(option.label.toStdString());
            }
            fields.push_back(Json{{"id", field->uid().toStdString()}, {"key", field->key().toStdString()}, {"options", options}});
        }
        signature.push_back(Json{{"uid", c.uid().toStdString()}, {"name", c.name().toStdString()}, {"fields", fields}});
    }
    return signature.dump();
}

std::vector<DorvikLlmTool> VarnelTools::collectionTools(const std::vector<DorvikLlmTool>& tools)
{
    std::vector<DorvikLlmTool> out;
    for (const VarnelTool wanted : varnelCollectionToolOrder()) {
        for (const DorvikLlmTool& tool : tools) {
            if (tool.name() == wireName(wanted))
                out.push_back(tool);
        }
    }
    return out;
}

VarnelTools::VarnelTools(std::vector<VarnelToolEntry> entries, More more, std::shared_ptr<VarnelRepeatCounts> counts)
    : m_entries(std::move(entries)), m_more(std::move(more)), m_counts(std::move(counts))
{
}

bool VarnelTools::builds(VarnelTool tool) const
{
    return m_outside.count(wireName(tool))
           || std::any_of(m_entries.begin(), m_entries.end(),
                          [tool](const VarnelToolEntry& entry) { return entry.tool == tool && entry.make; });
}

std::vector<DorvikLlmTool> VarnelTools::build() const
{
    std::vector<DorvikLlmTool> tools = m_more ? m_more(m_counts) : std::vector<DorvikLlmTool>{};
    // The names are refilled before the first maker runs, so a maker that asks builds() gets this
    // build's outside tools, not those of the previous one. Before any build, builds() knows only
    // the entries.
    m_outside.clear();
    for (const DorvikLlmTool& tool : tools)
        m_outside.insert(tool.name());
    for (const VarnelToolEntry& entry : m_entries) {
        if (entry.make)
            tools.push_back(entry.make());
    }
    const std::vector<VarnelTool>& order = varnelMainListOrder();
    const auto rank = [&order](const DorvikLlmTool& tool) {
        const std::optional<VarnelTool> value = fromValue(tool.name());
        const auto found = value ? std::find(order.begin(), order.end(), *value) : order.end();
        // Names outside the order, unknown or merely unlisted like propose_plan, all rank as
        // order.size(); the stable sort then keeps them last in the order they were added.
        return static_cast<std::size_t>(found - order.begin());
    };
    std::stable_sort(tools.begin(), tools.end(),
                     [&rank](const DorvikLlmTool& a, const DorvikLlmTool& b) { return rank(a) < rank(b); });

    std::vector<DorvikLlmTool> wrapped;
    wrapped.reserve(tools.size());
    for (const DorvikLlmTool& tool : tools) {
        // Wrapping a tool twice over the same map would add 2 per call, so the second call would
        // already reach 3 and carry the reminder.
        wrapped.push_back(tool.name() == wireName(VarnelTool::draftRecords) ? tool : varnelNotingRepeats(tool, m_counts));
    }
    return wrapped;
}

ToolAnswer varnelStepAnswer(VarnelNext next, const std::function<std::string(VarnelQuestionPtr question)>& pend)
{
    if (auto* follow = std::get_if<VarnelFollowUp>(&next))
        return ToolAnswer{pend(follow->question), follow->outcome};
    auto& done = std::get<VarnelDone>(next);
    return ToolAnswer{std::move(done.text), std::move(done.outcome)};
}

} // namespace pellum::dorvik::varnel
