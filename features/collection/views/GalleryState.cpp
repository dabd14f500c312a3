/*
 * Builds the gallery's cards from the scope's rows and lays their indexes out in lines. Changes of
 * host, scope or connectivity go through rebuild(), which makes the whole set of cards anew and
 * then calls relayLines(); width, inset and shell changes need only relayLines(). The host and the
 * scope are held by QPointer, which turns null when they are destroyed, so the methods test them
 * before use.
 */
#include "features/collection/views/GalleryState.h"

#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/extensions/RecordDisplay.h"
#include "features/collection/field_editors/FileOpening.h"
#include "features/collection/state/CollectionScopeState.h"

namespace pellum::collection {

GalleryState::GalleryState(QObject* parent) : QObject(parent), m_fieldEditors(this) {}

void GalleryState::setHost(CollectionFeatureHost* host)
{
    if (host == m_host)
        return;
    // The watch of the previous host ends with its context.
    delete m_connectivityWatch;
    // Cleared because a null host sets no new watch, and the next setHost would otherwise delete
    // the old one a second time.
    m_connectivityWatch = nullptr;
    m_host = host;
    if (host)
        m_connectivityWatch = host->followConnectivity(this, [this](bool connected) { setConnected(connected); });
    // Assigned directly, as setConnected would rebuild on its own; the single rebuild below covers
    // both the new host and its connection state.
    m_connected = !host || host->isConnected();
    emit hostChanged();
    emit connectedChanged();
    rebuild();
}

void GalleryState::setScope(CollectionScopeState* scope)
{
    if (scope == m_scope)
        return;
    // Drops every connection from the old scope to this object, so its later changes no longer
    // rebuild the cards.
    if (m_scope)
        disconnect(m_scope, nullptr, this, nullptr);
    m_scope = scope;
    // The pointers in the braces must all have one type, so a signal with other parameters needs a
    // connect of its own.
    if (m_scope)
        for (auto signal : {&CollectionScopeState::rowsChanged, &CollectionScopeState::isLoadingChanged,
                            &CollectionScopeState::filtersChanged, &CollectionScopeState::searchQueryChanged,
                            &CollectionScopeState::totalCountChanged, &CollectionScopeState::collectionChanged,
                            &CollectionScopeState::visibleGalleryFieldsChanged, &CollectionScopeState::loadFailedChanged})
            connect(m_scope, signal, this, &GalleryState::rebuild);
    emit scopeChanged();
    rebuild();
}

void GalleryState::setMobileShell(bool mobile)
{
    if (mobile == m_mobile)
        return;
    m_mobile = mobile;
    emit geometryChanged();
    relayLines();
}

// The input is a reference to the member to change, m_available or m_endInset, so both setters
// share the same compare, store and announce steps.
void GalleryState::setGeometryInput(double& input, double value)
{
    if (input == value)
        return;
    input = value;
    emit geometryChanged();
    relayLines();
}

void GalleryState::setAvailableWidth(double width)
{
    setGeometryInput(m_available, width);
}

void GalleryState::setEndInset(double inset)
{
    setGeometryInput(m_endInset, inset);
}

double GalleryState::usableWidth() const
{
    return GalleryGrid::usableWidth(m_available, m_endInset);
}

int GalleryState::columnCount() const
{
    return GalleryGrid::columns(usableWidth(), m_mobile);
}

double GalleryState::cardWidth() const
{
    return GalleryGrid::cardWidth(usableWidth(), columnCount());
}

QVariant GalleryState::card(int index) const
{
    if (index < 0 || std::size_t(index) >= m_cards.size())
        return {};
    return QVariant::fromValue(m_cards[std::size_t(index)]);
}

QVariantList GalleryState::linesForQml() const
{
    QVariantList out;
    for (const std::vector<int>& line : m_lines) {
        QVariantList indexes;
        for (int index : line)
            indexes << index;
        // The explicit QVariant keeps the line as one nested element; streaming the list itself
        // would join its indexes into one flat list.
        out << QVariant(indexes);
    }
    return out;
}

bool GalleryState::skeletonShown() const
{
    // Skeleton, empty view and error view all need a page without cards, and the loading and
    // failure flags let at most one of them show. While cards exist, a reload or a failed load
    // leaves them in view.
    return m_scope && m_scope->isLoading() && m_cards.empty();
}

bool GalleryState::emptyViewShown() const
{
    return m_scope && !m_scope->isLoading() && m_cards.empty() && !m_scope->loadFailed();
}

bool GalleryState::errorViewShown() const
{
    return m_scope && !m_scope->isLoading() && m_cards.empty() && m_scope->loadFailed();
}

bool GalleryState::paginationShown() const
{
    return m_scope && !m_cards.empty() && m_scope->totalCount() > 24;
}

void GalleryState::setChecked(const QString& uid, bool checked)
{
    if (m_scope)
        m_scope->toggleRecordSelection(uid, checked);
}

void GalleryState::refresh()
{
    // The end is announced even with nothing to sync, so a view waiting for refreshed() is not
    // left waiting.
    if (!m_host) {
        emit refreshed();
        return;
    }
    m_host->pullToRefresh(this, [this](const QString& text) { emit warning(text); }, [this] { emit refreshed(); });
}

void GalleryState::setConnected(bool connected)
{
    if (connected == m_connected)
        return;
    m_connected = connected;
    emit connectedChanged();
    // Only the sync badges change.
    rebuild();
}

QString GalleryState::text(const QString& key) const
{
    return m_host ? m_host->t(key) : key;
}

void GalleryState::rebuild()
{
    std::vector<RecordCard> cards;
    // beginPage and endPage enclose the stateFor calls for this set of cards. Both run even
    // without a collection, so that states of values no longer shown can be let go.
    m_fieldEditors.beginPage();
    if (m_scope && m_scope->hasCollection()) {
        const Collection& collection = m_scope->collection();
        const std::vector<CollectionFieldItem> fields =
            RecordCard::galleryFields(collection, m_scope->visibleGalleryFields());
        const auto texts = [this](const QString& key) { return text(key); };
        const std::shared_ptr<const CollectionEnvironment> environment = environmentOf(m_host);
        const FileOpening opening = m_host ? m_host->fieldEditorPorts().file.opening : FileOpening();
        const QString unknownUser = text(QStringLiteral("common.unknown_user"));
        cards.reserve(m_scope->rows().size());
        for (const CollectionRow& row : m_scope->rows()) {
            // Stays empty without a host, since the lambda dereferences m_host. It captures by
            // reference, the loop's row included, so it must not be kept beyond this pass of the
            // loop.
            RecordFieldPiece::StateOf stateOf;
            if (m_host)
                stateOf = [&](const FieldCell& cell, const SchemaFieldPtr& field, const FieldValuePtr& value) {
                    return m_fieldEditors.stateFor(m_host->fieldEditorPorts(), cell.editor, field, value, row.record,
                                                   unknownUser);
                };
            RecordCard card;
            card.uid = row.record.uid();
            card.title = RecordDisplay::primaryTitle(row.record, collection, *environment);
            card.cover = RecordCoverInfo::of(row.record, opening);
            card.fields = RecordFieldPiece::of(row.record, fields, texts, *environment, stateOf);
            card.sync = recordSyncStatusOf(row.record, m_connected);
            // Reads card.sync, so the sync status has to be set first.
            card.badge = RecordCard::badgeOf(row, card.sync);
            cards.push_back(std::move(card));
        }
    }
    // The cards are built aside and moved in whole, so m_cards keeps the previous full set until
    // the new one is complete.
    m_cards = std::move(cards);
    // The cards drawn so far may still hold the states no longer shown until they are
    // drawn again.
    m_fieldEditors.endPage();
    // Raised before the signal, so bindings woken by contentChanged already read the new number.
    ++m_contentVersion;
    emit contentChanged();
    // Comes after the cards are in place because the lines hold indexes into them. Until it has
    // run, the old lines may name a card beyond a shorter page, for which card() returns an
    // undefined value.
    relayLines();
}

void GalleryState::relayLines()
{
    std::vector<std::vector<int>> next = GalleryGrid::lines(int(m_cards.size()), columnCount());
    // A usable width going from 1000 to 1100 still gives 3 columns and equal lines, so no
    // linesChanged follows, only the geometryChanged already sent.
    if (next == m_lines)
        return;
    m_lines = std::move(next);
    emit linesChanged();
}

} // namespace pellum::collection
