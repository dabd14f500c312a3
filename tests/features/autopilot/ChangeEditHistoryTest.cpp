// The edit history of a pending change under review: which edits make one undo step, the
// last field that cannot be dropped, undoing back to the very change given, and a new
// change starting afresh.
#include "features/autopilot/review/ChangeEditHistory.h"
#include "tests/services/extraction/CommitTestSupport.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace change_edit_history_test {

using autopilot::ChangeEditHistory;
using extraction::AiRecordChange;
using extraction::Json;

class ChangeEditHistoryTest : public ::testing::Test
{
protected:
    //! A pending change of record r1 proposing \a values.
    std::shared_ptr<const AiRecordChange> change(const char* uid, std::vector<collection::FieldValuePtr> values) const
    {
        // Each value becomes one entry keyed by its field uid, in the order given, so the order of
        // the values argument is the order the tests later read back.
        Json entries = Json::array();
        for (const auto& value : values)
            entries.push_back({{"field", value->fieldUid().toStdString()},
                               {"entity", "r1"},
                               {"created_at", "2024-02-01T10:00:00.000Z"},
                               {"value", value->toRemoteJson(plain)}});
        const Json row = {{"uid", uid},
                          {"organisation", "org-1"},
                          {"collection", "leads"},
                          {"record_uid", "r1"},
                          {"record", {{"collection_record_field_values", entries}}},
                          {"status", "pending"},
                          {"created_at", "2024-02-01T10:00:00.000Z"}};
        // Each call allocates a new object, even for the same uid and values. Comparing the
        // returned pointers therefore tests identity, not equal content.
        return std::make_shared<const AiRecordChange>(AiRecordChange::fromJson(row));
    }
    //! The field uids the edited change proposes, in order, with their texts.
    QStringList proposed(const ChangeEditHistory& history) const
    {
        // Gives entries such as "f-name=Ada", so one comparison covers which fields remain, their
        // order and their texts.
        QStringList out;
        for (const auto& value : history.edited()->valuesIn(c.collection()))
            out << value->fieldUid() + "=" + value->display(plain);
        return out;
    }

    CommitCollection c;
    const collection::CollectionEnvironment plain;
};

TEST_F(ChangeEditHistoryTest, DroppedFieldsComeBackOneUndoAtATimeAndTheLastFieldStays)
{
    ChangeEditHistory history;
    // A text value made without a field uid belongs to f-name, so this change proposes f-name,
    // f-city and f-owner in that order.
    const auto given = change("ch1", {c.text("r1", "Ada"), c.text("r1", "Bonn", "f-city"), c.owner("r1", "u1")});
    history.setChange(given);
    EXPECT_TRUE(history.drop(QStringLiteral("f-city")));
    EXPECT_TRUE(history.drop(QStringLiteral("f-owner")));
    EXPECT_EQ(proposed(history), QStringList{"f-name=Ada"});
    // A refused drop must return false and also leave no step behind: the count stays at 2, for
    // the two drops that worked. Otherwise the first undo would appear to do nothing.
    EXPECT_FALSE(history.drop(QStringLiteral("f-name"))) << "the last field cannot be dropped";
    EXPECT_EQ(history.steps(), 2u);
    EXPECT_EQ(proposed(history), QStringList{"f-name=Ada"});

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(history.edited()->valuesIn(c.collection()).size(), 2u) << "the owner dropped last is back";
    // f-city is still dropped after one undo, so f-owner sits at index 1, right after f-name.
    EXPECT_EQ(history.edited()->valuesIn(c.collection())[1]->fieldUid(), QStringLiteral("f-owner"));
    ASSERT_TRUE(history.undo());
    // This compares shared pointers, so an equal copy rebuilt from the steps would fail; the
    // history has to return the object passed to setChange.
    EXPECT_EQ(history.edited(), given) << "undoing every step gives back the very change";
    EXPECT_FALSE(history.isEdited());
    EXPECT_FALSE(history.undo());
}

TEST_F(ChangeEditHistoryTest, ARunOfEditsOfOneFieldIsOneStep)
{
    // The expected steps count runs of consecutive edits to the same field, not edits or distinct
    // fields. Three edits of f-name are one run, while f-name, f-city, f-name are three runs
    // although only two fields are touched.
    struct Case
    {
        const char* name;
        std::vector<const char*> fields;
        std::size_t steps;
    };
    const std::vector<Case> cases = {
        {"one field three times", {"f-name", "f-name", "f-name"}, 1},
        {"one, another, the first again", {"f-name", "f-city", "f-name"}, 3},
    };
    for (const Case& t : cases) {
        ChangeEditHistory history;
        const auto given = change("ch1", {c.text("r1", "Ada"), c.text("r1", "Bonn", "f-city")});
        history.setChange(given);
        int n = 0;
        // The counter gives every edit a new text, "1", "2" and "3", so no edit repeats the value
        // already there and the step count depends on the fields alone.
        for (const char* field : t.fields)
            history.setValue(*c.text("r1", QByteArray::number(++n).constData(), field), plain);
        EXPECT_EQ(history.steps(), t.steps) << t.name;
        EXPECT_TRUE(history.isEdited()) << t.name;
        // The loop ends when undo returns false, with no step left to take back.
        while (history.undo()) {
        }
        EXPECT_EQ(history.edited(), given) << t.name;
    }
}

TEST_F(ChangeEditHistoryTest, AnotherChangeStartsAfreshAndARefreshOfTheSameKeepsTheEdits)
{
    ChangeEditHistory history;
    history.setChange(change("ch1", {c.text("r1", "Ada")}));
    history.setValue(*c.text("r1", "Ava"), plain);

    // The uid is still ch1 but the object and its text are new, so it is the uid that decides
    // whether edits survive. The edited text Ava wins over the refreshed one.
    history.setChange(change("ch1", {c.text("r1", "Ada (synced)")}));
    EXPECT_EQ(proposed(history), QStringList{"f-name=Ava"}) << "the same change refreshed keeps the edit";
    EXPECT_TRUE(history.isEdited());

    // A different uid discards the edit of ch1, and the history then hands out the new object
    // itself.
    const auto other = change("ch2", {c.text("r1", "Bea")});
    history.setChange(other);
    EXPECT_EQ(history.edited(), other);
    EXPECT_FALSE(history.isEdited());
}

} // namespace change_edit_history_test
} // namespace pellum::test
