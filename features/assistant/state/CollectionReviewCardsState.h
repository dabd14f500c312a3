#pragma once

#include "core/async/Future.h"
#include "features/assistant/state/AssistantTexts.h"
#include "features/assistant/state/CollectionReviewTally.h"
#include "services/collection/models/Collection.h"

#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::assistant {

//! \brief What became of the records and changes the assistant drafted, one card per
//! collection: how many were added, wait for review or were declined, read from the review
//! states of this device and the pending changes, again whenever the review service tells
//! of a change. A burst of notifications reads twice at most: one read at a time, and one
//! more once it ends; a read begun before the references changed is never applied. Until
//! the first read ends, and while nothing counts, there is no card.
class CollectionReviewCardsState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")
    //! Per collection: collectionId, name, added, unreviewed, declined, waiting, actionable,
    //! headline, declinedLine (empty when none shows) and action (empty when it takes no tap).
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)

public:
    //! Every port is required.
    struct Ports
    {
        //! The review states of the records \a uids this device holds.
        std::function<Future<QHash<QString, collection::RecordReviewState>>(QStringList uids)> statesOf;
        //! The changes of \a refs still waiting for the signed-in user's review, by change
        //! uid, each with its collection.
        std::function<QHash<QString, QString>(const std::vector<review::ReviewRef>& refs)> pendingChanges;
        //! Calls the callback on every change of the review service; gives what stops it.
        std::function<std::function<void()>(std::function<void()> changed)> follow;
        //! The loaded collection \a uid; none when it is not loaded.
        std::function<std::optional<collection::Collection>(const QString& uid)> collection;
        AssistantTexts texts;
    };

    explicit CollectionReviewCardsState(Ports ports, QObject* parent = nullptr);
    ~CollectionReviewCardsState() override;

    const QVariantList& cards() const { return m_cards; }
    //! The references to count; a list that differs from the last one reads again.
    void setRefs(std::vector<review::ReviewRef> refs);
    //! From QML: maps with "record", "collection" and, for a change, "change".
    Q_INVOKABLE void setRefList(const QVariantList& refs);
    //! \a refs as the maps setRefList takes.
    static QVariantList refListOf(const std::vector<review::ReviewRef>& refs);

signals:
    void changed();

private:
    void read();
    void build();

    Ports m_ports;
    std::function<void()> m_unfollow;
    //! Shared with the reads under way, which count the list they began with.
    std::shared_ptr<const ReviewRefSet> m_refs = std::make_shared<const ReviewRefSet>();
    //! Raised by every new list of references, so a read of an older one is not applied.
    int m_refsVersion = 0;
    bool m_reading = false;
    bool m_again = false;
    std::optional<std::vector<std::pair<QString, CollectionReviewTally>>> m_tallies;
    QVariantList m_cards;
};

} // namespace pellum::assistant
