#pragma once

#include "features/collection/views/GalleryGrid.h"
#include "features/collection/views/ReadOnlyCellEditors.h"
#include "features/collection/views/RecordCard.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace pellum::collection {

class CollectionFeatureHost;
class CollectionScopeState;

//! \brief The gallery's own state over the open collection's state: the grid's geometry
//! for the width it is given, one card per row of the page (title, cover, field pieces,
//! badge) and the lines they stand in, and which of skeleton, empty view, error view and
//! pagination bar shows. It keeps nothing the scope does not hold: every change of the
//! rows, the collection, the gallery fields, the connectivity or the width recomputes
//! what it affects. Option, person, contact, file and place values draw through read-only
//! editor states over the host's field editor ports, as the records table's cells do.
//! Without a host it counts as connected, its covers find no files, every value shows its
//! text and a text reads as its key.
class GalleryState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(pellum::collection::CollectionScopeState* scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool mobileShell READ mobileShell WRITE setMobileShell NOTIFY geometryChanged)
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY geometryChanged)
    Q_PROPERTY(double endInset READ endInset WRITE setEndInset NOTIFY geometryChanged)
    Q_PROPERTY(double usableWidth READ usableWidth NOTIFY geometryChanged)
    Q_PROPERTY(int columnCount READ columnCount NOTIFY geometryChanged)
    Q_PROPERTY(double cardWidth READ cardWidth NOTIFY geometryChanged)
    Q_PROPERTY(double coverHeight READ coverHeight NOTIFY geometryChanged)
    Q_PROPERTY(int cardCount READ cardCount NOTIFY contentChanged)
    //! Moves on with every new set of cards, for bindings that read `card`.
    Q_PROPERTY(int contentVersion READ contentVersion NOTIFY contentChanged)
    Q_PROPERTY(QVariantList lines READ linesForQml NOTIFY linesChanged)
    Q_PROPERTY(bool skeletonShown READ skeletonShown NOTIFY contentChanged)
    Q_PROPERTY(bool emptyViewShown READ emptyViewShown NOTIFY contentChanged)
    Q_PROPERTY(bool errorViewShown READ errorViewShown NOTIFY contentChanged)
    Q_PROPERTY(bool paginationShown READ paginationShown NOTIFY contentChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(double gap READ gap CONSTANT)
    Q_PROPERTY(double sideMargin READ sideMargin CONSTANT)
    Q_PROPERTY(double topMargin READ topMargin CONSTANT)
    Q_PROPERTY(double bottomMargin READ bottomMargin CONSTANT)
    Q_PROPERTY(double cornerRadius READ cornerRadius CONSTANT)
    Q_PROPERTY(int skeletonLines READ skeletonLines CONSTANT)

public:
    explicit GalleryState(QObject* parent = nullptr);

    CollectionFeatureHost* host() const { return m_host; }
    //! Takes the host's connectivity and files and watches it (and no longer a previous one).
    void setHost(CollectionFeatureHost* host);
    CollectionScopeState* scope() const { return m_scope; }
    void setScope(CollectionScopeState* scope);
    bool mobileShell() const { return m_mobile; }
    void setMobileShell(bool mobile);
    double availableWidth() const { return m_available; }
    void setAvailableWidth(double width);
    double endInset() const { return m_endInset; }
    void setEndInset(double inset);

    double usableWidth() const;
    int columnCount() const;
    double cardWidth() const;
    double coverHeight() const { return cardWidth() * GalleryGrid::kCoverRatio; }

    const std::vector<RecordCard>& cards() const { return m_cards; }
    int cardCount() const { return int(m_cards.size()); }
    int contentVersion() const { return m_contentVersion; }
    //! The card at \a index (a RecordCard), undefined outside the page.
    Q_INVOKABLE QVariant card(int index) const;
    //! Card indexes per line, -1 for the empty slots that fill the last one.
    const std::vector<std::vector<int>>& lines() const { return m_lines; }
    QVariantList linesForQml() const;
    bool skeletonShown() const;
    bool emptyViewShown() const;
    bool errorViewShown() const;
    //! From 25 records (more than the smallest page).
    bool paginationShown() const;
    bool connected() const { return m_connected; }
    //! The read-only editor states the shown cards' values draw through.
    int fieldEditorCount() const { return m_fieldEditors.count(); }

    static double gap() { return GalleryGrid::kGap; }
    static double sideMargin() { return GalleryGrid::kSideMargin; }
    static double topMargin() { return GalleryGrid::kTopMargin; }
    static double bottomMargin() { return GalleryGrid::kBottomMargin; }
    static double cornerRadius() { return GalleryGrid::kCornerRadius; }
    static int skeletonLines() { return GalleryGrid::kSkeletonLines; }

    //! The card's checkbox: selects or unselects without opening.
    Q_INVOKABLE void setChecked(const QString& uid, bool checked);
    //! The pull to refresh: the syncs while online, the warning while not.
    Q_INVOKABLE void refresh();

signals:
    void hostChanged();
    void scopeChanged();
    void geometryChanged();
    void contentChanged();
    void linesChanged();
    void connectedChanged();
    //! A warning for the snackbar.
    void warning(const QString& text);
    //! A refresh the user pulled for has ended.
    void refreshed();

private:
    void rebuild();
    //! Recomputes the lines, announcing them only when they differ (a width change that
    //! keeps the column count makes no card anew).
    void relayLines();
    void setGeometryInput(double& input, double value);
    void setConnected(bool connected);
    QString text(const QString& key) const;

    QPointer<CollectionFeatureHost> m_host;
    QObject* m_connectivityWatch = nullptr;
    QPointer<CollectionScopeState> m_scope;
    bool m_mobile = false;
    double m_available = 0;
    double m_endInset = 0;
    bool m_connected = true;
    std::vector<RecordCard> m_cards;
    int m_contentVersion = 0;
    std::vector<std::vector<int>> m_lines;
    // Kept from one set of cards to the next for the values still shown.
    ReadOnlyCellEditors m_fieldEditors;
};

} // namespace pellum::collection
