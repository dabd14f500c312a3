#pragma once

#include "core/async/Future.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/CollectionViewPreference.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace pellum::extraction {
class AiRecordChange;
}

namespace pellum::collection {

class CollectionUsage;

//! \brief What the open collection's state needs of the collection service, the review
//! service, the user service, the assistant and the usage counters.
struct CollectionScopePorts
{
    using ChangeMap = QHash<QString, std::shared_ptr<const extraction::AiRecordChange>>;

    // --- required ---

    //! The cached collections of the current workspace.
    std::function<std::vector<Collection>()> collections;
    //! The number of records under the query (its workspace is the port's to set).
    std::function<Future<int>(EntityQuery)> countEntities;
    //! One page of records under the query.
    std::function<Future<std::vector<Record>>(EntityQuery)> getEntities;
    //! The review state of each stored uid.
    std::function<Future<QHash<QString, RecordReviewState>>(QStringList)> reviewStatesOf;

    // --- optional: an unset port does nothing or answers none ---

    //! Starts the collection service when it has not started yet (a screen opened before
    //! the workspace's data services); the state resolves its collection once it has.
    std::function<Future<void>()> start;
    std::function<std::optional<CollectionViewPreference>(QString collectionUid)> viewPreference;
    //! Stores the given members of the collection's saved view; not awaited by the state.
    std::function<void(QString collectionUid, std::optional<QString> layout, std::optional<QStringList> tableHidden,
                       std::optional<QStringList> galleryVisible)>
        saveViewPreference;
    //! Sets (or, with an empty callback, removes) the named listener of the collection
    //! service.
    std::function<void(const std::string& key, std::function<void()> callback)> setCollectionListener;
    //! The same for the user service's member callbacks.
    std::function<void(const std::string& key, std::function<void()> callback)> setMembersListener;
    //! Calls \a changed whenever the review service's unreviewed counts or pending
    //! changes are replaced; answers the action that stops it.
    std::function<std::function<void()>(std::function<void()> changed)> watchReview;
    //! The pending AI changes by record uid.
    std::function<ChangeMap()> pendingChanges;
    //! Record and change uids whose decline waits in the undo window.
    std::function<QSet<QString>()> declining;
    //! The signed-in user's id.
    std::function<std::optional<QString>()> me;
    //! The review service's count of unreviewed records of the collection; none until
    //! the review service has loaded.
    std::function<std::optional<int>(QString collectionUid)> unreviewedCount;
    //! The text of a key of the program's text table; the key itself without it.
    std::function<QString(QString key)> text;
    //! Registers \a view as the assistant's view of the collection, and removes it again
    //! (only while it is still \a view).
    std::function<void(QString collectionUid, QObject* view)> attachToAssistant;
    std::function<void(QString collectionUid, QObject* view)> detachFromAssistant;
    //! Usage counters; a recorder when unset.
    std::shared_ptr<CollectionUsage> usage;
};

} // namespace pellum::collection
