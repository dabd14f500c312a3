#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>

class QObject;

namespace pellum::collection {
class CollectionFeatureHost;
}

namespace pellum::app {

class Router;

//! The host of every collection screen's ports, the one place the program builds them:
//! over the real collection, review, user and extraction services, the workspace, the
//! connectivity watcher, the text table, the message bars and \a router.
//! The extraction runner, the autopilot, the contact book and the assistant are not in
//! the program yet: their ports stay unset (an accepted fill offer reports that it could
//! not start; the assistant choice only opens the assistant's page; a refresh runs no
//! contact sync).
//! How the open collection's scope state registers with the assistant (its `attachToAssistant`
//! and `detachFromAssistant` ports); unset, it does not.
struct CollectionAssistantHooks
{
    std::function<void(QString collectionUid, QObject* view)> attach;
    std::function<void(QString collectionUid, QObject* view)> detach;
};

std::unique_ptr<collection::CollectionFeatureHost> makeCollectionFeatureHost(Router& router,
                                                                             CollectionAssistantHooks assistant = {});

} // namespace pellum::app
