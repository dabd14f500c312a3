/*
 * Links a stored location value to the place picker. opened() copies the value into a pending
 * selection, a picker from makePicker() sends its reports to pendingChanged(), and closed() lets
 * valueToSave() decide whether a new value goes to the caller. The stored value is not replaced on
 * closing; it changes only when the caller passes one to setValue(). Two helpers convert the
 * viewport between its JSON form and a pair of corners.
 */
#include "features/collection/field_editors/LocationWidgetState.h"

#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/location/utils/ViewportZoom.h"

#include <QtCore/QPointer>

#include <nlohmann/json.hpp>

namespace pellum::collection {

namespace location_widget_state {

// The pair holds the southwest corner first and the northeast second; viewportOf() reads them back
// in the same order. No viewport becomes JSON null.
Json viewportJson(const std::optional<location::Viewport>& viewport)
{
    if (!viewport)
        return nullptr;
    const auto corner = [](const location::LatLng& point) {
        Json c = Json::object();
        c["lat"] = point.latitude;
        c["lng"] = point.longitude;
        return c;
    };
    Json out = Json::object();
    out["northeast"] = corner(viewport->second);
    out["southwest"] = corner(viewport->first);
    return out;
}

std::optional<location::Viewport> viewportOf(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const Json read = LocationValue::readViewport(&json);
    // Both corners are required; one alone describes no area.
    if (!read.is_object() || !read.contains("northeast") || !read.contains("southwest"))
        return std::nullopt;
    const auto corner = [](const Json& c) { return location::LatLng{c.at("lat").get<double>(), c.at("lng").get<double>()}; };
    // at() throws on a missing key and get() on a value that is not a number. Catching both here
    // means a malformed viewport costs only the area, while selectionOf() still returns the point
    // and address.
    try {
        return location::Viewport{corner(read.at("southwest")), corner(read.at("northeast"))};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace location_widget_state

LocationWidgetState::LocationWidgetState(LocationPickerPorts ports, SchemaFieldPtr field,
                                         std::shared_ptr<const LocationValue> value, OnChanged onChanged,
                                         QString entity, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_field(std::move(field)), m_value(std::move(value)),
      m_onChanged(std::move(onChanged)), m_entity(std::move(entity))
{
}

LocationWidgetState::~LocationWidgetState() = default;

QString LocationWidgetState::address() const
{
    return m_value ? m_value->address() : QString();
}

LocationSelection LocationWidgetState::selectionOf(const LocationValue* value)
{
    if (!value)
        return {};
    return {value->latitude(), value->longitude(), value->address(),
            location_widget_state::viewportOf(value->viewport())};
}

void LocationWidgetState::setValue(std::shared_ptr<const LocationValue> value)
{
    m_value = std::move(value);
    // While open, the flag and the pending selection survive a rebuild, so what the picker
    // reported is not lost; closed() then compares it with the new value.
    if (!m_open)
        m_changed = false;
    emit valueChanged();
}

void LocationWidgetState::opened()
{
    m_open = true;
    // Pending starts equal to the stored value, and the cleared flag makes closing without a
    // report save nothing.
    m_pending = selectionOf(m_value.get());
    m_changed = false;
    emit openChanged();
}

void LocationWidgetState::pendingChanged(const LocationSelection& selection)
{
    m_pending = selection;
    // Set for every report, even one that matches the stored value; valueToSave() sorts that out
    // on closing.
    m_changed = true;
}

LocationPickerState* LocationWidgetState::makePicker(double mapHeight)
{
    return new LocationPickerState(m_ports, selectionOf(m_value.get()),
                                   [self = QPointer<LocationWidgetState>(this)](const LocationSelection& selection) {
                                       if (self)
                                           self->pendingChanged(selection);
                                   },
                                   mapHeight);
}

std::shared_ptr<const LocationValue> LocationWidgetState::valueToSave(const std::shared_ptr<const LocationValue>& value,
                                                                      const LocationSelection& pending,
                                                                      const SchemaFieldPtr& field,
                                                                      const QString& entity)
{
    if (!pending.latitude || !pending.longitude)
        return nullptr;
    // The fallback text is formed before the comparison, so a pending point without an address
    // equals a stored one whose address is that same coordinate text.
    const QString address = pending.address.isEmpty()
                                ? location::coordinatesText(*pending.latitude, *pending.longitude)
                                : pending.address;
    // Coordinates are compared exactly: moving the latitude from 48.8566 to 48.8567 counts as a
    // change even if the address stays the same.
    if (value && value->latitude() == *pending.latitude && value->longitude() == *pending.longitude
        && value->address() == address)
        return nullptr;
    // An existing value passes its common data on to its successor; only a field without a value
    // gets fresh data.
    FieldValue::Common common = value ? value->common() : FieldValue::fresh(field, entity);
    return std::make_shared<LocationValue>(std::move(common), *pending.latitude, *pending.longitude, address,
                                           location_widget_state::viewportJson(pending.viewport));
}

void LocationWidgetState::closed()
{
    m_open = false;
    emit openChanged();
    if (!m_changed)
        return;
    // What was reported is spent: a second close without reopening saves nothing more.
    m_changed = false;
    std::shared_ptr<const LocationValue> next = valueToSave(m_value, m_pending, m_field, m_entity);
    // The callback comes last, when the open state and the flag are already settled, so it may
    // call setValue() on this object. Without a callback the new value is dropped.
    if (next && m_onChanged)
        m_onChanged(next);
}

} // namespace pellum::collection
