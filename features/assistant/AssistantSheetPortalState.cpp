/*
 * Matches a page's ids against the last location under "/home/" to decide whether that page owns
 * it. Setters for the location and ids store the value, recompute ownership, then notify; the two
 * flags only notify, since ownership does not depend on them. One signal serves every property, so
 * the recomputing has to come before it.
 */
#include "features/assistant/AssistantSheetPortalState.h"

#include "services/dorvik/varnel/VarnelPage.h"

namespace pellum::assistant {

void AssistantSheetPortalState::setLocation(const QString& location)
{
    if (location == m_location)
        return;
    m_location = location;
    if (location.startsWith(QLatin1String("/home/")))
        m_homeLocation = location;
    evaluate();
    emit changed();
}

void AssistantSheetPortalState::setRoomId(const QString& id)
{
    if (id == m_roomId)
        return;
    m_roomId = id;
    evaluate();
    emit changed();
}

void AssistantSheetPortalState::setCollectionId(const QString& id)
{
    if (id == m_collectionId)
        return;
    m_collectionId = id;
    evaluate();
    emit changed();
}

void AssistantSheetPortalState::setRecordId(const QString& id)
{
    if (id == m_recordId)
        return;
    m_recordId = id;
    evaluate();
    emit changed();
}

void AssistantSheetPortalState::setNarrow(bool narrow)
{
    if (narrow == m_narrow)
        return;
    m_narrow = narrow;
    emit changed();
}

void AssistantSheetPortalState::setAssistantVisible(bool visible)
{
    if (visible == m_assistantVisible)
        return;
    m_assistantVisible = visible;
    emit changed();
}

// A room id wins over a collection id set beside it. A page without a record counts as having an
// empty record id: with collection "c1" and no record id, "c1" alone matches, but "c1" with record
// "r1" open does not.
void AssistantSheetPortalState::evaluate()
{
    using dorvik::varnel::VarnelPage;
    const std::optional<VarnelPage> page = VarnelPage::at(m_homeLocation);
    if (!page) {
        m_owns = false;
    } else if (!m_roomId.isEmpty()) {
        m_owns = page->kind == VarnelPage::Kind::chat && page->roomId == m_roomId;
    } else if (m_collectionId.isEmpty()) {
        m_owns = page->kind == VarnelPage::Kind::collections;
    } else {
        m_owns = page->kind == VarnelPage::Kind::collection && page->collectionId == m_collectionId &&
                 page->recordId.value_or(QString()) == m_recordId;
    }
}

} // namespace pellum::assistant
