#include "features/autopilot/review/ChangeEditHistory.h"

#include "services/collection/models/FieldValue.h"

namespace pellum::autopilot {

void ChangeEditHistory::setChange(std::shared_ptr<const extraction::AiRecordChange> change)
{
    const bool sameChange = change && m_edited && change->uid() == m_edited->uid();
    if (sameChange && isEdited())
        return;
    m_edited = std::move(change);
    m_steps.clear();
}

void ChangeEditHistory::setValue(const collection::FieldValue& value, const collection::CollectionEnvironment& environment)
{
    if (m_edited)
        step(m_edited->withValue(value, environment), value.fieldUid());
}

bool ChangeEditHistory::drop(const QString& fieldUid)
{
    if (!m_edited)
        return false;
    std::optional<extraction::AiRecordChange> next = m_edited->without(fieldUid);
    if (!next)
        return false;
    step(std::move(*next), std::nullopt);
    return true;
}

bool ChangeEditHistory::undo()
{
    if (m_steps.empty())
        return false;
    m_edited = std::move(m_steps.back().earlier);
    m_steps.pop_back();
    return true;
}

void ChangeEditHistory::step(extraction::AiRecordChange next, std::optional<QString> editedField)
{
    // A further edit of the field the last step edited joins that step.
    const bool sameRun = editedField && !m_steps.empty() && m_steps.back().editedField == editedField;
    if (!sameRun)
        m_steps.push_back({m_edited, std::move(editedField)});
    m_edited = std::make_shared<const extraction::AiRecordChange>(std::move(next));
}

} // namespace pellum::autopilot
