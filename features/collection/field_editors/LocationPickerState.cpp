/*
 * Keeps the picker's search text, suggestions and selection, and turns user actions into look-ups
 * at the places service. Typing passes through a delay timer to search(), which fills the
 * suggestions; choosing one, asking for the current position or tapping the map starts a coroutine
 * that updates the selection, emits changed() and then reports it. Two counters tie answers to
 * requests: a coroutine holds its number across the wait and writes its answer only if the counter
 * still matches. The getters for QML compute from this shared state, so a change shows only once
 * changed() is emitted.
 */
#include "features/collection/field_editors/LocationPickerState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "services/location/utils/ViewportZoom.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QVariantMap>

#include <algorithm>

namespace pellum::collection {

namespace location_picker_state {
Q_LOGGING_CATEGORY(lcLocationPicker, "pellum.collection.location_picker")
} // namespace location_picker_state

using location_picker_state::lcLocationPicker;

// The search text is read from m_selection, not from start, which has been moved from by then;
// this relies on m_selection being declared before m_searchText.
LocationPickerState::LocationPickerState(LocationPickerPorts ports, LocationSelection start, Report report,
                                         double mapHeight, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_report(std::move(report)), m_mapHeight(mapHeight),
      m_selection(std::move(start)), m_searchText(m_selection.address)
{
}

LocationPickerState::~LocationPickerState() = default;

double LocationPickerState::dropdownHeightFor(double mapHeight)
{
    // A map of 200 gives 192; one of 100 would give 92 and is raised to 140; one of 300 would give
    // 292 and is cut to 220.
    return std::clamp(mapHeight - 8, 140.0, 220.0);
}

// The order of the checks is the priority. Suggestions come before the searching state, so the
// previous list stays visible while a newer search runs.
LocationPickerState::Entries LocationPickerState::entries() const
{
    if (m_searchText.trimmed().isEmpty())
        return Entries::currentLocation;
    if (!m_suggestions.empty())
        return Entries::suggestions;
    if (m_searching)
        return Entries::searching;
    return Entries::noResults;
}

// A running look-up hides both buttons. With a selection but an emptied search field, editing() is
// true yet there is nothing to clear, so the slot offers to remove the selection instead.
LocationPickerState::Suffix LocationPickerState::suffix() const
{
    if (resolving() || busy())
        return Suffix::spinner;
    if (editing() && !m_searchText.isEmpty())
        return Suffix::clear;
    if (hasSelection())
        return Suffix::removeSelection;
    return Suffix::none;
}

void LocationPickerState::setMapWidth(double width)
{
    // changed() notifies nearly every property, so an equal width must not emit it; a new width
    // must, because mapZoom() depends on it.
    if (width == m_mapWidth)
        return;
    m_mapWidth = width;
    emit changed();
}

int LocationPickerState::mapZoom() const
{
    // The area of the place decides the zoom when a level can be computed for the current width;
    // otherwise a fixed level applies, close up for a point and far out for none.
    if (m_selection.viewport) {
        if (std::optional<int> level = location::ViewportZoom::zoomLevel(*m_selection.viewport, m_mapWidth))
            return *level;
    }
    return hasPoint() ? 15 : 2;
}

QVariant LocationPickerState::mapCenter() const
{
    // An invalid QVariant stands for "no centre"; past this check both coordinates are set and may
    // be dereferenced.
    if (!hasPoint())
        return {};
    return QVariantMap{{QStringLiteral("lat"), *m_selection.latitude}, {QStringLiteral("lng"), *m_selection.longitude}};
}

QVariantList LocationPickerState::markers() const
{
    if (!hasPoint())
        return {};
    return {QVariantMap{{QStringLiteral("id"), QStringLiteral("selected")},
                        {QStringLiteral("lat"), *m_selection.latitude},
                        {QStringLiteral("lng"), *m_selection.longitude},
                        {QStringLiteral("icon"), QStringLiteral("location_on")},
                        {QStringLiteral("iconSize"), 36}}};
}

QVariantList LocationPickerState::suggestionsForQml() const
{
    // Rows keep the order of m_suggestions, because chooseSuggestion() takes the row's index back
    // into that list.
    QVariantList out;
    for (const location::Prediction& p : m_suggestions) {
        PlaceSuggestion row;
        row.title = p.mainText.isEmpty() ? p.description : p.mainText;
        row.subtitle = p.secondaryText;
        out << QVariant::fromValue(row);
    }
    return out;
}

void LocationPickerState::report()
{
    if (m_report && !m_disposed)
        m_report(m_selection);
}

void LocationPickerState::cancelSearch()
{
    // A search whose delay had not run out yet is no longer pending.
    if (m_searchTimer.isPending())
        m_searching = false;
    m_searchTimer.cancel();
}

// Copies the address into the search text as well, so that editing() turns false. It neither emits
// nor reports; the caller does both afterwards.
void LocationPickerState::setSelection(double latitude, double longitude, QString address,
                                       std::optional<location::Viewport> viewport)
{
    m_selection.latitude = latitude;
    m_selection.longitude = longitude;
    m_selection.address = std::move(address);
    m_selection.viewport = std::move(viewport);
    m_searchText = m_selection.address;
}

void LocationPickerState::textEdited(const QString& text)
{
    m_searchText = text;
    m_searchTimer.cancel();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        m_suggestions.clear();
        m_searching = false;
        m_dropdown = true;
        emit changed();
        return;
    }
    // Set before the delay has run out, so that an empty list reads as searching during those 300
    // ms and not as no results.
    m_searching = true;
    m_dropdown = true;
    // The number is taken at the keystroke, not when the request is sent. If search 4 is still
    // running when the next letter takes number 5, the answer to 4 is already outdated.
    const int number = ++m_searchNumber;
    m_searchTimer.start(kSearchDelay, [this, trimmed, number] {
        async::detach(search(trimmed, number), "location picker: searching places");
    });
    emit changed();
}

// The text is taken by value because the coroutine's frame must own it across the suspension.
Future<void> LocationPickerState::search(QString text, int number)
{
    std::vector<location::Prediction> found;
    bool failed = false;
    try {
        Future<std::vector<location::Prediction>> answer = m_ports.places().getPredictionsAsTyped(text);
        found = co_await async::guarded(this, answer);
    } catch (const std::exception& error) {
        qCWarning(lcLocationPicker) << "place suggestions failed:" << error.what();
        failed = true;
    }
    // An outdated search leaves m_searching alone too, since the flag now belongs to the newer
    // one.
    if (number != m_searchNumber)
        co_return;
    // A failure empties the list just as an answer without matches does, so the dropdown shows no
    // results in both cases.
    m_suggestions = failed ? std::vector<location::Prediction>{} : std::move(found);
    m_searching = false;
    emit changed();
}

void LocationPickerState::focusGained()
{
    if (m_dropdown)
        return;
    m_dropdown = true;
    emit changed();
}

void LocationPickerState::clearText()
{
    cancelSearch();
    // The selection's address now differs from the text; closeDropdown() puts it back if nothing
    // else is chosen.
    m_searchText.clear();
    m_suggestions.clear();
    m_searching = false;
    m_dropdown = true;
    emit changed();
}

void LocationPickerState::chooseSuggestion(int index)
{
    // Indexes come from QML and may not fit the current list; -1 or an index equal to the size is
    // ignored.
    if (index < 0 || std::size_t(index) >= m_suggestions.size())
        return;
    async::detach(choose(m_suggestions[std::size_t(index)]), "location picker: place details");
}

// Works on its own copy of the prediction, so the list may be replaced during the wait. The
// selection changes only once the details have arrived.
Future<void> LocationPickerState::choose(location::Prediction prediction)
{
    cancelSearch();
    emit unfocusRequested();
    m_dropdown = false;
    const int action = ++m_action;
    // busy() compares this number with m_action. If this is action 3 and a map tap then takes 4,
    // the spinner of 3 ends without anyone resetting it.
    m_busyAction = action;
    // The description stands in the field during the look-up, while m_selection still holds the
    // previous place.
    m_searchText = prediction.description;
    emit changed();

    std::optional<location::PlaceDetails> details;
    try {
        Future<std::optional<location::PlaceDetails>> answer = m_ports.places().getLocationFromPlaceId(prediction.placeId);
        details = co_await async::guarded(this, answer);
    } catch (const std::exception& error) {
        qCWarning(lcLocationPicker) << "place details failed:" << error.what();
        details.reset();
    }
    if (action != m_action)
        co_return; // a later action took the selection
    m_busyAction.reset();
    // Without a point the previous selection stays, its address returns to the field and nothing
    // is reported.
    if (!details || !details->location) {
        m_searchText = m_selection.address;
        emit changed();
        co_return;
    }
    const QString address = details->formattedAddress && !details->formattedAddress->isEmpty()
                                ? *details->formattedAddress
                                : prediction.description;
    setSelection(details->location->latitude, details->location->longitude, address, details->viewport);
    emit changed();
    report();
}

void LocationPickerState::useCurrentLocation()
{
    async::detach(fetchCurrentLocation(), "location picker: current location");
}

Future<void> LocationPickerState::fetchCurrentLocation()
{
    // A place or position look-up under way blocks another request. A tap still being resolved
    // does not: its number is simply overtaken.
    if (busy())
        co_return;
    cancelSearch();
    emit unfocusRequested();
    m_dropdown = false;
    const int action = ++m_action;
    m_busyAction = action;
    emit changed();

    std::optional<location::ReverseGeocodeEntry> entry;
    try {
        Future<std::optional<location::ReverseGeocodeEntry>> answer = m_ports.places().getCurrentLocation();
        entry = co_await async::guarded(this, answer);
    } catch (const std::exception& error) {
        qCWarning(lcLocationPicker) << "the current location failed:" << error.what();
        entry.reset();
    }
    if (action != m_action)
        co_return;
    m_busyAction.reset();
    // Without a position only the spinner ends; the selection and the search text stay as they
    // were.
    if (!entry || !entry->location) {
        emit changed();
        co_return;
    }
    const location::LatLng point = *entry->location;
    const QString address = entry->formattedAddress && !entry->formattedAddress->isEmpty()
                                ? *entry->formattedAddress
                                : location::coordinatesText(point.latitude, point.longitude);
    setSelection(point.latitude, point.longitude, address, entry->viewport);
    emit changed();
    report();
}

void LocationPickerState::mapTapped(double latitude, double longitude)
{
    async::detach(resolveTap(latitude, longitude), "location picker: address of a point");
}

// Moves the selection before the look-up, unlike choose() and fetchCurrentLocation(), which wait
// for their answer. A failed look-up therefore never takes the tapped point back.
Future<void> LocationPickerState::resolveTap(double latitude, double longitude)
{
    emit unfocusRequested();
    // The area belonged to the previous place, and mapZoom() would go on framing by it; without it
    // the zoom for a point is 15.
    m_selection.viewport.reset();
    m_dropdown = false;
    m_selection.latitude = latitude;
    m_selection.longitude = longitude;
    const int action = ++m_action;
    m_resolvingAction = action;
    emit changed();
    report();

    QString address;
    try {
        Future<std::vector<location::ReverseGeocodeEntry>> answer =
            m_ports.places().getLocationFromGeocode(latitude, longitude);
        const std::vector<location::ReverseGeocodeEntry> found = co_await async::guarded(this, answer);
        // Only the first entry counts; if it has no address, the coordinates are used below.
        if (!found.empty() && found.front().formattedAddress)
            address = *found.front().formattedAddress;
    } catch (const std::exception& error) {
        qCWarning(lcLocationPicker) << "the address of a point failed:" << error.what();
    }
    // This address belongs to this point only: once another action moved the selection,
    // it is dropped.
    if (action != m_action)
        co_return;
    // Reached after an empty answer and after an exception alike, so the point gets a readable
    // address either way.
    if (address.isEmpty())
        address = location::coordinatesText(latitude, longitude);
    m_selection.address = address;
    m_searchText = address;
    m_resolvingAction.reset();
    emit changed();
    report();
}

void LocationPickerState::removeSelection()
{
    cancelSearch();
    // Raising both counters makes running look-ups and searches outdated, so none of them can
    // bring a place or suggestions back after the removal.
    ++m_action;
    ++m_searchNumber;
    m_selection = {};
    m_searchText.clear();
    m_suggestions.clear();
    m_searching = false;
    m_dropdown = false;
    m_resolvingAction.reset();
    m_busyAction.reset();
    emit changed();
    report();
}

void LocationPickerState::dispose()
{
    if (m_disposed)
        return;
    // Deletion waits for the event loop, and a look-up may still answer before then; the flag
    // keeps report() silent in that time.
    m_disposed = true;
    m_searchTimer.cancel();
    deleteLater();
}

void LocationPickerState::closeDropdown(bool hasFocus)
{
    if (!m_dropdown && !hasFocus)
        return;
    m_dropdown = false;
    // Half-typed text gives way to the selected address. Without a selection the typed text stays.
    if (hasSelection() && m_searchText != m_selection.address)
        m_searchText = m_selection.address;
    emit changed();
    emit unfocusRequested();
}

} // namespace pellum::collection
