#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace pellum::app {

//! \brief The locations of the program, in matching order.
enum class RoutePath {
    splash,
    login,
    loginOtp,
    updateRequired,
    setupCreateUser,
    setupCreateOrganization,
    home,
    ai,
    chat,
    chatRoom,
    autopilot,
    collections,
    collectionDetails,
    collectionDetailsParam,
    search,
    settings,
    dbViewer,
    test,
};

//! Query entries in the order they are written.
using RouteQuery = std::vector<std::pair<QString, QString>>;

class RoutePaths
{
public:
    //! Every value, in matching order.
    static const std::vector<RoutePath>& all();
    //! The value's name as written in code ("chatRoom").
    static QString name(RoutePath path);
    //! The value's pattern ("/home/chat/:roomId").
    static QString pattern(RoutePath path);
    //! The value matching \a location (query and fragment ignored), or none.
    static std::optional<RoutePath> parse(const QString& location);
    //! The location of \a path with \a parameters (one per ":name", percent-encoded) and
    //! \a query. Throws ArgumentError on a wrong parameter count.
    static QString build(RoutePath path, const QStringList& parameters = {}, const RouteQuery& query = {});
    //! The path parameters of \a location for \a path, by name (empty when none match).
    static std::map<QString, QString> parameters(RoutePath path, const QString& location);
    //! \a text percent-encoded as a URI component.
    static QString encodeComponent(const QString& text);
    //! \a location without query and fragment.
    static QString pathOf(const QString& location);
};

} // namespace pellum::app
