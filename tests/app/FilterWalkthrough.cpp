// The filters of a collection of 10,000 seeded records through the real program's
// collection screen. The seed numbers its records 1 to 10,000: record n is named after
// "order n", holds the quantity n mod 250 + 0.5, is paid when n is even, is due on
// 2024-01-01 plus n days, is tagged with option n mod 3 and "Won", and lies within
// 0.1 degrees of Dam Square. Each filter is checked against the count those rules give:
//   - the settings panel's filter page goes straight to a new filter; "Paid" checked finds
//     5,000 and the bar shows one chip reading "Paid:  Checked";
//   - from the bar's add popover " NaMe " finds the name field, and "order 4322" typed at
//     30 ms a key narrows the rows (never widening) and settles on the one record;
//   - deleting "Paid" from its chip's popover closes it; erasing the name from its chip key
//     by key removes the filter and hides the bar;
//   - quantity between 5 and 10 finds 200, due on 2024-04-10 one, tags holding all of
//     "Open" and "Won" 3,333, near Dam Square (picked through the place search) all and
//     then near the Eiffel Tower none;
//   - a record renamed through its record view to hold "50%": "50" finds many, "50%" only it;
//   - in the narrow window the filter button brings the filter page in the settings sheet.
// Screenshots light and dark, wide and narrow.
#include "tests/app/FilterWalkthrough.h"

#include "features/collection/enums/FilterCondition.h"
#include "features/collection/field_editors/LocationPickerState.h"
#include "features/collection/field_editors/TextWidgetState.h"
#include "features/collection/filters/ActiveFilterBarState.h"
#include "features/collection/filters/FilterConfigPageState.h"
#include "features/collection/filters/FilterFieldPickerState.h"
#include "features/collection/filters/FilterStepState.h"
#include "features/collection/layouts/CollectionScreenBars.h"
#include "features/collection/layouts/CollectionScreenState.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/views/RecordViewState.h"
#include "services/collection/models/Collection.h"
#include "tests/app/WalkthroughSupport.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace pellum::test::walkthrough {

namespace filter_walkthrough {

using collection::ActiveFilterBarState;
using collection::CollectionScopeState;
using collection::CollectionScreenBars;
using collection::CollectionScreenState;
using collection::FilterCondition;
using collection::FilterConfigPageState;

constexpr int kRecords = 10000;
constexpr int kKeyGapMs = 30;

//! What the runs drive: the screen, its bars, its open collection and its filter bar.
struct Screen
{
    QQuickWindow* window = nullptr;
    QQuickItem* item = nullptr;
    CollectionScreenState* state = nullptr;
    CollectionScreenBars* bars = nullptr;
    CollectionScopeState* scope = nullptr;
    QQuickItem* barItem = nullptr;
    ActiveFilterBarState* bar = nullptr;
    QString uid;

    collection::SchemaFieldPtr field(const char* kind) const
    {
        const QString wanted = uid + QLatin1Char('-') + QLatin1String(kind);
        for (const auto& f : scope->collection().fields())
            if (f->uid() == wanted)
                return f;
        return nullptr;
    }
    //! The count once the newest load has been applied.
    bool settlesOn(int count, int limitMs = 60000) const
    {
        return spin([&] { return !scope->isLoading() && scope->totalCount() == count; }, limitMs);
    }
    QObject* popover() const { return barItem->findChild<QObject*>(QStringLiteral("filterPopover")); }
    bool popoverOpen() const
    {
        QObject* p = popover();
        return p && p->property("opened").toBool();
    }
};

bool settled(const Screen& s, int count, const char* what)
{
    if (s.settlesOn(count))
        return true;
    std::printf("walkthrough: %s: %d records, %d expected\n", what, s.scope->totalCount(), count);
    return fail("a filter did not give its count");
}

//! The configuration page of the settings panel's filter step, after the filter button;
//! with no filter active the list goes straight there.
FilterConfigPageState* settingsFilterPage(const Screen& s)
{
    s.bars->pressFilter();
    FilterConfigPageState* page = nullptr;
    QQuickItem* step = nullptr;
    collection::FilterStepState* state = nullptr;
    const bool found = spin([&] {
        step = find(s.window, QStringLiteral("settingsPage_filterConfig"));
        state = step ? step->findChild<collection::FilterStepState*>() : nullptr;
        page = state ? state->configPage() : nullptr;
        return page && !page->isExisting() && !page->compact();
    }, 60000);
    if (!found) {
        std::printf("walkthrough: panel %d, step \"%s\", filter list step %s, config step %s, its state %s, page %s\n",
                    int(s.state->panel()), qPrintable(s.state->settingsStep()),
                    find(s.window, QStringLiteral("settingsPage_filter")) ? "found" : "missing", step ? "found" : "missing",
                    state ? "found" : "missing",
                    page ? (page->isExisting() ? "existing" : page->compact() ? "compact" : "new") : "none");
        return nullptr;
    }
    return page;
}

//! Applies \a page and closes the settings panel.
bool applyAndClose(const Screen& s, FilterConfigPageState* page)
{
    page->applyFilter();
    if (!spin([&] { return s.bar->shown() && s.bars->showFilterBar(); }))
        return fail("an applied filter did not bring the filter bar");
    s.state->closePanel(true);
    return spin([&] { return s.state->panel() == CollectionScreenState::Panel::None; });
}

//! The chip page of the chip at \a index, through the chip itself.
FilterConfigPageState* openChip(const Screen& s, int index)
{
    QQuickItem* chip = nullptr;
    if (!spin([&] { return (chip = find(s.window, QStringLiteral("filterChip%1").arg(index))) != nullptr; }))
        return nullptr;
    QMetaObject::invokeMethod(chip, "activate");
    if (!spin([&] { return s.popoverOpen() && s.bar->chipPage(); }))
        return nullptr;
    return s.bar->chipPage();
}

//! Deletes the only filter from its chip's popover (\a page when it is open already): the
//! popover closes, the bar hides and every record is back.
bool deleteOnlyChip(const Screen& s, FilterConfigPageState* page = nullptr)
{
    if (!page)
        page = openChip(s, 0);
    if (!page)
        return fail("the chip did not open its popover");
    page->deleteFilter();
    if (!spin([&] { return !s.popoverOpen() && !s.bar->shown() && !s.bars->showFilterBar(); }))
        return fail("deleting from the chip's popover did not close it and hide the bar");
    return settled(s, kRecords, "after deleting the last filter");
}

//! Types \a text into \a page one key every 30 ms, then waits for the count to settle;
//! the counts shown after each key, which may never grow.
std::vector<int> typeFast(const Screen& s, FilterConfigPageState* page, const QString& text)
{
    std::vector<int> counts;
    for (int i = 1; i <= text.size(); ++i) {
        page->setValueText(text.left(i));
        QElapsedTimer gap;
        gap.start();
        while (gap.elapsed() < kKeyGapMs)
            waitForEvents(std::chrono::milliseconds(std::max<qint64>(kKeyGapMs - gap.elapsed(), 1)));
        counts.push_back(s.scope->totalCount());
    }
    return counts;
}

bool neverWidens(const std::vector<int>& counts)
{
    return std::is_sorted(counts.rbegin(), counts.rend());
}

QString joined(const std::vector<int>& counts)
{
    QStringList parts;
    for (const int c : counts)
        parts << QString::number(c);
    return parts.join(QLatin1Char(' '));
}

bool yesNoAndText(const Screen& s, const QDir& out)
{
    FilterConfigPageState* page = settingsFilterPage(s);
    if (!page)
        return fail("the filter button did not bring a new filter's page in the settings panel");
    page->chooseField(s.field("boolean"));
    page->chooseCondition(FilterCondition::isTrue);
    if (!shotsBothThemes(s.window, out, QStringLiteral("filters-01-settings-new-filter")))
        return false;
    if (!applyAndClose(s, page) || !settled(s, kRecords / 2, "paid"))
        return false;
    const QVariantList chips = s.bar->chips();
    if (chips.size() != 1 || chips.front().toMap().value(QStringLiteral("text")).toString() != QStringLiteral("Paid:  Checked"))
        return fail("the yes/no chip does not read \"Paid:  Checked\"");
    std::printf("walkthrough: \"Paid\" checked: %d records, one chip \"Paid:  Checked\"\n", s.scope->totalCount());

    // The add popover: the picker, then a text filter typed fast.
    QMetaObject::invokeMethod(s.barItem, "openPicker");
    collection::FilterFieldPickerState* picker = nullptr;
    if (!spin([&] { return s.popoverOpen() && (picker = s.bar->picker()) != nullptr; }))
        return fail("the add button did not open the field picker");
    picker->setQuery(QStringLiteral(" NaMe "));
    const auto shown = picker->shownFields();
    if (shown.size() != 1 || shown.front()->uid() != s.field("text")->uid())
        return fail("\" NaMe \" does not find the name field alone");
    picker->chooseField(0);
    FilterConfigPageState* typed = picker->page();
    if (!typed || !typed->compact())
        return fail("the picked field did not open its compact page");
    const std::vector<int> counts = typeFast(s, typed, QStringLiteral("order 4322"));
    std::printf("walkthrough: \"order 4322\" typed at %d ms a key, counts after each key: %s\n", kKeyGapMs,
                qPrintable(joined(counts)));
    if (!neverWidens(counts))
        return fail("typing a longer text widened the rows");
    if (!settled(s, 1, "paid and \"order 4322\""))
        return false;
    if (!shotsBothThemes(s.window, out, QStringLiteral("filters-02-text-typed")))
        return false;
    QMetaObject::invokeMethod(s.popover(), "close");
    if (!spin([&] { return !s.popoverOpen(); }) || s.bar->chips().size() != 2)
        return fail("closing the add popover lost the text filter");
    if (!shotsBothThemes(s.window, out, QStringLiteral("filters-03-bar-two-chips")))
        return false;

    // Deleting the first chip's filter closes its popover and leaves the other.
    FilterConfigPageState* paid = openChip(s, 0);
    if (!paid)
        return fail("the \"Paid\" chip did not open its popover");
    paid->deleteFilter();
    if (!spin([&] { return !s.popoverOpen() && s.bar->chips().size() == 1; }))
        return fail("deleting from the chip's popover did not close it");
    if (!settled(s, 1, "\"order 4322\" alone"))
        return false;

    // Erasing the name key by key removes the filter at the empty text and hides the bar.
    FilterConfigPageState* name = openChip(s, 0);
    if (!name || name->valueText() != QStringLiteral("order 4322"))
        return fail("the name chip does not read its filter back");
    const QString text = name->valueText();
    for (int i = int(text.size()) - 1; i >= 0; --i)
        name->setValueText(text.left(i));
    if (!spin([&] { return s.scope->filters().empty() && !s.bar->shown() && !s.bars->showFilterBar(); }))
        return fail("erasing the text did not remove the filter and hide the bar");
    QMetaObject::invokeMethod(s.popover(), "close");
    if (!spin([&] { return !s.popoverOpen(); }))
        return fail("the erased chip's popover did not close");
    return settled(s, kRecords, "after erasing the text");
}

//! One filter made in the settings panel by \a set, checked against \a count, then deleted
//! from its chip.
bool oneFilter(const Screen& s, const QDir& out, const char* kind, const char* what, int count,
               const std::function<void(FilterConfigPageState*)>& set, const QString& shotName = {})
{
    FilterConfigPageState* page = settingsFilterPage(s);
    if (!page)
        return fail("the filter button did not bring a new filter's page");
    page->chooseField(s.field(kind));
    set(page);
    if (!applyAndClose(s, page) || !settled(s, count, what))
        return false;
    std::printf("walkthrough: %s: %d records; chip \"%s\"\n", what, s.scope->totalCount(),
                qPrintable(s.bar->chips().front().toMap().value(QStringLiteral("text")).toString()));
    if (!shotName.isEmpty()) {
        if (!shotsBothThemes(s.window, out, shotName))
            return false;
    }
    return deleteOnlyChip(s);
}

//! Searches the place picker of \a page for \a query and picks the suggestion whose name
//! is \a name.
bool pickPlace(FilterConfigPageState* page, const QString& query, const QString& name)
{
    collection::LocationPickerState* place = page->place();
    if (!place)
        return fail("the location filter has no place search");
    place->focusGained();
    place->textEdited(query);
    int index = -1;
    spin([&] {
        const auto& found = place->suggestions();
        for (std::size_t i = 0; i < found.size(); ++i)
            if (found[i].mainText == name)
                index = int(i);
        return index >= 0;
    }, 20000);
    if (index < 0)
        return fail("the place search did not suggest the fixture place");
    place->chooseSuggestion(index);
    return spin([&] { return page->hasValue(); }, 20000) || fail("the chosen place gave the filter no point");
}

bool kinds(const Screen& s, const QDir& out)
{
    if (!oneFilter(s, out, "number", "quantity between 5 and 10", 200, [](FilterConfigPageState* page) {
            page->chooseCondition(FilterCondition::between);
            page->setValueText(QStringLiteral("5"));
            page->setMaxText(QStringLiteral("10"));
        }, QStringLiteral("filters-04-number-between")))
        return false;
    if (!oneFilter(s, out, "date", "due on 2024-04-10", 1, [](FilterConfigPageState* page) {
            page->chooseCondition(FilterCondition::is_);
            page->pickDate(false, 2024, 4, 10);
        }))
        return false;
    if (!oneFilter(s, out, "multi_select", "tags with all of Open and Won", kRecords / 3, [](FilterConfigPageState* page) {
            page->chooseCondition(FilterCondition::hasAll);
            page->chooseOption(QStringLiteral("o-open"));
            page->chooseOption(QStringLiteral("o-won"));
        }))
        return false;

    // Near a fixture place, picked through the search; then moved far away in its chip.
    FilterConfigPageState* page = settingsFilterPage(s);
    if (!page)
        return fail("the filter button did not bring a new filter's page");
    page->chooseField(s.field("location"));
    if (!pickPlace(page, QStringLiteral("Dam"), QStringLiteral("Dam Square")))
        return false;
    if (!applyAndClose(s, page) || !settled(s, kRecords, "near Dam Square"))
        return false;
    std::printf("walkthrough: near Dam Square: %d records\n", s.scope->totalCount());
    FilterConfigPageState* chip = openChip(s, 0);
    if (!chip || !pickPlace(chip, QStringLiteral("Eiffel"), QStringLiteral("Eiffel Tower")))
        return fail("the place chip did not take another place");
    if (!settled(s, 0, "near the Eiffel Tower"))
        return false;
    std::printf("walkthrough: near the Eiffel Tower: 0 records\n");
    shot(s.window, out, QStringLiteral("filters-05-place-chip"));
    return deleteOnlyChip(s, chip);
}

//! Renames record \a uid through its record view.
bool rename(const Screen& s, const QString& uid, const QString& name)
{
    s.state->openRow(uid);
    collection::RecordViewState* view = nullptr;
    if (!spin([&] {
            QQuickItem* item = find(s.window, QStringLiteral("recordView"));
            view = item ? qobject_cast<collection::RecordViewState*>(item->property("viewState").value<QObject*>()) : nullptr;
            return view && view->loaded() && view->recordUid() == uid;
        }, 60000))
        return fail("the record did not open in the side panel");
    collection::TextWidgetState* text = view->textEditor(s.field("text")->uid());
    if (!text)
        return fail("the record view has no editor for the name");
    text->startEditing();
    text->textChanged(name);
    text->stopEditing();
    s.state->closePanel(true);
    return spin([&] { return s.state->panel() == CollectionScreenState::Panel::None; });
}

bool percent(const Screen& s, const QDir& out)
{
    // A reviewed record of the first page: the drafts come first and wait on review.
    QString held;
    for (const auto& row : s.scope->rows())
        if (row.record.data().reviewed && row.record.data().seqNo && *row.record.data().seqNo < kRecords - 10) {
            held = row.record.uid();
            break;
        }
    if (held.isEmpty() || !rename(s, held, QStringLiteral("Pallet discount 50% on the second load")))
        return fail("no record could be renamed to hold \"50%\"");
    FilterConfigPageState* page = settingsFilterPage(s);
    if (!page)
        return fail("the filter button did not bring a new filter's page");
    page->chooseField(s.field("text"));
    page->setValueText(QStringLiteral("50"));
    if (!applyAndClose(s, page) || !spin([&] { return !s.scope->isLoading() && s.scope->totalCount() > 1; }, 60000))
        return fail("\"50\" does not find several records");
    const int fifty = s.scope->totalCount();
    FilterConfigPageState* chip = openChip(s, 0);
    if (!chip)
        return fail("the text chip did not open its popover");
    chip->setValueText(QStringLiteral("50%"));
    if (!settled(s, 1, "\"50%\"") || s.scope->rows().size() != 1 || s.scope->rows().front().record.uid() != held)
        return fail("\"50%\" does not find the record holding it alone");
    std::printf("walkthrough: \"50\" finds %d records, \"50%%\" only the one holding it\n", fifty);
    shot(s.window, out, QStringLiteral("filters-06-percent"));
    return deleteOnlyChip(s, chip);
}

bool narrow(const Screen& s, const QDir& out)
{
    s.window->resize(480, 800);
    if (!spin([&] { return s.state->mobileShell(); }))
        return fail("the narrow window is not the mobile shell");
    idle(s.window);
    s.bars->pressFilter();
    if (!spin([&] { return s.state->settingsSheetShown(); }))
        return fail("the filter button of the narrow window did not bring the settings sheet");
    FilterConfigPageState* page = nullptr;
    if (!spin([&] {
            QQuickItem* step = find(s.window, QStringLiteral("settingsPage_filterConfig"));
            auto* state = step ? step->findChild<collection::FilterStepState*>() : nullptr;
            page = state ? state->configPage() : nullptr;
            return page != nullptr && step->isVisible();
        }, 20000))
        return fail("the settings sheet does not show the filter page");
    page->chooseField(s.field("number"));
    page->chooseCondition(FilterCondition::between);
    page->setValueText(QStringLiteral("5"));
    idle(s.window, 1500);
    if (!shotsBothThemes(s.window, out, QStringLiteral("filters-07-narrow-settings-sheet")))
        return false;
    s.state->closePanel(true);
    if (!spin([&] { return !s.state->settingsSheetShown(); }))
        return fail("the settings sheet did not close");
    s.window->resize(1280, 800);
    idle(s.window);
    return s.scope->filters().empty() || fail("the unapplied filter of the sheet became active");
}

} // namespace filter_walkthrough

bool walkFilters(QQuickWindow* window, app::Program&, const QDir& out, const QString& uid)
{
    using namespace filter_walkthrough;
    Screen s;
    s.window = window;
    s.uid = uid;
    s.item = find(window, QStringLiteral("collectionScreen"));
    s.state = s.item ? qobject_cast<CollectionScreenState*>(s.item->property("screenState").value<QObject*>()) : nullptr;
    s.bars = s.item ? qobject_cast<CollectionScreenBars*>(s.item->property("bars").value<QObject*>()) : nullptr;
    QQuickItem* slot = find(window, QStringLiteral("filterBarSlot"));
    s.barItem = slot && !slot->childItems().isEmpty() ? slot->childItems().front() : nullptr;
    s.bar = s.barItem ? qobject_cast<ActiveFilterBarState*>(s.barItem->property("bar").value<QObject*>()) : nullptr;
    s.scope = s.state ? s.state->scope() : nullptr;
    if (!s.state || !s.bars || !s.bar || !s.scope || !s.scope->hasCollection())
        return fail("the collection screen has no filter bar or open collection");
    window->resize(1280, 800);
    s.state->closePanel(true);
    if (!s.scope->filters().empty() || !s.settlesOn(kRecords))
        return fail("the filters run does not start from every record");
    return yesNoAndText(s, out) && kinds(s, out) && percent(s, out) && narrow(s, out);
}

} // namespace pellum::test::walkthrough
