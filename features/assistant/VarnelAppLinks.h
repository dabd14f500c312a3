#pragma once

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pellum::assistant {

//! \brief What the in-app links of the assistant's answers reach of the program.
struct VarnelAppLinkPorts
{
    //! The current workspace's collections as (uid, name), in the collection service's order.
    std::function<std::vector<std::pair<QString, QString>>()> collections;
    //! Whether the signed-in user owns the current workspace: false while the user service
    //! is not initialised, with no workspace selected or without the user's data.
    std::function<bool()> isOwner;
    //! Whether \a slug names exactly a settings section that a user who is (or is not) the
    //! workspace's owner sees.
    std::function<bool(const QString& slug, bool owner)> settingsSectionShown;
    //! Replaces the router's location; pushes a location over it.
    std::function<void(const QString& location)> go;
    std::function<void(const QString& location)> push;
    //! Hides the assistant (its sheet on the narrow shell).
    std::function<void()> hideAssistant;
    //! Tells the usage counters where the next collection opening comes from.
    std::function<void(const QString& source)> openingCollection;
};

//! \brief Turns "app:" links of the assistant's answers into moves inside the program: the
//! chat list, a settings section, the collections, one collection or its settings, and the
//! autopilot's drafts or collections.
//!
//! A link resolves against the state of the moment (a collection made later makes a link to
//! it resolve), so callers ask each time they build their text.
class VarnelAppLinks
{
public:
    //! Runs the move; \a inSheet when the text stands in the assistant's sheet, which is
    //! hidden first.
    using Action = std::function<void(bool inSheet)>;

    //! Every port is required.
    explicit VarnelAppLinks(VarnelAppLinkPorts ports);

    //! The move of \a link ("app:" and a place), or none when it names no place the user can
    //! reach now.
    std::optional<Action> resolve(const QString& link) const;

    //! Opens the collection \a collectionUid, at \a recordUid when given (hiding the sheet
    //! first when \a inSheet): the moves of a results card's tab and rows.
    void openCollection(const QString& collectionUid, const QString& recordUid, bool inSheet) const;
    //! Tells the usage counters that a collection is being opened from the assistant.
    void openingCollection() const;

    //! \a text percent-decoded; none when it is no valid percent-encoding of UTF-8 text.
    static std::optional<QString> percentDecoded(const QString& text);

private:
    VarnelAppLinkPorts m_ports;
};

} // namespace pellum::assistant
