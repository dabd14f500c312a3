#pragma once

#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/dorvik/varnel/VarnelTool.h"
#include "services/collection/models/Collection.h"
#include "services/dorvik/varnel/models/VarnelQuestion.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pellum::dorvik::varnel {

//! \brief One tool of the assistant's main list: the catalogue value it serves and the maker
//! of its tool object (name, schema and handler, holding the ports the handler needs). A
//! maker runs once for each new conversation.
struct VarnelToolEntry
{
    VarnelTool tool;
    std::function<DorvikLlmTool()> make;
};

//! The order of the main list. A tool of another name comes after these, in the order it
//! was given.
const std::vector<VarnelTool>& varnelMainListOrder();
//! The main list's collection tools, in their order: inspect_collection to pick_chats.
const std::vector<VarnelTool>& varnelCollectionToolOrder();

//! \brief The signature of the collections' schemas that draft_records is built over: each
//! collection's uid and name, and each field's id, key and option labels (not the fields'
//! names or descriptions).
std::string varnelSchemaSignature(const std::vector<collection::Collection>& collections);
//! Whether draft_records drafts typed fields: for workspaces of at most 8 collections.
inline bool varnelTypedDraftFields(std::size_t collections)
{
    return collections <= 8;
}

//! \brief The assistant's main tool list: the tool objects a conversation is given.
//!
//! The entries are the tools the controller and its parts make; `more` adds the tools made
//! outside the controller (reading, drafting and research tools, the design helper's
//! organise), built anew for each conversation. `build` puts them all in the main list's
//! order and wraps every handler once, here and nowhere else, by the repeat noting over the
//! controller's counts; draft_records is passed through, its builder wraps it with the same
//! counts.
class VarnelTools
{
public:
    using More = std::function<std::vector<DorvikLlmTool>(const std::shared_ptr<VarnelRepeatCounts>& counts)>;

    VarnelTools(std::vector<VarnelToolEntry> entries, More more, std::shared_ptr<VarnelRepeatCounts> counts);

    //! The tools for a new conversation, in order and wrapped.
    std::vector<DorvikLlmTool> build() const;
    //! The collection tools among \a tools, in their order.
    static std::vector<DorvikLlmTool> collectionTools(const std::vector<DorvikLlmTool>& tools);
    const std::vector<VarnelToolEntry>& entries() const { return m_entries; }
    //! Whether the list holds \a tool: one of the entries makes it, or the tools made outside
    //! held it when last built (they are built before the entries, so an entry's maker sees them).
    bool builds(VarnelTool tool) const;

private:
    std::vector<VarnelToolEntry> m_entries;
    More m_more;
    mutable std::set<std::string> m_outside;
    std::shared_ptr<VarnelRepeatCounts> m_counts;
};

//! \brief The step-result protocol of the tools that end in a step: a follow-up's card is
//! made pending under the call by \a pend, which answers the text the call gives meanwhile;
//! a done step answers its text. Either way the step's outcome is the call's result data.
ToolAnswer varnelStepAnswer(VarnelNext next, const std::function<std::string(VarnelQuestionPtr question)>& pend);

} // namespace pellum::dorvik::varnel
