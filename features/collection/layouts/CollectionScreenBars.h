#pragma once

#include "core/async/Future.h"
#include "features/collection/enums/CollectionLayout.h"
#include "features/collection/models/SelectionSplit.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace pellum::collection {

class CollectionFeatureHost;
class CollectionScopeState;
class CollectionScreenState;

//! \brief The collection screen's bars over the records: the search control (open or
//! closed, following the open collection's search text both ways), the layout switch,
//! the filter and settings icons, the add button, the unreviewed chip and the selection
//! bar's accept, decline, export and delete.
//!
//! It reads the open collection through its scope and changes it only through the
//! scope's operations; panels open through the screen state. After `end` (the screen is
//! gone) an action under way goes on but touches neither the selection nor the messages.
class CollectionScreenBars : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("features/collection/state/CollectionFeatureHost.h")
    Q_MOC_INCLUDE("features/collection/state/CollectionScopeState.h")
    Q_MOC_INCLUDE("features/collection/layouts/CollectionScreenState.h")
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(pellum::collection::CollectionScopeState* scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(pellum::collection::CollectionScreenState* screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(bool compact READ compact NOTIFY barsChanged)
    Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY searchChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchChanged)
    Q_PROPERTY(double searchWidth READ searchWidth NOTIFY searchChanged)
    Q_PROPERTY(bool filterBarVisible READ filterBarVisible NOTIFY barsChanged)
    Q_PROPERTY(bool showFilterBar READ showFilterBar NOTIFY barsChanged)
    Q_PROPERTY(int filterCount READ filterCount NOTIFY barsChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY barsChanged)
    Q_PROPERTY(int layout READ layout NOTIFY barsChanged)
    Q_PROPERTY(int unreviewedCount READ unreviewedCount NOTIFY reviewChanged)
    Q_PROPERTY(bool unreviewedOn READ unreviewedOn NOTIFY reviewChanged)
    Q_PROPERTY(bool showChip READ showChip NOTIFY reviewChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool hasReview READ hasReview NOTIFY selectionChanged)
    Q_PROPERTY(int actionIconSize READ actionIconSize CONSTANT)

public:
    //! The size of the icons of the action and selection bars.
    static constexpr int kActionIconSize = 14;
    static constexpr double kCompactBelow = 800;
    static constexpr double kSearchClosed = 32;
    static constexpr double kSearchOpenNarrow = 200;
    static constexpr double kSearchOpen = 240;
    static constexpr int kSearchMoveMs = 220;

    explicit CollectionScreenBars(QObject* parent = nullptr);
    ~CollectionScreenBars() override;

    CollectionFeatureHost* host() const { return m_host; }
    void setHost(CollectionFeatureHost* host);
    CollectionScopeState* scope() const { return m_scope; }
    //! Follows \a scope's search text from now on (`_followSearch`).
    void setScope(CollectionScopeState* scope);
    CollectionScreenState* screen() const { return m_screen; }
    void setScreen(CollectionScreenState* screen);

    //! On the narrow shell, or narrower than 800.
    bool compact() const;
    bool searchOpen() const { return m_searchOpen; }
    const QString& searchText() const { return m_searchText; }
    //! 32 closed; open 200 on the narrow shell, else 240.
    double searchWidth() const;
    bool filterBarVisible() const { return m_filterBarVisible; }
    //! The active filter bar shows: not on the narrow shell, while visible and filtered.
    bool showFilterBar() const;
    int filterCount() const;
    //! The collection is known and has schema fields.
    bool canAdd() const;
    int layout() const;
    int unreviewedCount() const;
    bool unreviewedOn() const;
    //! A chip while something waits on review or the unreviewed filter is on.
    bool showChip() const { return unreviewedCount() > 0 || unreviewedOn(); }
    int selectedCount() const;
    bool hasReview() const;
    int actionIconSize() const { return kActionIconSize; }

    //! The records a review of \a split acts on: its drafts, and the reviewed records
    //! whose pending change is among its changes.
    QStringList reviewRecords(const SelectionSplit& split) const;

    // --- search ---

    Q_INVOKABLE void openSearch();
    //! The field's text changed: the scope's search follows at once.
    Q_INVOKABLE void editSearch(const QString& text);
    //! The close control: clears a text (the search stays open) or closes the search.
    Q_INVOKABLE void closeSearchControl();

    // --- action bar ---

    //! Counts a real switch, and always sets (and saves) the layout.
    Q_INVOKABLE void switchLayout(int layout);
    //! On the wide shell with filters: shows or hides the filter bar; else the filter step.
    Q_INVOKABLE void pressFilter();
    Q_INVOKABLE void pressSettings();
    //! Opens a new record of the collection; names it in the location unless embedded.
    Q_INVOKABLE void addRecord();
    Q_INVOKABLE void toggleUnreviewed();
    Q_INVOKABLE void acceptAll();
    //! Declines everything waiting, asking a reason near \a anchor (root-view coordinates).
    Q_INVOKABLE void declineAll(const QRectF& anchor, bool hasAnchor);

    // --- selection bar ---

    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void acceptSelection();
    Q_INVOKABLE void declineSelection();
    Q_INVOKABLE void exportSelection();
    Q_INVOKABLE void deleteSelection();

    Future<bool> reviewSelection(bool accept);
    //! `_deleteSelectedRecords`: asks first unless only own drafts are selected, deletes
    //! the reviewed records one by one and declines the own drafts with an undo.
    Future<void> deleteSelectedRecords();

    //! The screen is gone.
    Q_INVOKABLE void end();

signals:
    void hostChanged();
    void scopeChanged();
    void screenChanged();
    void barsChanged();
    void searchChanged();
    void reviewChanged();
    void selectionChanged();
    //! Gives the keyboard focus to the search field.
    void focusSearch();

private:
    void onScopeSearch();
    void onCollectionChanged();
    void watchReview();
    void setSearchOpen(bool open);
    void setSearchTextValue(const QString& text);
    void count(int member, int step = 1) const;
    void showError(const QString& key) const;
    bool shown() const { return !m_ended; }

    QPointer<CollectionFeatureHost> m_host;
    QPointer<CollectionScopeState> m_scope;
    QPointer<CollectionScreenState> m_screen;
    QList<QMetaObject::Connection> m_scopeConnections;
    QList<QMetaObject::Connection> m_screenConnections;
    std::function<void()> m_stopWatchingReview;
    QString m_collectionUid;
    bool m_searchOpen = false;
    bool m_filterBarVisible = true;
    QString m_searchText;
    bool m_ended = false;
};

} // namespace pellum::collection
