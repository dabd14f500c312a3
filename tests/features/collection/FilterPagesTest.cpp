// The filter conditions, the filter configuration page, the filter list, the field picker
// and the filter bar's state, against the open collection's state over a real store.
#include "features/collection/enums/FilterCondition.h"
#include "features/collection/extensions/SchemaFieldUiExtension.h"
#include "features/collection/filters/ActiveFilterBarState.h"
#include "features/collection/filters/FilterConfigPageState.h"
#include "features/collection/filters/FilterFieldPickerState.h"
#include "features/collection/filters/FilterPageState.h"
#include "features/collection/filters/FilterSettingsPanelState.h"
#include "features/collection/filters/FilterStepState.h"
#include "features/collection/settings/CollectionSettingsController.h"
#include "features/collection/models/UnreviewedFilter.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldFilter.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/user/models/OrganisationUser.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace pellum::test {
namespace filter_pages_test {

using namespace collection;

// Reads the day and time in the machine's own time zone and turns them into milliseconds since the
// epoch. Expected bounds made here therefore agree with the page's bounds only because both use
// local time; a UTC value would be off by the zone's offset.
utils::Instant local(QDate day, QTime time = QTime(0, 0))
{
    return utils::Instant(std::chrono::milliseconds(QDateTime(day, time).toMSecsSinceEpoch()));
}

// The base fixture supplies the collection and its store; this one adds the ports that pages read
// through. Tests name fields by position, in the order of the table in the first test: 0 text, 1
// number, 2 price, 3 yes/no, 4 select, 5 multi-select, 6 status, 7 date, 8 location, 9 file, 12
// person. Inserting a field in the middle would shift the meaning of these numbers throughout.
class FilterPagesTest : public ScopeTest
{
protected:
    // Expected labels go through the same lookup that the pages get from the ports, so most label
    // checks compare keys rather than fixed wording.
    QString text(const QString& key) const { return m_environment->environment().text(key); }

    // The base SetUp has to run first, since the environment shared into the ports below comes
    // from it. The lambdas capture the fixture and read it at call time, so a change to `members`
    // inside a test would be seen by the next call.
    void SetUp() override
    {
        ScopeTest::SetUp();
        ports.text = [this](const QString& key) { return text(key); };
        user::OrganisationUser named;
        named.user = QStringLiteral("u1");
        named.users.fullName = QStringLiteral("Ada Byron");
        // Keeps its full name unset, so that the option list has a member for which it must fall
        // back to the label for an unknown user.
        user::OrganisationUser nameless;
        nameless.user = QStringLiteral("u2");
        members = {named, nameless};
        ports.members = [this] { return members; };
        ports.environment = m_environment->shared();
    }

    //! An opened scope whose first load has finished.
    std::unique_ptr<CollectionScopeState> loaded()
    {
        auto state = openScope();
        EXPECT_TRUE(eventually([&] { return !state->isLoading(); }));
        return state;
    }

    // The page gets a plain pointer to the scope, so the scope must outlive it. Tests keep to this
    // by declaring the scope first: locals are destroyed in reverse order, pages before scope.
    std::unique_ptr<FilterConfigPageState> page(CollectionScopeState& scope, FilterConfigPageParams params)
    {
        return std::make_unique<FilterConfigPageState>(&scope, ports, std::move(params));
    }

    // Opens a page on a field without a filter, so it starts as a new one. With `compact` false
    // the edits stay in the page until applyFilter(); with true each edit goes to the scope at
    // once, which is why compact tests check the scope right after a setter.
    std::unique_ptr<FilterConfigPageState> newPage(CollectionScopeState& scope, int fieldIndex, bool compact = false)
    {
        FilterConfigPageParams params;
        params.field = field(fieldIndex);
        params.compact = compact;
        return page(scope, std::move(params));
    }

    //! Waits until the scope's loads have settled.
    static void settled(CollectionScopeState& scope)
    {
        // Filter changes are started with async::detach and not awaited, so rows and totals can be
        // read only after this. A timeout is an EXPECT failure: it marks the test as failed but
        // lets it run on.
        EXPECT_TRUE(eventually([&] { return !scope.isLoading(); }));
    }

    // Stores a record whose only value is text in field 0. `seqNo` serves as sequence number and
    // as id, and is also added to the base time, so each record of a test needs its own number.
    void storeText(const QString& uid, std::int64_t seqNo, const QString& value)
    {
        auto v = std::make_shared<TextFieldValue>(FieldValue::fresh(field(0), uid), value);
        Record::Make make = recordData(uid, QStringLiteral("c1"), QStringLiteral("org-1"), {v}, 1700000000 + seqNo);
        make.seqNo = seqNo;
        make.id = seqNo;
        make.reviewed = true;
        make.createdByUid = QStringLiteral("u1");
        storeRecord(Record::make(std::move(make)));
    }

    FilterPorts ports;
    // Backs the ports' member list, and with it the options of the person fields: u1 has a full
    // name, u2 has none.
    std::vector<user::OrganisationUser> members;
};

// --- conditions ---

TEST_F(FilterPagesTest, EveryKindButFileHasItsConditionsInOrder)
{
    using C = FilterCondition;
    // The position in this table is the field's index in the collection. An empty entry stands for
    // a field that can't be filtered, which the loop below checks as well through isFilterable().
    const std::vector<std::vector<C>> expected{
        {C::contains, C::is_},                           // text
        {C::is_, C::greaterThan, C::lessThan, C::between}, // number
        {C::is_, C::greaterThan, C::lessThan, C::between}, // price
        {C::isTrue, C::isFalse},                         // yes/no
        {C::is_, C::hasAny},                             // select
        {C::hasAny, C::hasAll},                          // multi-select
        {C::is_, C::hasAny},                             // status
        {C::is_, C::isBefore, C::isAfter, C::isBetween}, // date
        {C::near},                                       // location
        {},                                              // file
        {C::is_, C::hasAny},                             // contact
        {C::hasAny, C::hasAll},                          // several contacts
        {C::is_, C::hasAny},                             // person
        {C::hasAny, C::hasAll},                          // several persons
    };
    // An ASSERT, because the loop runs over the table and not over the fields: a field added
    // without a row here would otherwise go unchecked, and a missing one would be indexed past the
    // end.
    ASSERT_EQ(m_collection->fields().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(SchemaFieldUiExtension::filterConditions(*field(int(i))), expected[i]) << i;
        EXPECT_EQ(SchemaFieldUiExtension::isFilterable(*field(int(i))), !expected[i].empty()) << i;
    }
    // Dates and numbers have separate range conditions with separate label keys, so `isBetween`
    // and `between` can't stand in for each other.
    EXPECT_EQ(labelKey(C::isBetween), "collections.filter_config.is_between");
    EXPECT_EQ(labelKey(C::between), "collections.filter_config.between");
    EXPECT_EQ(toString(C::is_), "FilterCondition.is_");
    EXPECT_EQ(toString(C::hasAll), "FilterCondition.hasAll");
}

// A filter doesn't store its condition; it is worked out from which of its parts are set. This
// matters when a saved filter is opened again, as the page must show a condition that fits the
// stored parts.
TEST_F(FilterPagesTest, AFilterReadsBackAsItsConditionAndDescribesItself)
{
    const auto common = [&](int i) { return filterCommon(field(i)); };
    const QDate day(2025, 3, 5);
    struct Case
    {
        FieldValuePtr filter;
        FilterCondition condition;
        // Left empty, it means that the expected text is put together in the loop from the
        // condition's label and the filter's display text.
        QString description;
    };
    // Number arguments are equals, min and max. A min of 5 alone reads as greaterThan, 5 with 10
    // as between, a max of 3 alone as lessThan, and no bound at all falls back to `is_`. For
    // dates, a start and end within one day read as `is_`, whether the end is 23:59:59.999 or the
    // same midnight; two days apart is isBetween. An empty contains text counts as unset, and a
    // yes/no filter without a value reads as isFalse.
    const std::vector<Case> cases{
        {std::make_shared<NumberFieldFilter>(common(1), std::nullopt, 5, std::nullopt), FilterCondition::greaterThan,
         QStringLiteral("≥ 5.0")},
        {std::make_shared<NumberFieldFilter>(common(1), std::nullopt, 5, 10), FilterCondition::between,
         QStringLiteral("between 5.0 - 10.0")},
        {std::make_shared<NumberFieldFilter>(common(1), 7, std::nullopt, std::nullopt), FilterCondition::is_,
         QStringLiteral("is 7.0")},
        {std::make_shared<PriceFieldFilter>(common(2), std::nullopt, std::nullopt, 3), FilterCondition::lessThan,
         QStringLiteral("≤ 3.0")},
        {std::make_shared<NumberFieldFilter>(common(1), std::nullopt, std::nullopt, std::nullopt), FilterCondition::is_,
         QString()},
        {std::make_shared<DateFieldFilter>(common(7), local(day), local(day, QTime(23, 59, 59, 999))),
         FilterCondition::is_, QString()},
        {std::make_shared<DateFieldFilter>(common(7), local(day), local(day)), FilterCondition::is_, QString()},
        {std::make_shared<DateFieldFilter>(common(7), local(day), local(day.addDays(2))), FilterCondition::isBetween,
         QString()},
        {std::make_shared<DateFieldFilter>(common(7), local(day), std::nullopt), FilterCondition::isAfter, QString()},
        {std::make_shared<DateFieldFilter>(common(7), std::nullopt, local(day)), FilterCondition::isBefore, QString()},
        {std::make_shared<TextFieldFilter>(common(0), std::nullopt, QString()), FilterCondition::is_, QString()},
        {std::make_shared<TextFieldFilter>(common(0), std::nullopt, QStringLiteral("ab")), FilterCondition::contains,
         QString()},
        {std::make_shared<MultiSelectFieldFilter>(common(5), QStringList{"o1"}, QStringList{}), FilterCondition::hasAny,
         QString()},
        {std::make_shared<MultiSelectFieldFilter>(common(5), std::nullopt, QStringList{"o1"}), FilterCondition::hasAll,
         QString()},
        {std::make_shared<BooleanFieldFilter>(common(3), std::nullopt), FilterCondition::isFalse,
         QStringLiteral("is false")},
        {std::make_shared<BooleanFieldFilter>(common(3), true), FilterCondition::isTrue, QStringLiteral("is true")},
        {UnreviewedFilter::of(*m_collection, QStringLiteral("Unreviewed")), FilterCondition::isTrue,
         QStringLiteral("is true")},
        {std::make_shared<StatusFieldFilter>(common(6), QStringLiteral("o1")), FilterCondition::is_, QString()},
        {std::make_shared<PersonFieldFilter>(common(12), std::nullopt, QStringList{"u1"}), FilterCondition::hasAny,
         QString()},
        {std::make_shared<LocationFieldFilter>(common(8), 1, 2, QStringLiteral("Pier")), FilterCondition::near,
         QStringLiteral("near Pier")},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(conditionOfFilter(*c.filter), c.condition) << i;
        const CollectionEnvironment& environment = m_environment->environment();
        const QString described = describeFilter(*c.filter, environment.text, environment);
        // For the text filter on "ab" this gives the label for contains, a space and the display
        // text. Cases with a description of their own use other wording, such as "≥ 5.0" for a
        // number, and so are spelled out in the table.
        const QString expected = c.description.isEmpty()
                                     ? text(labelKey(c.condition)) + QLatin1Char(' ') + c.filter->display(m_environment->environment())
                                     : c.description;
        EXPECT_EQ(described, expected) << i;
    }
}

// --- building and reading back ---

TEST_F(FilterPagesTest, EachKindBuildsItsFilterAndAPageOnItReadsTheSameInputsBack)
{
    // One scope serves the whole table. That works because full-layout pages leave it alone, so no
    // case sees a filter from an earlier one; the last check of the test confirms it.
    auto scope = loaded();
    const QDate day(2025, 3, 5);
    struct Case
    {
        int field;
        FilterCondition condition;
        // Makes the inputs a user would make, through the page's setters. It runs after the
        // condition is chosen, and is empty for yes/no, where the condition itself is the value.
        std::function<void(FilterConfigPageState&)> enter;
        // Looks at the parts of the built filter. The dynamic_cast to a reference throws
        // std::bad_cast if the page built another kind of filter, which fails the test as well.
        std::function<void(const FieldValue&)> check;
    };
    const std::vector<Case> cases{
        {0, FilterCondition::contains, [](auto& p) { p.setValueText(QStringLiteral(" Ab ")); },
         [](const FieldValue& f) {
             EXPECT_EQ(dynamic_cast<const TextFieldFilter&>(f).contains(), QStringLiteral(" Ab ")) << "as typed";
             EXPECT_FALSE(dynamic_cast<const TextFieldFilter&>(f).equals());
         }},
        {0, FilterCondition::is_, [](auto& p) { p.setValueText(QStringLiteral("x")); },
         [](const FieldValue& f) { EXPECT_EQ(dynamic_cast<const TextFieldFilter&>(f).equals(), QStringLiteral("x")); }},
        {1, FilterCondition::between,
         [](auto& p) {
             // In a range the main text input holds the minimum and the second one the maximum.
             // The blanks around " 10.5 " are dropped before the number is read, unlike in the
             // text filter above, which keeps them.
             p.setValueText(QStringLiteral("5"));
             p.setMaxText(QStringLiteral(" 10.5 "));
         },
         [](const FieldValue& f) {
             const auto& q = dynamic_cast<const NumberFieldFilter&>(f);
             EXPECT_EQ(q.min(), 5.0);
             EXPECT_EQ(q.max(), 10.5);
             EXPECT_FALSE(q.equals());
         }},
        {2, FilterCondition::greaterThan, [](auto& p) { p.setValueText(QStringLiteral("3")); },
         [](const FieldValue& f) { EXPECT_EQ(dynamic_cast<const PriceFieldFilter&>(f).min(), 3.0); }},
        {7, FilterCondition::is_, [&](auto& p) { p.pickDate(false, 2025, 3, 5); },
         [&](const FieldValue& f) {
             // One picked day fills both bounds: 5 March from 00:00 to 23:59:59.999 local time.
             // With an end at midnight, a value stored at 14:00 that day would be missed.
             const auto& d = dynamic_cast<const DateFieldFilter&>(f);
             EXPECT_EQ(d.start(), local(day));
             EXPECT_EQ(d.end(), local(day, QTime(23, 59, 59, 999))) << "the field holds dates with times";
         }},
        {7, FilterCondition::isBefore, [&](auto& p) { p.pickDate(false, 2025, 3, 5); },
         [&](const FieldValue& f) {
             // A one-sided condition still takes its day from the first date input, but here it
             // becomes the end of the filter. The end is the last millisecond of the day, so the
             // picked day itself is included.
             EXPECT_FALSE(dynamic_cast<const DateFieldFilter&>(f).start());
             EXPECT_EQ(dynamic_cast<const DateFieldFilter&>(f).end(), local(day, QTime(23, 59, 59, 999)));
         }},
        {3, FilterCondition::isFalse, [](auto&) {},
         [](const FieldValue& f) { EXPECT_EQ(dynamic_cast<const BooleanFieldFilter&>(f).equals(), false); }},
        {4, FilterCondition::is_, [](auto& p) { p.chooseOption(QStringLiteral("o2")); },
         [](const FieldValue& f) {
             // Under `is_` the choice goes into equals alone and hasAny stays unset. Setting both
             // would blur which condition the filter reads back as.
             EXPECT_EQ(dynamic_cast<const SelectFieldFilter&>(f).equals(), QStringLiteral("o2"));
             EXPECT_FALSE(dynamic_cast<const SelectFieldFilter&>(f).hasAny());
         }},
        {6, FilterCondition::is_, [](auto& p) { p.chooseOption(QStringLiteral("o1")); },
         [](const FieldValue& f) {
             EXPECT_EQ(dynamic_cast<const StatusFieldFilter&>(f).hasAny(), QStringList{}) << "a status filter always has a list";
         }},
        {5, FilterCondition::hasAll,
         [](auto& p) {
             // The order of ticking is kept in the filter: o2 then o1 gives the list o2, o1. The
             // comparison below is on ordered lists, so sorting them would fail it.
             p.chooseOption(QStringLiteral("o2"));
             p.chooseOption(QStringLiteral("o1"));
         },
         [](const FieldValue& f) {
             EXPECT_EQ(dynamic_cast<const MultiSelectFieldFilter&>(f).hasAll(), (QStringList{"o2", "o1"}));
             EXPECT_FALSE(dynamic_cast<const MultiSelectFieldFilter&>(f).hasAny());
         }},
        {12, FilterCondition::hasAny, [](auto& p) { p.chooseOption(QStringLiteral("u2")); },
         [](const FieldValue& f) {
             EXPECT_EQ(dynamic_cast<const PersonFieldFilter&>(f).hasAny(), QStringList{"u2"});
         }},
        {8, FilterCondition::near, [](auto& p) { p.setPlace(52.5, 13.4, QStringLiteral("Pier 4")); },
         [](const FieldValue& f) {
             const auto& l = dynamic_cast<const LocationFieldFilter&>(f);
             EXPECT_EQ(l.lat(), 52.5);
             EXPECT_EQ(l.address(), QStringLiteral("Pier 4"));
         }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        auto p = newPage(*scope, c.field);
        p->chooseCondition(c.condition);
        c.enter(*p);
        ASSERT_TRUE(p->hasValue()) << i;
        const FieldValuePtr built = p->buildFilter();
        ASSERT_TRUE(built) << i;
        // A new filter's entity is derived from its field, for example filter_c1-f3 for field 3.
        // Building again from the same page thus gives the same entity, and upserting replaces the
        // earlier filter rather than adding a second.
        EXPECT_EQ(built->entity(), QStringLiteral("filter_") + field(c.field)->uid()) << i;
        EXPECT_FALSE(built->common().id) << "a filter has no id";
        c.check(*built);
        EXPECT_EQ(conditionOfFilter(*built), c.condition) << i;

        // Only the filter is passed, with no field: the page has to find field, condition and
        // inputs from the filter alone.
        FilterConfigPageParams again;
        again.filter = built;
        auto back = page(*scope, again);
        EXPECT_EQ(back->condition(), c.condition) << i;
        // Number and price are left out because their text is written back from the parsed value:
        // a typed "5" comes back as "5.0". The filters themselves are still compared below.
        if (c.field != 1 && c.field != 2) {
            EXPECT_EQ(back->valueText(), p->valueText()) << i;
        }
        EXPECT_EQ(back->selectedValues(), p->selectedValues()) << i;
        EXPECT_EQ(back->startDate(), p->startDate()) << i;
        // Compares whole filters, not just the inputs. A part lost between reading and building
        // would otherwise change a filter merely because its page was opened.
        EXPECT_TRUE(*back->buildFilter(true) == *built) << "the page builds the filter it was opened on: " << i;
    }
    EXPECT_TRUE(scope->filters().empty()) << "a full-layout page applies nothing before Apply";
}

TEST_F(FilterPagesTest, PartialRangesReadBackAsOneSidedConditions)
{
    // A range with one side left empty is a valid filter, but nothing in it records that `between`
    // was chosen. Reopened, it shows the one-sided condition that matches its single bound.
    auto scope = loaded();
    auto number = newPage(*scope, 1);
    number->chooseCondition(FilterCondition::between);
    number->setMaxText(QStringLiteral("10"));
    const FieldValuePtr onlyMax = number->buildFilter();
    ASSERT_TRUE(onlyMax);
    EXPECT_FALSE(dynamic_cast<const NumberFieldFilter&>(*onlyMax).min());
    EXPECT_EQ(conditionOfFilter(*onlyMax), FilterCondition::lessThan);
    // Reopening moves the 10 from the maximum input to the main one, since lessThan has a single
    // input and it is the main one.
    FilterConfigPageParams params;
    params.filter = onlyMax;
    auto reread = page(*scope, params);
    EXPECT_EQ(reread->condition(), FilterCondition::lessThan);
    EXPECT_EQ(reread->valueText(), QStringLiteral("10.0")) << "written back in its shortest form";

    auto date = newPage(*scope, 7);
    date->chooseCondition(FilterCondition::isBetween);
    date->pickDate(false, 2025, 1, 2);
    const FieldValuePtr onlyStart = date->buildFilter();
    ASSERT_TRUE(onlyStart);
    EXPECT_EQ(conditionOfFilter(*onlyStart), FilterCondition::isAfter);

    // The same params are used again with another filter. Nothing but the filter was set in them,
    // so replacing it is enough to open an unrelated page.
    params.filter = std::make_shared<DateFieldFilter>(filterCommon(field(7)), std::nullopt,
                                                      local(QDate(2025, 4, 9), QTime(23, 59, 59, 999)));
    auto before = page(*scope, params);
    EXPECT_EQ(before->condition(), FilterCondition::isBefore);
    EXPECT_EQ(before->startDate(), QDate(2025, 4, 9)) << "the single date input holds the end";
    EXPECT_FALSE(before->endDate());

    // An empty hasAll list counts as no list, so the page falls back to hasAny, the first
    // condition of a multi-select, and not to hasAll.
    params.filter = std::make_shared<MultiSelectFieldFilter>(filterCommon(field(5)), std::nullopt, QStringList{});
    auto draft = page(*scope, params);
    EXPECT_EQ(draft->condition(), FilterCondition::hasAny);
    EXPECT_TRUE(draft->selectedValues().isEmpty());
}

TEST_F(FilterPagesTest, AnIsNumberWithOnlyTheHiddenMaximumStillCountsAsAValue)
{
    auto scope = loaded();
    auto p = newPage(*scope, 1);
    // The 9 is typed while the maximum input is visible. Going to `is_` hides that input but
    // doesn't clear it, so hasValue() stays true while the main input is empty.
    p->chooseCondition(FilterCondition::between);
    p->setMaxText(QStringLiteral("9"));
    p->chooseCondition(FilterCondition::is_);
    EXPECT_TRUE(p->hasValue()) << "either input counts, whatever the condition";
    const FieldValuePtr built = p->buildFilter();
    ASSERT_TRUE(built);
    const auto& q = dynamic_cast<const NumberFieldFilter&>(*built);
    // `is_` builds from the main input only, and that is empty, so the 9 reaches none of the three
    // parts. Callers must therefore cope with a filter that has no bound and no display text.
    EXPECT_FALSE(q.equals());
    EXPECT_FALSE(q.min());
    EXPECT_FALSE(q.max()) << "a filter without a bound";
    EXPECT_TRUE(built->display(m_environment->environment()).isEmpty());
}

TEST_F(FilterPagesTest, SwitchingConditionsCarriesTheChosenValues)
{
    // A select page has one choice under `is_` and a list under hasAny. Switching between them has
    // to carry the choice over, or the user would have to pick again.
    auto scope = loaded();
    auto p = newPage(*scope, 4);
    p->chooseOption(QStringLiteral("o2"));
    p->chooseCondition(FilterCondition::hasAny);
    EXPECT_EQ(p->selectedValues(), QStringList{"o2"});

    auto q = newPage(*scope, 4);
    q->chooseCondition(FilterCondition::hasAny);
    q->chooseOption(QStringLiteral("o2"));
    q->chooseOption(QStringLiteral("o1"));
    q->chooseCondition(FilterCondition::is_);
    // Going from a list to one choice takes the first ticked, o2, not the first among the options,
    // o1.
    EXPECT_EQ(q->selectedValue(), QStringLiteral("o2")) << "the first of the chosen";
    EXPECT_EQ(q->selectorText(), QStringLiteral("Two"));
    // Both options are back, so the step through `is_` only narrowed what was shown and did not
    // drop o1. The text lists One before Two although o2 was ticked first.
    q->chooseCondition(FilterCondition::hasAny);
    EXPECT_EQ(q->selectorText(), QStringLiteral("One, Two")) << "in the options' order, not the ticking order";
}

TEST_F(FilterPagesTest, TheEndOfAPickedDayDependsOnWhetherTheFieldHoldsTimes)
{
    // In much of Europe the clock goes forward on this date and the day has only 23 hours. The
    // expected end is a wall-clock time, so it holds there too, where midnight plus 24 hours less
    // a millisecond would not.
    const QDate day(2025, 3, 30);
    SchemaField::Common common = field(7)->common();
    // Both fields share one set of common data and differ only in their date type, so the type
    // alone accounts for the different ends checked below.
    const DateSchemaField plain(common, DateType::date);
    const DateSchemaField timed(common, DateType::datetime);
    // A plain date is a midnight value, so its day ends where it starts and both bounds of `is_`
    // are the same instant. A date with a time needs the last millisecond of the day.
    EXPECT_EQ(FilterConfigPageState::endOfPickedDay(plain, day), day.startOfDay());
    EXPECT_EQ(FilterConfigPageState::endOfPickedDay(timed, day), QDateTime(day, QTime(23, 59, 59, 999)));
    // The record-time field made here counts as one with times, so a filter on it takes in the
    // whole picked day.
    const auto created = DateSchemaField::recordTime(*m_collection, false, m_environment->environment());
    EXPECT_EQ(FilterConfigPageState::endOfPickedDay(*created, day), QDateTime(day, QTime(23, 59, 59, 999)));

    auto scope = loaded();
    FilterConfigPageParams params;
    // A full day, from 00:00 to 23:59:59.999, is read as a single date, not as a range. That
    // leaves the end input empty; filling it with the same day would show a range nobody entered.
    params.filter = std::make_shared<DateFieldFilter>(filterCommon(field(7)), local(day),
                                                      local(day, QTime(23, 59, 59, 999)));
    auto whole = page(*scope, params);
    EXPECT_EQ(whole->condition(), FilterCondition::is_) << "one whole day of a date-and-time field";
    EXPECT_EQ(whole->startDate(), day);
    EXPECT_FALSE(whole->endDate());
}

TEST_F(FilterPagesTest, APlainDateIsMatchesOnlyValuesStoredAtLocalMidnight)
{
    // A plain date entered where the clock was three hours ahead is stored at that place's
    // midnight: 21:00 of the day before here. `is_` bounds both ends by local midnight,
    // so it finds that record on neither day.
    SchemaField::Common common = field(7)->common();
    // `common` is a copy of field 7's data, so these changes leave that field as it is. New uid,
    // collection and index make it the one field of a second collection.
    common.uid = QStringLiteral("c2-plain");
    common.collection = QStringLiteral("c2");
    common.index = 0;
    auto plain = std::make_shared<DateSchemaField>(common, DateType::date);
    // Replaces the collection held by the fixture, so from here on this test uses `plain` directly
    // instead of picking a field of the first collection by index.
    m_collection.emplace(makeCollection(QStringLiteral("c2"), QStringLiteral("org-1"), {plain}));
    storeCollection(*m_collection);
    const QDate day(2025, 3, 5);
    // A fixed offset of three hours, without clock changes: 5 March 00:00 there is 4 March 21:00
    // UTC. Converted to local time, that differs from local midnight wherever the local offset
    // isn't also three hours.
    const QDateTime abroad(day, QTime(0, 0), QTimeZone(3 * 3600));
    for (const auto& [uid, when] :
         {std::pair{QStringLiteral("here"), local(day)},
          std::pair{QStringLiteral("abroad"), utils::Instant(std::chrono::milliseconds(abroad.toMSecsSinceEpoch()))}}) {
        auto v = std::make_shared<DateFieldValue>(FieldValue::fresh(plain, uid), when);
        Record::Make make = recordData(uid, QStringLiteral("c2"), QStringLiteral("org-1"), {v});
        make.reviewed = true;
        make.id = uid == QStringLiteral("here") ? 1 : 2;
        storeRecord(Record::make(std::move(make)));
    }
    auto scope = openScope(QStringLiteral("c2"));
    settled(*scope);
    FilterConfigPageParams params;
    params.field = plain;
    auto p = page(*scope, params);
    p->pickDate(false, day.year(), day.month(), day.day());
    const FieldValuePtr built = p->buildFilter();
    ASSERT_TRUE(built);
    // For a plain date start and end are both 5 March 00:00 local time, so only a value stored at
    // exactly that instant can match.
    EXPECT_EQ(dynamic_cast<const DateFieldFilter&>(*built).end(), local(day)) << "the picked day itself";
    async::detach(scope->upsertFilter(built));
    settled(*scope);
    ASSERT_EQ(scope->rows().size(), 1u);
    EXPECT_EQ(scope->rows().front().record.uid(), "here");
    // West of UTC+3 the foreign midnight falls on 4 March in local time. Elsewhere it is already
    // on 5 March, and looking on the day before would prove nothing about that record.
    if (abroad.toLocalTime().date() != day) {
        // Taking one from the day number stays within the month, as the day is the 5th. The page
        // builds the new filter under the same entity, so it takes the place of the one applied
        // before.
        p->pickDate(false, day.year(), day.month(), day.day() - 1);
        async::detach(scope->upsertFilter(p->buildFilter()));
        settled(*scope);
        EXPECT_TRUE(scope->rows().empty()) << "not on the day before either";
    }
}

// --- applying ---

TEST_F(FilterPagesTest, ApplyReplacesThePageByTheListOnlyForTheFirstFilter)
{
    // applyFilter() leaves the page through one of two signals: replaceWithList when canReplace is
    // set and the applied filter is the first, otherwise back. Each part below watches both where
    // the choice matters.
    auto scope = loaded();
    FilterConfigPageParams params;
    params.field = field(3);
    params.canReplace = true;
    auto first = page(*scope, params);
    QSignalSpy replaced(first.get(), &FilterConfigPageState::replaceWithList);
    QSignalSpy left(first.get(), &FilterConfigPageState::back);
    // A yes/no page has a value without any input, so it can be applied straight away. The filter
    // is in the scope when the call returns; only the reload has to be waited for.
    first->applyFilter();
    EXPECT_EQ(scope->filters().size(), 1u);
    EXPECT_EQ(replaced.size(), 1);
    EXPECT_EQ(left.size(), 0);
    settled(*scope);

    // Clears the first filter and turns on the unreviewed one, so the list holds one entry again.
    // The next apply takes it from one to two and is no longer the first, even though no filter on
    // a field of the collection was there.
    async::detach(scope->removeFilter(scope->filters().front()));
    async::detach(scope->showUnreviewedOnly(true));
    settled(*scope);
    auto second = page(*scope, params);
    QSignalSpy replaced2(second.get(), &FilterConfigPageState::replaceWithList);
    QSignalSpy left2(second.get(), &FilterConfigPageState::back);
    second->applyFilter();
    EXPECT_EQ(scope->filters().size(), 2u);
    EXPECT_EQ(replaced2.size(), 0) << "the pseudo-filter was already there";
    EXPECT_EQ(left2.size(), 1);
    settled(*scope);

    // A text field starts without a value, so unlike the yes/no field it has nothing to apply.
    params.field = field(0);
    auto empty = page(*scope, params);
    QSignalSpy left3(empty.get(), &FilterConfigPageState::back);
    empty->applyFilter();
    EXPECT_EQ(scope->filters().size(), 2u) << "no value adds nothing";
    EXPECT_EQ(left3.size(), 1) << "and still leaves the page";
}

TEST_F(FilterPagesTest, WithEveryFieldFilteredANewPageChoosesNothingAndApplyAddsNothing)
{
    // The field list is evaluated once, before the first upsert, so it doesn't shrink while the
    // loop uses up the fields. A yes/no filter is put on every kind of field because here it
    // matters only that the field is taken.
    auto scope = loaded();
    for (const SchemaFieldPtr& f : FilterConfigPageState::availableFields(*scope, ports))
        async::detach(scope->upsertFilter(std::make_shared<BooleanFieldFilter>(filterCommon(f), true)));
    settled(*scope);
    EXPECT_EQ(scope->filters().size(), 16u) << "thirteen filterable fields, two record times, the pseudo-field";
    // With neither field nor filter given, the page picks the first free field. None is left, so
    // it must do without one: hasValue() and applyFilter() are called here on a page that has no
    // field.
    auto p = page(*scope, {});
    EXPECT_FALSE(p->hasField());
    EXPECT_FALSE(p->hasValue());
    EXPECT_FALSE(p->hasValue(true));
    QSignalSpy left(p.get(), &FilterConfigPageState::back);
    p->applyFilter();
    EXPECT_EQ(scope->filters().size(), 16u);
    EXPECT_EQ(left.size(), 1);
}

TEST_F(FilterPagesTest, TheCompactPageAppliesAtEveryKeyAndOnlyTheLastTextSettles)
{
    // Numbered texts give a known count for any prefix: "item 25" is found in 25 and in 250 to
    // 259, one plus ten records.
    for (int i = 1; i <= 300; ++i)
        storeText(QStringLiteral("r%1").arg(i), i, QStringLiteral("item %1").arg(i));
    auto scope = loaded();
    auto p = newPage(*scope, 0, true);
    // The first load has already run count queries, so the test compares with this starting value
    // rather than with zero.
    int loadsBefore = m_countQueries;
    // The setters run back to back without waiting, as in fast typing. Starting a load for each
    // key and letting them all read would mean seven queries, and an older answer could arrive
    // last and replace the right one.
    for (const char* typed : {"i", "it", "ite", "item", "item ", "item 2", "item 25"})
        p->setValueText(QString::fromLatin1(typed));
    // Each key starts a load; the first reads the store while the others wait, and of
    // those only the newest reads it after.
    EXPECT_EQ(m_countQueries - loadsBefore, 1);
    settled(*scope);
    EXPECT_EQ(m_countQueries - loadsBefore, 2) << "the first key's load and the last's";
    // Seven edits leave one filter, as each edit builds it under the same entity and replaces the
    // one before.
    ASSERT_EQ(scope->filters().size(), 1u);
    EXPECT_EQ(dynamic_cast<const TextFieldFilter&>(*scope->filters().front()).contains(), QStringLiteral("item 25"));
    EXPECT_EQ(scope->totalCount(), 11) << "item 25 and item 250 to 259";

    // The last text is empty, which on a compact page removes the filter instead of leaving one
    // that matches nothing. The total is then back at all 300 records.
    for (const char* typed : {"item", "it", ""})
        p->setValueText(QString::fromLatin1(typed));
    settled(*scope);
    EXPECT_TRUE(scope->filters().empty()) << "erasing the text removes that field's filter";
    EXPECT_EQ(scope->totalCount(), 300);
}

TEST_F(FilterPagesTest, ANewYesNoFilterInTheCompactPageAppliesOnlyWhenAConditionIsChosen)
{
    // A yes/no filter has a value from the start, so a page that applied whenever it had a value
    // would filter the list just by being opened. It waits for an explicit choice, and choosing
    // the condition it already shows must count as one.
    auto scope = loaded();
    auto p = newPage(*scope, 3, true);
    EXPECT_TRUE(scope->filters().empty());
    p->chooseCondition(FilterCondition::isTrue);
    ASSERT_EQ(scope->filters().size(), 1u) << "choosing the condition already shown applies it";
    EXPECT_EQ(dynamic_cast<const BooleanFieldFilter&>(*scope->filters().front()).equals(), true);
    settled(*scope);
}

TEST_F(FilterPagesTest, AnExistingFilterGoesWhenItsValueIsClearedAndComesBackAtTheEnd)
{
    auto scope = loaded();
    // Carries its own entity, "kept", instead of one derived from the field, so the test can tell
    // whether editing keeps the identity of the filter or builds a new one.
    const auto textFilter = std::make_shared<TextFieldFilter>(filterCommon(field(0), QStringLiteral("kept")),
                                                              std::nullopt, QStringLiteral("ab"));
    async::detach(scope->upsertFilter(textFilter));
    async::detach(scope->upsertFilter(std::make_shared<BooleanFieldFilter>(filterCommon(field(3)), true)));
    settled(*scope);
    FilterConfigPageParams params;
    params.filter = textFilter;
    auto p = page(*scope, params);
    EXPECT_TRUE(p->isExisting());
    // Blank text removes the filter from the scope, which leaves just the yes/no one. The page
    // still remembers what it was opened on.
    p->setValueText(QStringLiteral("   "));
    ASSERT_EQ(scope->filters().size(), 1u) << "blank text is no value";
    // The filter returns under its old entity "kept" but behind the yes/no filter, since it was
    // removed and added again. Its former place in the list is lost.
    p->setValueText(QStringLiteral("abc"));
    ASSERT_EQ(scope->filters().size(), 2u);
    EXPECT_EQ(scope->filters().back()->entity(), QStringLiteral("kept"));
    EXPECT_TRUE(p->isExisting()) << "the page stays on the filter it opened with";
    settled(*scope);

    // A location filter whose place is removed in its search.
    const auto near = std::make_shared<LocationFieldFilter>(filterCommon(field(8)), 52.5, 13.4, QStringLiteral("Pier"));
    async::detach(scope->upsertFilter(near));
    settled(*scope);
    params.filter = near;
    auto place = page(*scope, params);
    // Without coordinates a location has no value, so the filter goes. The two left are the yes/no
    // filter and the text filter.
    place->setPlace(std::nullopt, std::nullopt, QString());
    EXPECT_EQ(scope->filters().size(), 2u);
    settled(*scope);

    QSignalSpy left(p.get(), &FilterConfigPageState::back);
    // Acts on the first page, whose filter was removed and added again meanwhile. Deletion still
    // finds it, because the entity stayed the same.
    p->deleteFilter();
    EXPECT_EQ(left.size(), 1);
    ASSERT_EQ(scope->filters().size(), 1u);
    EXPECT_EQ(scope->filters().front()->fieldUid(), field(3)->uid());
    settled(*scope);
}

TEST_F(FilterPagesTest, TheFieldMenuOffersUnfilteredFieldsAndChoosingOneStartsOver)
{
    auto scope = loaded();
    // Takes field 3 out of the offer. The list below also lacks c1-f9, the file field, which has
    // no conditions; the record times and the pseudo-field come last.
    async::detach(scope->upsertFilter(std::make_shared<BooleanFieldFilter>(filterCommon(field(3)), true)));
    settled(*scope);
    const auto fields = FilterConfigPageState::availableFields(*scope, ports);
    QStringList uids;
    for (const auto& f : fields)
        uids << f->uid();
    EXPECT_EQ(uids, (QStringList{"c1-f0", "c1-f1", "c1-f2", "c1-f4", "c1-f5", "c1-f6", "c1-f7", "c1-f8", "c1-f10",
                                 "c1-f11", "c1-f12", "c1-f13", "created_time", "updated_time", "unreviewed"}));
    auto p = page(*scope, {});
    EXPECT_EQ(p->field()->uid(), "c1-f0") << "the first free field";
    p->setValueText(QStringLiteral("x"));
    // The index counts within the fields on offer, not within the collection. Choosing another
    // field drops the typed text and starts with the new field's first condition, as the old input
    // need not fit the new kind.
    p->chooseField(1);
    EXPECT_EQ(p->field()->uid(), "c1-f1");
    EXPECT_EQ(p->condition(), FilterCondition::is_);
    EXPECT_TRUE(p->valueText().isEmpty());

    // The callback holds this vector by reference, so it is declared before the page that calls it
    // and outlives it.
    std::vector<FieldValuePtr> drafts;
    FilterConfigPageParams params;
    params.onDraftChanged = [&](FieldValuePtr d) { drafts.push_back(std::move(d)); };
    auto drafting = page(*scope, params);
    // Choosing a field reports one draft at once, even without a value. Whoever keeps the draft
    // then knows the chosen field, and the scope still holds only the filter added at the start.
    drafting->chooseField(2);
    ASSERT_EQ(drafts.size(), 1u);
    ASSERT_TRUE(drafts.back());
    EXPECT_FALSE(dynamic_cast<const PriceFieldFilter&>(*drafts.back()).min()) << "a draft may have no bound";
    EXPECT_EQ(scope->filters().size(), 1u) << "drafts apply nothing";
}

TEST_F(FilterPagesTest, OptionListsComeFromTheFieldTheMembersAndTheContacts)
{
    auto scope = loaded();
    auto person = newPage(*scope, 12);
    // Options of a person field come from the ports' members, in their order. The member without a
    // name stays selectable under the label for an unknown user.
    const QVariantList options = person->optionsForQml();
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0].toMap()[QStringLiteral("label")], QStringLiteral("Ada Byron"));
    EXPECT_EQ(options[1].toMap()[QStringLiteral("label")], text(QStringLiteral("common.unknown_user")));
    EXPECT_EQ(person->selectorText(), text(QStringLiteral("collections.filter_config.select_option")));
    auto status = newPage(*scope, 6);
    // The hint shown while nothing is chosen depends on field and condition: a status list under
    // hasAny has its own plural text. Allowing several choices still doesn't make it a page with
    // more than one input.
    status->chooseCondition(FilterCondition::hasAny);
    EXPECT_EQ(status->selectorText(), text(QStringLiteral("collections.filter_config.select_statuses")));
    EXPECT_TRUE(status->multiInput() == false);
    // `near` is the only condition of a location, so there is no menu to show. For yes/no it is
    // the other way round: the condition says it all and there is no value input.
    auto location = newPage(*scope, 8);
    EXPECT_TRUE(location->multiInput());
    EXPECT_FALSE(location->showsConditionMenu());
    auto yesNo = newPage(*scope, 3);
    EXPECT_FALSE(yesNo->showsValue());
    auto range = newPage(*scope, 7);
    EXPECT_FALSE(range->multiInput());
    // Changing the condition alone turns the date page from one input into two; no date has to be
    // picked for that.
    range->chooseCondition(FilterCondition::isBetween);
    EXPECT_TRUE(range->multiInput());
    const QVariantMap opensOn = range->dateToOpen(true);
    EXPECT_EQ(opensOn[QStringLiteral("year")].toInt(), QDate::currentDate().year()) << "today without a date";
}

// --- the text wildcards ---

TEST_F(FilterPagesTest, PercentAndUnderscoreInATextFilterOrTheSearchMatchOnlyThemselves)
{
    // In an SQL LIKE pattern a percent sign stands for any run of characters and an underscore for
    // any single one. The records come in pairs that only a literal match tells apart: "50%" as a
    // pattern would also find "a 500 rise", and "a_b" would also find "axb".
    storeText(QStringLiteral("pct"), 1, QStringLiteral("a 50% rise"));
    storeText(QStringLiteral("plain"), 2, QStringLiteral("a 500 rise"));
    storeText(QStringLiteral("under"), 3, QStringLiteral("a_b"));
    storeText(QStringLiteral("ab"), 4, QStringLiteral("axb"));
    // Awaited before the scope opens, so the search index covers the four records by the time the
    // searches at the end of the test run.
    await(repo().records().reindexSearch({QStringLiteral("pct"), QStringLiteral("plain"), QStringLiteral("under"), QStringLiteral("ab")}));
    auto scope = loaded();
    // Waits for the reload before reading, since the setters return before the rows change. Each
    // expected list has one entry, so the order of the rows plays no part.
    const auto uidsFor = [&]() {
        settled(*scope);
        QStringList out;
        for (const CollectionRow& row : scope->rows())
            out << row.record.uid();
        return out;
    };
    auto p = newPage(*scope, 0, true);
    p->setValueText(QStringLiteral("50%"));
    EXPECT_EQ(uidsFor(), QStringList{"pct"});
    p->setValueText(QStringLiteral("a_b"));
    EXPECT_EQ(uidsFor(), QStringList{"under"});
    // On a compact page a change of condition is applied like a change of text, so the same "a_b"
    // is now looked up as an exact value.
    p->chooseCondition(FilterCondition::is_);
    EXPECT_EQ(uidsFor(), QStringList{"under"});
    // The filter has to go before the searches, as it would narrow their results as well.
    p->setValueText(QString());
    EXPECT_TRUE(scope->filters().empty());
    // Short inputs show a wildcard most clearly: a lone "%" or "_" taken as a pattern would match
    // all four texts, where each must find just the one that contains it.
    for (const auto& [search, found] : {std::pair{"50%", QStringList{"pct"}}, std::pair{"0%", QStringList{"pct"}},
                                        std::pair{"%", QStringList{"pct"}}, std::pair{"_", QStringList{"under"}},
                                        std::pair{"a_", QStringList{"under"}}}) {
        async::detach(scope->setSearchQuery(QString::fromLatin1(search)));
        EXPECT_EQ(uidsFor(), found) << search;
    }
}

// --- the filter list and its steps ---

TEST_F(FilterPagesTest, TheListGoesStraightToANewFilterOnlyWhenNothingIsFiltered)
{
    auto scope = loaded();
    // The panel works on the scope by pointer, so the scope is declared before it and outlives it.
    FilterSettingsPanelState panel(scope.get(), ports);
    ASSERT_TRUE(panel.onList());
    // The redirect to a new filter waits for this call, so until then the panel is still on the
    // list, as the check above shows.
    panel.listPage()->firstFrameDrawn();
    EXPECT_FALSE(panel.onList());
    EXPECT_EQ(panel.depth(), 1) << "the list's place, not a step on top of it";
    ASSERT_NE(panel.configPage(), nullptr);
    EXPECT_FALSE(panel.configPage()->isExisting());

    // Edits here go to the step and not to the scope. The step's copy is what a page made again
    // for that step starts from.
    panel.configPage()->chooseCondition(FilterCondition::contains);
    panel.configPage()->setValueText(QStringLiteral("ab"));
    ASSERT_TRUE(panel.steps().back().filter) << "the step keeps the draft";
    EXPECT_EQ(dynamic_cast<const TextFieldFilter&>(*panel.steps().back().filter).contains(), QStringLiteral("ab"));
    panel.configPage()->applyFilter();
    ASSERT_TRUE(eventually([&] { return panel.onList(); })) << "Apply of the first filter brings the list back";
    // The page is fetched anew, because changing the step brings in another page; a pointer taken
    // before the step changed should not be used.
    ASSERT_NE(panel.listPage(), nullptr);
    const QVariantList rows = panel.listPage()->rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap()[QStringLiteral("name")], QStringLiteral("Field 0"));
    EXPECT_EQ(rows[0].toMap()[QStringLiteral("description")], QStringLiteral("contains ab"));
    // The same call that led away from the empty list does nothing now, as it depends on whether
    // any filter is active.
    panel.listPage()->firstFrameDrawn();
    EXPECT_TRUE(panel.onList()) << "a list with filters stays";

    panel.listPage()->openFilter(0);
    ASSERT_NE(panel.configPage(), nullptr);
    EXPECT_TRUE(panel.configPage()->isExisting());
    // An existing filter opens as a step on top of the list, so deleting it goes one step back.
    // This differs from the first filter, whose page took the list's place.
    EXPECT_EQ(panel.depth(), 2);
    panel.configPage()->deleteFilter();
    ASSERT_TRUE(eventually([&] { return panel.onList(); }));
    EXPECT_TRUE(scope->filters().empty());
    settled(*scope);
}

TEST_F(FilterPagesTest, OnlyThePseudoFilterShowsTheListWithItsRowAndAFullListShowsTheHint)
{
    auto scope = loaded();
    // The unreviewed filter counts as an active one, so the list has a row to show and does not
    // move on to a new filter.
    async::detach(scope->showUnreviewedOnly(true));
    settled(*scope);
    FilterSettingsPanelState panel(scope.get(), ports);
    panel.listPage()->firstFrameDrawn();
    ASSERT_TRUE(panel.onList());
    const QVariantList rows = panel.listPage()->rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].toMap()[QStringLiteral("unreviewed")].toBool());
    EXPECT_EQ(rows[0].toMap()[QStringLiteral("description")], QStringLiteral("is true"));

    // Uses up every field still on offer. With nothing left to choose, addFilter() shows the hint
    // instead of opening a page without a field.
    for (const SchemaFieldPtr& f : FilterConfigPageState::availableFields(*scope, ports))
        async::detach(scope->upsertFilter(std::make_shared<BooleanFieldFilter>(filterCommon(f), true)));
    settled(*scope);
    FilterPageState* list = panel.listPage();
    list->addFilter();
    EXPECT_TRUE(list->showHint());
    EXPECT_TRUE(panel.onList()) << "nothing opened";
}

TEST_F(FilterPagesTest, TheNavigatorsFilterStepsMoveItsHistoryAndKeepTheDraftInIt)
{
    using Kind = CollectionStep::Kind;
    // Covers the same flow as the panel test, but with the steps kept as entries in the
    // navigator's history: 0 is the settings root and 1 the filter list.
    auto scope = loaded();
    CollectionSettingsController navigator;
    navigator.navigateTo(CollectionStep(Kind::filter));
    // Each history entry gets its page anew, as the panel makes one per entry.
    const auto stepAt = [&](int index) { return std::make_unique<FilterStepState>(scope.get(), ports, &navigator, index); };
    auto list = stepAt(1);
    ASSERT_NE(list->listPage(), nullptr);
    EXPECT_EQ(list->configPage(), nullptr);
    EXPECT_EQ(stepAt(0)->listPage(), nullptr) << "the settings root is no filter step";
    EXPECT_EQ(stepAt(0)->configPage(), nullptr);

    // Nothing filtered: the list's entry becomes a new filter's.
    list->listPage()->firstFrameDrawn();
    // Still two entries: the list's entry was replaced, not covered. Going back from the new
    // filter therefore leads to the settings root and not to a list that would redirect again.
    ASSERT_EQ(navigator.count(), 2);
    EXPECT_EQ(navigator.current().kind(), Kind::filterConfig);
    auto config = stepAt(1);
    ASSERT_NE(config->configPage(), nullptr);
    EXPECT_FALSE(config->configPage()->isExisting());
    config->configPage()->chooseCondition(FilterCondition::contains);
    config->configPage()->setValueText(QStringLiteral("ab"));
    ASSERT_TRUE(navigator.current().filter()) << "the entry keeps the draft";
    EXPECT_EQ(dynamic_cast<const TextFieldFilter&>(*navigator.current().filter()).contains(), QStringLiteral("ab"));
    // The entry now holds a filter, yet the page isn't an existing one. Whether a page is existing
    // must not be judged by the entry having a filter, or a draft would be treated as an applied
    // filter.
    EXPECT_FALSE(stepAt(1)->configPage()->isExisting()) << "a page made again on the entry starts from its draft";

    // Apply of the first filter puts the list in the entry's place.
    config->configPage()->applyFilter();
    ASSERT_TRUE(eventually([&] { return navigator.current().kind() == Kind::filter; }));
    EXPECT_EQ(navigator.count(), 2);
    // The step state is made again, as the kind of entry 1 has changed twice since `list` was
    // created.
    list = stepAt(1);
    ASSERT_NE(list->listPage(), nullptr);
    ASSERT_EQ(list->listPage()->rows().size(), 1);
    EXPECT_EQ(list->listPage()->rows()[0].toMap()[QStringLiteral("description")], QStringLiteral("contains ab"));

    // An active filter opens on top; a page no longer on top moves nothing.
    list->listPage()->openFilter(0);
    ASSERT_EQ(navigator.count(), 3);
    EXPECT_EQ(navigator.current().kind(), Kind::filterConfig);
    // This list belongs to entry 1 while entry 2 is on top. A second tap on the row that arrives
    // late must not open the filter twice.
    list->listPage()->openFilter(0);
    EXPECT_EQ(navigator.count(), 3);
    config = stepAt(2);
    ASSERT_NE(config->configPage(), nullptr);
    EXPECT_TRUE(config->configPage()->isExisting());
    config->configPage()->deleteFilter();
    // Deleting takes the filter's entry off the history, which uncovers the list at entry 1. The
    // list is empty now but stays, as nothing has reported a drawn frame to it.
    ASSERT_TRUE(eventually([&] { return navigator.count() == 2; }));
    EXPECT_EQ(navigator.current().kind(), Kind::filter);
    EXPECT_TRUE(scope->filters().empty());
    navigator.navigateBack();
    EXPECT_EQ(navigator.current().kind(), Kind::settings) << "back from the filter step leads to the settings root";
    settled(*scope);
}

// --- the field picker ---

TEST_F(FilterPagesTest, ThePickerOffersOwnFilterableFieldsAndSearchesTrimmedAndCaseBlind)
{
    auto scope = loaded();
    // The picker offers less than the page's own field menu: just the collection's fields that
    // have conditions, 13 of 14.
    FilterFieldPickerState picker(scope.get(), ports);
    QStringList names;
    for (const auto& f : picker.candidates())
        names << f->name();
    EXPECT_EQ(names.size(), 13) << "no file field, no record times, no pseudo-field";
    EXPECT_FALSE(names.contains(QStringLiteral("Field 9")));
    // Only the outer blanks are dropped, so the search is for "field 1" including the one in the
    // middle. It matches part of a name, and so finds Field 10 to 13 along with Field 1.
    picker.setQuery(QStringLiteral(" fIeLd 1 "));
    names.clear();
    for (const auto& f : picker.shownFields())
        names << f->name();
    EXPECT_EQ(names, (QStringList{"Field 1", "Field 10", "Field 11", "Field 12", "Field 13"}));
    picker.setQuery(QStringLiteral("nothing like it"));
    EXPECT_TRUE(picker.shownFields().empty());
    // An empty search result is not the same as having nothing to offer; the two are reported
    // separately.
    EXPECT_TRUE(picker.hasCandidates());

    picker.setQuery(QStringLiteral("field 0"));
    picker.chooseField(0);
    ASSERT_NE(picker.page(), nullptr);
    EXPECT_TRUE(picker.page()->compact());
    picker.page()->setValueText(QStringLiteral("x"));
    EXPECT_EQ(scope->filters().size(), 1u) << "applies at once";
    // Going back drops the page but keeps the query, and the filter it applied stays in the scope.
    picker.backToList();
    EXPECT_EQ(picker.page(), nullptr);
    EXPECT_EQ(picker.query(), QStringLiteral("field 0"));
    settled(*scope);

    // Takes each of the picker's own fields, field 0 included, which already has a filter. The
    // record times and the pseudo-field stay free.
    for (const SchemaFieldPtr& f : m_collection->fields())
        if (SchemaFieldUiExtension::isFilterable(*f))
            async::detach(scope->upsertFilter(std::make_shared<BooleanFieldFilter>(filterCommon(f), true)));
    settled(*scope);
    EXPECT_FALSE(picker.hasCandidates()) << "even with the record times and the pseudo-field free";
}

// --- the bar ---

TEST_F(FilterPagesTest, ChipsNameTheFieldAndItsDisplayText)
{
    auto scope = loaded();
    ActiveFilterBarState bar(scope.get(), ports);
    EXPECT_FALSE(bar.shown());
    async::detach(scope->upsertFilter(std::make_shared<BooleanFieldFilter>(filterCommon(field(3)), true)));
    // A number filter without bounds has an empty display text, which gives a chip with the name
    // alone.
    async::detach(scope->upsertFilter(
        std::make_shared<NumberFieldFilter>(filterCommon(field(1)), std::nullopt, std::nullopt, std::nullopt)));
    settled(*scope);
    ASSERT_TRUE(bar.shown());
    const QVariantList chips = bar.chips();
    ASSERT_EQ(chips.size(), 2);
    // The chip uses the display text, here the word for checked, and not the "is true" description
    // shown in the filter list.
    EXPECT_EQ(chips[0].toMap()[QStringLiteral("text")],
              QStringLiteral("Field 3:  ") + text(QStringLiteral("collections.filter_config.checked")));
    EXPECT_EQ(chips[1].toMap()[QStringLiteral("text")], QStringLiteral("Field 1")) << "no colon without a display";

    FilterConfigPageState* chip = bar.openChip(0);
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->compact());
    EXPECT_TRUE(chip->isExisting());
    QSignalSpy closing(&bar, &ActiveFilterBarState::closeRequested);
    chip->deleteFilter();
    // The request to close arrives some time after deleteFilter() returns, hence the wait. The
    // chip's page isn't used again after popoverClosed().
    ASSERT_TRUE(eventually([&] { return closing.size() == 1; })) << "deleting closes the popover";
    bar.popoverClosed();
    EXPECT_EQ(bar.chips().size(), 1);
    async::detach(scope->removeFilter(scope->filters().front()));
    settled(*scope);
    EXPECT_FALSE(bar.shown()) << "hidden once no filter is left";
}

TEST_F(FilterPagesTest, TheArrowsScrollWithinTheRow)
{
    struct Case
    {
        // The current offset, the signed step of an arrow, and how far the row can scroll. The
        // extent is the overflow, not the width, so it is also the largest valid offset.
        double offset, distance, extent;
        // Before layout the extent can't be relied on, so the offset stays as it is: 40 remains 40
        // although 240 would fit in 500.
        bool laidOut;
        double target;
    };
    // The target is offset plus distance, held between 0 and the extent: 100 + 200 gives 300, 0 +
    // 200 with an extent of 120 gives 120, and 0 - 200 gives 0. A negative extent counts as 0, so
    // the upper limit can't fall below the lower one.
    const Case cases[] = {
        {0, -200, 500, true, 0},     // back at the start
        {500, 200, 500, true, 500},  // forward at the end
        {0, 200, 120, true, 120},    // 120 of overflow
        {100, 200, 500, true, 300},  //
        {300, -200, 500, true, 100}, //
        {40, 200, 500, false, 40},   // before the row is laid out
        {0, 200, -5, true, 0},       // nothing overflows
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ActiveFilterBarState::scrollTarget(c.offset, c.distance, c.extent, c.laidOut), c.target)
            << c.offset << " " << c.distance;
}

} // namespace filter_pages_test
} // namespace pellum::test
