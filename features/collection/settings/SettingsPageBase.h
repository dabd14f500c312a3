#pragma once

#include "core/async/Future.h"
#include "core/ui/PendingTimer.h"
#include "services/collection/models/Collection.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace pellum::collection {

class CollectionFeatureHost;
class CollectionScopeState;

//! \brief A text a page stores: the value the store last took and the one on its way.
struct TrackedText
{
    QString saved;
    std::optional<QString> sending;

    //! Neither stored nor on its way.
    bool isNew(const QString& value) const { return value != saved && value != sending; }
};

//! \brief What every page of a collection's settings panel shares: the host of the
//! screens' ports and the open collection's scope, each given once by QML (or a test),
//! and the save of a changed collection whose outcome the page hears while it lives.
class SettingsPageBase : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/collection/state/CollectionFeatureHost.h")
    Q_MOC_INCLUDE("features/collection/state/CollectionScopeState.h")
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host READ host WRITE setHost NOTIFY inputsChanged)
    Q_PROPERTY(pellum::collection::CollectionScopeState* scope READ scope WRITE setScope NOTIFY inputsChanged)

public:
    explicit SettingsPageBase(QObject* parent = nullptr) : QObject(parent) {}

    CollectionFeatureHost* host() const { return m_host; }
    void setHost(CollectionFeatureHost* host);
    CollectionScopeState* scope() const { return m_scope; }
    void setScope(CollectionScopeState* scope);

signals:
    void inputsChanged();

protected:
    //! Before the host or the scope changes, and after (both may be null).
    virtual void inputsLeaving() {}
    virtual void inputsGiven() {}
    //! Cancels \a timer; whether it held a save, which the caller then runs at once, so that
    //! an edit of the last moments before the page goes is not lost.
    static bool takePending(ui::PendingTimer& timer)
    {
        const bool pending = timer.isPending();
        timer.cancel();
        return pending;
    }
    //! The scope's collection, or none.
    const Collection* collection() const;
    //! A text of the screens; the key itself without a host.
    QString screenText(const QString& key) const;
    //! Shows "common.error_occurred" in the error bar.
    void showSaveError() const;
    //! Starts \a save and calls \a done with whether it succeeded, unless the page is gone
    //! by then; a failure is logged as \a what.
    void afterSave(std::function<Future<Collection>()> save, std::function<void(bool)> done, const char* what);
    //! Saves \a changes of the collection \a uid, which hold \a value: \a value is on its way
    //! in \a text meanwhile and counts as saved only once the store took it; a failure shows
    //! the error.
    void saveTracked(QString uid, Collection::Changes changes, QString value, TrackedText* text, const char* what);

    QPointer<CollectionFeatureHost> m_host;
    QPointer<CollectionScopeState> m_scope;
};

} // namespace pellum::collection
