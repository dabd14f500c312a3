/*
 * Lets the assistant read and replace the filters of an open collection screen through a weak
 * pointer to its state. Once the state is destroyed the getters answer zero or empty values, while
 * replaceFilters needs a usable view and otherwise returns a failed future.
 */
#include "features/assistant/AssistantCollectionView.h"

#include "core/errors/Errors.h"
#include "features/collection/state/CollectionScopeState.h"

namespace pellum::assistant {

AssistantCollectionView::AssistantCollectionView(collection::CollectionScopeState* state) : m_state(state) {}

// Stricter than the null checks in the getters: a state that still exists but is disposed or has
// no collection cannot take new filters.
bool AssistantCollectionView::usable() const
{
    return m_state && !m_state->isDisposed() && m_state->hasCollection();
}

int AssistantCollectionView::totalCount() const
{
    return m_state ? m_state->totalCount() : 0;
}

std::vector<collection::FieldValuePtr> AssistantCollectionView::fieldFilters() const
{
    return m_state ? m_state->fieldFilters() : std::vector<collection::FieldValuePtr>{};
}

QString AssistantCollectionView::searchText() const
{
    return m_state ? m_state->searchQuery() : QString();
}

std::optional<bool> AssistantCollectionView::draftsFilter() const
{
    return m_state ? m_state->unreviewedFilter() : std::nullopt;
}

Future<void> AssistantCollectionView::replaceFilters(std::vector<collection::FieldValuePtr> filters, QString searchText)
{
    if (!usable())
        return Future<void>::failed(std::make_exception_ptr(StateError("The collection screen is gone")));
    // The state keeps its drafts filter itself.
    return m_state->replaceFilters(std::move(filters), std::move(searchText));
}

} // namespace pellum::assistant
