/*
 * Forwards the screens' requests to the ports it was given, or, for the create form, to whoever
 * listens to its signal. Unset search and assistant ports make those calls do nothing.
 */
#include "features/collection/list/CollectionFeatureHost.h"

namespace pellum::collection {

CollectionFeatureHost::CollectionFeatureHost(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
}

QString CollectionFeatureHost::t(const QString& key, const QString& arg) const
{
    // Without a text port the key comes back as it is and arg is dropped.
    return m_ports.text ? m_ports.text(key, arg) : key;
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
