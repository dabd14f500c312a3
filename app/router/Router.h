#pragma once

#include "app/router/RouteGuard.h"
#include "app/router/RoutePath.h"
#include "core/ui/Navigator.h"

#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <vector>

namespace pellum::app {

//! \brief The program's one router: replacing (`go`) and pushing (`push`) navigation,
//! each passed through the route guard first (at most 5 redirects in a row).
//!
//! The view reads the top entry: which page draws it (`page`), the shell branch for the
//! home routes, the path parameters, the query and the navigation's extra value.
class Router : public ui::Navigator
{
    Q_OBJECT
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(QString route READ route NOTIFY changed)
    Q_PROPERTY(QString page READ page NOTIFY changed)
    Q_PROPERTY(int branch READ branch NOTIFY changed)
    Q_PROPERTY(QVariantMap params READ params NOTIFY changed)
    Q_PROPERTY(QVariantMap query READ query NOTIFY changed)
    Q_PROPERTY(QVariant extra READ extra NOTIFY changed)
    Q_PROPERTY(int depth READ depth NOTIFY changed)

public:
    static constexpr int kMaxRedirects = 5;
    //! The shell branches, in switching order.
    enum Branch { noBranch = -1, chatBranch = 0, assistantBranch, collectionsBranch, searchBranch, autopilotBranch };
    Q_ENUM(Branch)

    explicit Router(const RouteGuard& guard, QObject* parent = nullptr);

    QString location() const { return top().location; }
    QString route() const { return top().route; }
    QString page() const { return top().page; }
    int branch() const { return top().branch; }
    QVariantMap params() const { return top().params; }
    QVariantMap query() const { return top().query; }
    QVariant extra() const { return top().extra; }
    int depth() const { return int(m_stack.size()); }

    bool canPop() const override { return m_stack.size() > 1; }
    void pop() override;
    void go(const QString& location) override { goWith(location, {}); }
    Q_INVOKABLE void goWith(const QString& location, const QVariant& extra);
    Q_INVOKABLE void push(const QString& location, const QVariant& extra = {});

    //! Where \a location ends up after the guard: the final location, or none when the
    //! redirects do not settle.
    std::optional<QString> resolve(const QString& location) const;
    //! The page that \a location would draw now, after the guard, without going there.
    Q_INVOKABLE QString pageAt(const QString& location) const;

signals:
    void changed();

private:
    struct Entry
    {
        QString location;
        QString route;
        QString page;
        int branch = noBranch;
        QVariantMap params;
        QVariantMap query;
        QVariant extra;
    };
    Entry entryFor(const QString& location, const QVariant& extra) const;
    const Entry& top() const { return m_stack.back(); }

    const RouteGuard& m_guard;
    std::vector<Entry> m_stack;
};

} // namespace pellum::app
