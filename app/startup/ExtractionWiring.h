#pragma once

#include "services/extraction/service/ExtractionService.h"
#include "services/review/ReviewSources.h"

#include <QtCore/QHash>
#include <QtCore/QMetaObject>

namespace pellum::app {

//! The uid of the selected workspace; none while no workspace is selected.
std::optional<QString> currentWorkspaceUid();

class CollectionWiring;

//! The extraction service's ports over the program's extraction repository, collection
//! service and workspace service, and the review of \a wiring (which outlives the ports).
extraction::ExtractionService::Ports programExtractionPorts(CollectionWiring& wiring);

//! \brief The review's view of the extraction service: its change rows and runs, the
//! bulk accept, and the declines through the extraction repository's hold.
//!
//! Reaches the service at each call, so one rebuilt after a wipe is picked up; a
//! listener stays with the service it was registered on.
class ServiceReviewExtraction : public review::ReviewExtraction
{
public:
    Future<void> initialize() override;
    std::vector<extraction::AiRecordChange> changeRows() const override;
    int listenChangeRows(std::function<void()> callback) override;
    void unlistenChangeRows(int id) override;
    Future<void> acceptAll(QStringList uids, bool skipStale) override;
    Future<QSet<QString>> declineChanges(QStringList uids) override;
    Future<QSet<QString>> undoDeclineChanges(QStringList uids) override;
    //! The known runs the assistant started in \a conversation, oldest first.
    QStringList runsOfRoom(const QString& conversation) const override;
    extraction::ExtractionRunPtr run(const QString& id) const override;
    void reloadIfRunning() override;

private:
    QHash<int, QMetaObject::Connection> m_listeners;
    int m_lastListener = 0;
};

} // namespace pellum::app
