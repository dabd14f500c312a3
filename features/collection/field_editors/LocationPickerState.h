#pragma once

#include "core/async/Future.h"
#include "core/ui/PendingTimer.h"
#include "services/location/service/LocationService.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace pellum::collection {

//! What the location picker needs from the rest of the program.
struct LocationPickerPorts
{
    //! Required: the places service, read at every look-up.
    std::function<location::LocationService&()> places;
};

//! \brief One chosen place as the picker reports it: a point (or none), its address and,
//! when known, the area that shows it.
struct LocationSelection
{
    std::optional<double> latitude;
    std::optional<double> longitude;
    QString address;
    std::optional<location::Viewport> viewport;
};

//! \brief One row of the suggestion dropdown.
class PlaceSuggestion
{
    Q_GADGET
    QML_VALUE_TYPE(placeSuggestion)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)

public:
    QString title;
    QString subtitle;
};

//! \brief The place search and map of the location editor and the location filter: a
//! debounced search with its dropdown of suggestions, the details of a chosen place, the
//! device's position, map taps with the address of the tapped point, and removing the
//! selection. Every change of the selection after a user action is reported; the picker
//! saves nothing itself.
//!
//! Searches are numbered and only the newest one's answer is shown. Every action that
//! sets the selection (a tap, a place chosen, the current position, the removal) is
//! numbered too: a look-up that answers after a later action has taken the selection is
//! dropped, so an address found for one point never stands beside another point.
class LocationPickerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the location editor")
    Q_PROPERTY(QString searchText READ searchText NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(bool hasPoint READ hasPoint NOTIFY changed)
    Q_PROPERTY(double latitude READ latitudeOrZero NOTIFY changed)
    Q_PROPERTY(double longitude READ longitudeOrZero NOTIFY changed)
    Q_PROPERTY(bool resolving READ resolving NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(bool dropdownShown READ dropdownShown NOTIFY changed)
    Q_PROPERTY(QVariantList suggestions READ suggestionsForQml NOTIFY changed)
    Q_PROPERTY(int entries READ entriesForQml NOTIFY changed)
    Q_PROPERTY(int suffix READ suffixForQml NOTIFY changed)
    Q_PROPERTY(QVariantList markers READ markers NOTIFY changed)
    Q_PROPERTY(QVariant mapCenter READ mapCenter NOTIFY changed)
    Q_PROPERTY(int mapZoom READ mapZoom NOTIFY changed)
    Q_PROPERTY(double mapWidth READ mapWidth WRITE setMapWidth NOTIFY changed)
    Q_PROPERTY(double dropdownHeight READ dropdownHeight CONSTANT)

public:
    static constexpr std::chrono::milliseconds kSearchDelay{300};

    //! What the dropdown lists.
    enum class Entries { currentLocation, suggestions, searching, noResults };
    //! The search field's trailing slot.
    enum class Suffix { none, spinner, clear, removeSelection };

    using Report = std::function<void(const LocationSelection&)>;

    LocationPickerState(LocationPickerPorts ports, LocationSelection start, Report report, double mapHeight,
                        QObject* parent = nullptr);
    ~LocationPickerState() override;

    const QString& searchText() const { return m_searchText; }
    const LocationSelection& selection() const { return m_selection; }
    bool hasPoint() const { return m_selection.latitude && m_selection.longitude; }
    bool hasSelection() const { return hasPoint() && !m_selection.address.isEmpty(); }
    //! No selection, or a search text other than its address.
    bool editing() const { return !hasSelection() || m_searchText != m_selection.address; }
    bool resolving() const { return m_resolvingAction && *m_resolvingAction == m_action; }
    bool busy() const { return m_busyAction && *m_busyAction == m_action; }
    bool searching() const { return m_searching; }
    bool dropdownShown() const { return m_dropdown; }
    const std::vector<location::Prediction>& suggestions() const { return m_suggestions; }
    Entries entries() const;
    Suffix suffix() const;
    int searchNumber() const { return m_searchNumber; }
    double mapWidth() const { return m_mapWidth; }
    void setMapWidth(double width);
    int mapZoom() const;
    QVariant mapCenter() const;
    QVariantList markers() const;
    double dropdownHeight() const { return dropdownHeightFor(m_mapHeight); }
    //! The map height less 8, between 140 and 220.
    static double dropdownHeightFor(double mapHeight);

    //! The user changed the search text: a search of the trimmed text 300 ms later.
    Q_INVOKABLE void textEdited(const QString& text);
    Q_INVOKABLE void focusGained();
    //! The clear button: the text and the suggestions go, the selection stays.
    Q_INVOKABLE void clearText();
    Q_INVOKABLE void chooseSuggestion(int index);
    Q_INVOKABLE void useCurrentLocation();
    Q_INVOKABLE void mapTapped(double latitude, double longitude);
    Q_INVOKABLE void removeSelection();
    //! A tap outside the picker; \a hasFocus tells whether the search field has focus.
    Q_INVOKABLE void closeDropdown(bool hasFocus);
    //! The picker's view went away: nothing reports any more, and the picker is deleted
    //! once control returns to the event loop.
    Q_INVOKABLE void dispose();

    Future<void> choose(location::Prediction prediction);
    Future<void> fetchCurrentLocation();
    Future<void> resolveTap(double latitude, double longitude);

signals:
    void changed();
    //! The search field should give up its focus.
    void unfocusRequested();

private:
    Future<void> search(QString text, int number);
    void cancelSearch();
    void report();
    void setSelection(double latitude, double longitude, QString address, std::optional<location::Viewport> viewport);
    QVariantList suggestionsForQml() const;
    int entriesForQml() const { return int(entries()); }
    int suffixForQml() const { return int(suffix()); }
    double latitudeOrZero() const { return m_selection.latitude.value_or(0); }
    double longitudeOrZero() const { return m_selection.longitude.value_or(0); }

    LocationPickerPorts m_ports;
    Report m_report;
    double m_mapHeight = 200;
    double m_mapWidth = 0;
    LocationSelection m_selection;
    QString m_searchText;
    bool m_searching = false;
    bool m_dropdown = false;
    std::vector<location::Prediction> m_suggestions;
    ui::PendingTimer m_searchTimer;
    bool m_disposed = false;
    int m_searchNumber = 0;
    //! Counts the actions that set the selection.
    int m_action = 0;
    std::optional<int> m_resolvingAction;
    std::optional<int> m_busyAction;
};

} // namespace pellum::collection
