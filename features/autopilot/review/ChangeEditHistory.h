#pragma once

#include "services/extraction/models/AiRecordChange.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

namespace pellum::collection {
class CollectionEnvironment;
class FieldValue;
} // namespace pellum::collection

namespace pellum::autopilot {

//! \brief The user's edits of one pending AI change before it is accepted: the change as
//! edited so far and the steps to undo, oldest first.
//!
//! Consecutive edits of one field are one step; every dropped field is a step of its own.
//! Undoing every step gives back the very change that was given, so that accepting then
//! counts as unedited. A change with another uid starts afresh; one with the same uid (a
//! sync refreshed it) keeps the edits. Nothing is written anywhere: the edits live as long
//! as the history.
class ChangeEditHistory
{
public:
    //! Takes \a change as the one under review.
    void setChange(std::shared_ptr<const extraction::AiRecordChange> change);

    //! The change as edited so far; null before a change was given.
    const std::shared_ptr<const extraction::AiRecordChange>& edited() const { return m_edited; }
    //! Whether some step is left to undo: accepting then saves the edited change first.
    bool isEdited() const { return !m_steps.empty(); }
    std::size_t steps() const { return m_steps.size(); }

    //! The proposed value of \a value's field becomes \a value.
    void setValue(const collection::FieldValue& value, const collection::CollectionEnvironment& environment);
    //! Drops \a fieldUid from the change; false (and nothing changes) when it is the last
    //! field left, which cannot be dropped: the change is declined instead.
    bool drop(const QString& fieldUid);
    //! Takes the last step back; false when there was none.
    bool undo();

private:
    struct Step
    {
        std::shared_ptr<const extraction::AiRecordChange> earlier;
        //! The field the step edited; none for a dropped field.
        std::optional<QString> editedField;
    };
    void step(extraction::AiRecordChange next, std::optional<QString> editedField);

    std::shared_ptr<const extraction::AiRecordChange> m_edited;
    std::vector<Step> m_steps;
};

} // namespace pellum::autopilot
