#pragma once

#include "services/dorvik/varnel/VarnelPage.h"

#include <QtCore/QPointer>

namespace pellum::collection {
class CollectionScopeState;
}

namespace pellum::assistant {

//! \brief The open collection screen's scope state as the assistant reads and steers it.
//! Holds the state weakly: once the screen is gone the view is no longer usable.
class AssistantCollectionView final : public dorvik::varnel::VarnelCollectionView
{
public:
    explicit AssistantCollectionView(collection::CollectionScopeState* state);

    collection::CollectionScopeState* state() const { return m_state.data(); }

    bool usable() const override;
    int totalCount() const override;
    std::vector<collection::FieldValuePtr> fieldFilters() const override;
    QString searchText() const override;
    std::optional<bool> draftsFilter() const override;
    Future<void> replaceFilters(std::vector<collection::FieldValuePtr> filters, QString searchText) override;

private:
    QPointer<collection::CollectionScopeState> m_state;
};

} // namespace pellum::assistant
