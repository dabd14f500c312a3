#pragma once

#include "features/autopilot/review/ReviewActions.h"
#include "features/collection/models/CollectionRow.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace pellum::collection {
class CollectionFeatureHost;
class CollectionScopeState;
} // namespace pellum::collection

namespace pellum::autopilot {

//! \brief Approve all and reject all of a drafts card or a drafts queue, through the review
//! controls, and what the queue asks of its rows.
//!
//! A queue limited to some records decides only the items of its rows (records without a
//! change by their uids, the changes by theirs), never everything of the collection.
class AutopilotDraftsActions : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/collection/state/CollectionFeatureHost.h")
    Q_MOC_INCLUDE("features/collection/state/CollectionScopeState.h")
    QML_ELEMENT
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host MEMBER m_host NOTIFY changed)
    Q_PROPERTY(QString collection MEMBER m_collection NOTIFY changed)
    //! The scope whose rows a limited queue decides.
    Q_PROPERTY(pellum::collection::CollectionScopeState* scope MEMBER m_scope NOTIFY changed)
    Q_PROPERTY(bool limited MEMBER m_limited NOTIFY changed)

public:
    explicit AutopilotDraftsActions(QObject* parent = nullptr);

    //! What approving or rejecting all with \a method asks: everything of the collection,
    //! or with \a limitedRows the items of those rows only.
    static ReviewActions::Ask askFor(const QString& collection, const QString& method,
                                     const std::optional<std::vector<collection::CollectionRow>>& limitedRows);

    //! Both answer through `decided` whether something was decided.
    Q_INVOKABLE void approveAll();
    //! \a anchor: the reject control in the root view, for the reason picker.
    Q_INVOKABLE void rejectAll(const QRectF& anchor);

    //! Whether the scope's current page has the record \a uid.
    Q_INVOKABLE bool hasRow(const QString& uid) const;
    //! Whether the record \a uid of the scope's page opens beside its chats.
    Q_INVOKABLE bool opensWithChats(const QString& uid) const;

signals:
    void changed();
    void decided(bool done);

private:
    Future<void> run(ReviewActions::Ask ask, bool accept);
    std::optional<std::vector<collection::CollectionRow>> limitedRows() const;

    QPointer<collection::CollectionFeatureHost> m_host;
    QString m_collection;
    QPointer<collection::CollectionScopeState> m_scope;
    bool m_limited = false;
};

} // namespace pellum::autopilot
