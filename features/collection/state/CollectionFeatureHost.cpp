/*
 * Holds the ports given to its constructor and hands them to the collection screens, adding the
 * connectivity watch, the pull to refresh and a few requests. Required ports are checked once at
 * construction and then called directly, while the optional openers are tested at each call.
 * Callbacks that may run later hold weak pointers, so they can outlive the host or the owner.
 */
#include "features/collection/state/CollectionFeatureHost.h"

#include "core/async/Async.h"
#include "core/errors/RequiredPorts.h"
#include "features/autopilot/review/ReviewPrompts.h"

#include <QtCore/QPointer>

namespace pellum::collection {

CollectionFeatureHost::CollectionFeatureHost(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    requirePorts("CollectionFeatureHost", {{"isConnected", bool(m_ports.isConnected)},
                                           {"watchConnectivity", bool(m_ports.watchConnectivity)},
                                           {"text", bool(m_ports.text)},
                                           {"syncs.collections", bool(m_ports.syncs.collections)}});
}

std::shared_ptr<const CollectionEnvironment> environmentOf(const CollectionFeatureHost* host)
{
    return host ? host->fieldEditorPorts().environment : std::make_shared<const CollectionEnvironment>();
}

void CollectionFeatureHost::watchConnectivity(QObject* context, std::function<void()> changed) const
{
    m_ports.watchConnectivity(context, std::move(changed));
}

QObject* CollectionFeatureHost::followConnectivity(QObject* owner, std::function<void(bool connected)> changed) const
{
    // The extra object is the context of the watch, so a caller can end this one watch by deleting
    // it, without deleting the owner.
    auto* watch = new QObject(owner);
    QPointer<const CollectionFeatureHost> self(this);
    watchConnectivity(watch, [self, changed = std::move(changed)] {
        // The host may go before the owner does; a change reported after that is dropped.
        if (self)
            changed(self->isConnected());
    });
    return watch;
}

void CollectionFeatureHost::pullToRefresh(QObject* owner, const std::function<void(const QString&)>& warn,
                                          std::function<void()> done) const
{
    if (!isConnected()) {
        warn(t(QStringLiteral("collections.record_not_synced")));
        // Offline the gesture ends at once, before this call returns, so the owner needs no check.
        done();
        return;
    }
    QPointer<QObject> alive(owner);
    Future<void> running = m_ports.syncs.refresh();
    running.onComplete([alive, done = std::move(done)] {
        if (alive)
            done();
    });
    async::detach(running, "collections: pull to refresh");
}

QString CollectionFeatureHost::t(const QString& key, const QString& arg) const
{
    return m_ports.text(key, arg);
}

void CollectionFeatureHost::requestCreateForm(const QString& entryPoint)
{
    emit createFormRequested(entryPoint);
}

void CollectionFeatureHost::openSearch()
{
    if (m_ports.openSearch)
        m_ports.openSearch();
}

void CollectionFeatureHost::askAssistant(const QString& source)
{
    if (m_ports.askAssistant)
        m_ports.askAssistant(source);
}

} // namespace pellum::collection
