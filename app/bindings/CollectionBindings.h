#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>

class QObject;

namespace pellum::collection {
class CollectionFeatureHost;
class ContactsLookup;
class LocalReferenceData;
}
namespace pellum::contact {
class ContactService;
}
namespace pellum::location {
class LocationService;
}

namespace pellum::app {

class Router;

//! How the open collection's scope state registers with the assistant (its `attachToAssistant`
//! and `detachFromAssistant` ports); unset, it does not.
struct CollectionAssistantHooks
{
    std::function<void(QString collectionUid, QObject* view)> attach;
    std::function<void(QString collectionUid, QObject* view)> detach;
};

//! The host of every collection screen's ports, the one place the program builds them:
//! over the real collection, review, user and extraction services, the workspace, the
//! connectivity watcher, the text table, the message bars, \a router and the places
//! service \a places (which outlives the host); the open collection registers with the
//! assistant through \a assistant.
//! The contact fields read and write the contact book \a contacts (which outlives the host).
//! The extraction runner and the autopilot are not in the program yet: their ports stay
//! unset (an accepted fill offer reports that it could not start; the assistant choice
//! only opens the assistant's page; a refresh runs no contact sync).
std::unique_ptr<collection::CollectionFeatureHost> makeCollectionFeatureHost(Router& router,
                                                                              location::LocationService& places,
                                                                              contact::ContactService& contacts,
                                                                              CollectionAssistantHooks assistant = {});

//! The units and currencies of the local reference-data tables: the collection model's
//! units and the price editor's currencies (made once, in the composition root).
std::shared_ptr<collection::LocalReferenceData> localReferenceData();

//! The collection model's contacts over the contact book \a contacts (which outlives the
//! lookup): contact values are named by the workspace contacts and those AI work staged.
std::shared_ptr<const collection::ContactsLookup> contactsLookup(contact::ContactService& contacts);

} // namespace pellum::app
