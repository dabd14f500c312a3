/*
 * Keeps the navigation stack whose top entry the view draws. Both kinds of navigation settle the
 * location through the guard, turn the result into an entry with page, branch, parameters and
 * query, change the stack and then emit changed. The stack starts with the splash and is not left
 * empty when the signal goes out, which the accessors reading its top rely on.
 */
#include "app/router/Router.h"

#include "core/logging/LogCategories.h"

#include <QtCore/QDebug>
#include <QtCore/QUrlQuery>

namespace pellum::app {

namespace {

struct Drawing
{
    const char* page;
    int branch;
};

//! Which page draws a route; routes without one of their own show the not-found page.
Drawing drawingOf(RoutePath path)
{
    switch (path) {
    case RoutePath::splash: return {"splash", Router::noBranch};
    case RoutePath::login: return {"login", Router::noBranch};
    case RoutePath::loginOtp: return {"loginOtp", Router::noBranch};
    case RoutePath::updateRequired: return {"updateRequired", Router::noBranch};
    case RoutePath::setupCreateUser: return {"setupCreateUser", Router::noBranch};
    case RoutePath::setupCreateOrganization: return {"setupCreateOrganization", Router::noBranch};
    case RoutePath::chat:
    case RoutePath::chatRoom: return {"shell", Router::chatBranch};
    case RoutePath::ai: return {"shell", Router::assistantBranch};
    case RoutePath::collections:
    case RoutePath::collectionDetails: return {"shell", Router::collectionsBranch};
    case RoutePath::search: return {"shell", Router::searchBranch};
    case RoutePath::autopilot: return {"shell", Router::autopilotBranch};
    case RoutePath::settings: return {"settings", Router::noBranch};
    default: return {"notFound", Router::noBranch};
    }
}

} // namespace

Router::Router(const RouteGuard& guard, QObject* parent) : Navigator(parent), m_guard(guard)
{
    // Placed without asking the guard, whose state is therefore not read during construction.
    m_stack.push_back(entryFor(QStringLiteral("/splash"), {}));
}

std::optional<QString> Router::resolve(const QString& location) const
{
    QString current = location;
    for (int redirects = 0;; ++redirects) {
        const auto next = m_guard.redirect(current);
        if (!next)
            return current;
        // Tested after asking the guard: five redirects are followed, and the sixth one wanted
        // ends the search. A location accepted after exactly five still counts as settled.
        if (redirects == kMaxRedirects) {
            qCWarning(lcRouter).noquote() << "Too many redirects for" << location;
            return std::nullopt;
        }
        current = *next;
    }
}

QString Router::pageAt(const QString& location) const
{
    const auto target = resolve(location);
    return target ? entryFor(*target, {}).page : QStringLiteral("notFound");
}

// An unknown location still gives an entry: it keeps its location and query, with the not-found
// page, no branch and an empty route name.
Router::Entry Router::entryFor(const QString& location, const QVariant& extra) const
{
    Entry e;
    e.location = location;
    e.extra = extra;
    const auto path = RoutePaths::parse(location);
    const Drawing d = path ? drawingOf(*path) : Drawing{"notFound", noBranch};
    e.page = QString::fromLatin1(d.page);
    e.branch = d.branch;
    if (path) {
        e.route = RoutePaths::name(*path);
        for (const auto& [name, value] : RoutePaths::parameters(*path, location))
            e.params.insert(name, value);
    }
    const qsizetype q = location.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        // The fragment is cut off before parsing. When a key occurs twice, as in "?a=1&a=2", the
        // map keeps the last value, 2.
        const QUrlQuery query(location.mid(q + 1).section(QLatin1Char('#'), 0, 0));
        for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
            e.query.insert(key, value);
    }
    return e;
}

void Router::goWith(const QString& location, const QVariant& extra)
{
    const auto target = resolve(location);
    // The extra value was meant for the location asked for, so it is dropped when the guard leads
    // elsewhere. Redirects that do not settle keep the requested location but show the not-found
    // page.
    Entry e = target ? entryFor(*target, *target == location ? extra : QVariant()) : entryFor(location, {});
    if (!target)
        e.page = QStringLiteral("notFound");
    m_stack.clear();
    m_stack.push_back(std::move(e));
    emit changed();
}

// Guarded like goWith, but the entries below stay, so pop can return to them.
void Router::push(const QString& location, const QVariant& extra)
{
    const auto target = resolve(location);
    Entry e = target ? entryFor(*target, *target == location ? extra : QVariant()) : entryFor(location, {});
    if (!target)
        e.page = QStringLiteral("notFound");
    m_stack.push_back(std::move(e));
    emit changed();
}

void Router::pop()
{
    // The last entry stays, since the accessors need a top. The entry uncovered by a pop is shown
    // as stored, without asking the guard again.
    if (m_stack.size() <= 1)
        return;
    m_stack.pop_back();
    emit changed();
}

} // namespace pellum::app
