/*
 * Presents the search controller to QML as named strings and a list of row maps. The controller is
 * created once, either by the constructor that takes ports or at component completion from ports
 * provided through the engine. Each change in the controller rebuilds the rows before this
 * object's own signal goes out. Until a controller exists the queries answer with defaults and the
 * actions do nothing. Rows match the controller's results by index, which is how openResult finds
 * what was chosen.
 */
#include "features/search/GlobalSearchState.h"

#include "core/ui/QmlProgramObjects.h"
#include "features/search/HighlightedExcerpt.h"

#include <QtCore/QVariantMap>
#include <QtQml/QQmlEngine>

#include <utility>

namespace pellum::search {

// The match is exact and case-sensitive; an unknown name gives nullopt, which the setters take as
// a reason to change nothing.
std::optional<GlobalSearchScope> scopeNamed(const QString& name)
{
    if (name == QLatin1String("all"))
        return GlobalSearchScope::all;
    if (name == QLatin1String("chat"))
        return GlobalSearchScope::chat;
    if (name == QLatin1String("collections"))
        return GlobalSearchScope::collections;
    return std::nullopt;
}

QString scopeName(GlobalSearchScope scope)
{
    switch (scope) {
    case GlobalSearchScope::chat: return QStringLiteral("chat");
    case GlobalSearchScope::collections: return QStringLiteral("collections");
    case GlobalSearchScope::all: break;
    }
    return QStringLiteral("all");
}

QString kindName(GlobalSearchKind kind)
{
    switch (kind) {
    case GlobalSearchKind::commonGroup: return QStringLiteral("commonGroup");
    case GlobalSearchKind::message: return QStringLiteral("message");
    case GlobalSearchKind::collection: return QStringLiteral("collection");
    case GlobalSearchKind::record: return QStringLiteral("record");
    case GlobalSearchKind::chat: break;
    }
    return QStringLiteral("chat");
}

GlobalSearchState::GlobalSearchState(QObject* parent) : QObject(parent) {}

GlobalSearchState::GlobalSearchState(GlobalSearchScreenPorts ports, GlobalSearchScope scope, QObject* parent)
    : QObject(parent), m_ports(std::make_shared<const GlobalSearchScreenPorts>(std::move(ports))),
      m_initialScope(scope)
{
    start();
}

GlobalSearchState::~GlobalSearchState() = default;

void GlobalSearchState::componentComplete()
{
    // Ports given to the constructor win over those of the engine. By completion QML has assigned
    // the declared properties, so the initial scope is settled before start() reads it.
    if (!m_ports) {
        if (const GlobalSearchScreenPorts* given = ui::QmlProgramObjects::providedPorts<GlobalSearchState>(qmlEngine(this)))
            m_ports = std::make_shared<const GlobalSearchScreenPorts>(*given);
    }
    if (m_ports)
        start();
}

void GlobalSearchState::start()
{
    // Keeps start() to one controller: a state built with ports has already started when
    // completion calls it again.
    if (m_controller)
        return;
    m_controller = std::make_unique<GlobalSearchController>(m_ports->search, m_initialScope);
    connect(m_controller.get(), &GlobalSearchController::changed, this, [this] {
        // The rows must be rebuilt before the signal, or its listeners would read the rows of the
        // previous answer.
        rebuildRows();
        emit changed();
    });
    emit changed();
}

QString GlobalSearchState::initialScope() const
{
    return search::scopeName(m_initialScope);
}

void GlobalSearchState::setInitialScope(const QString& scope)
{
    // The controller starts from it; later changes go through `scope`.
    if (const std::optional<GlobalSearchScope> named = scopeNamed(scope); named && !m_controller) {
        m_initialScope = *named;
        emit changed();
    }
}

QString GlobalSearchState::scopeName() const
{
    return search::scopeName(m_controller ? m_controller->scope() : m_initialScope);
}

void GlobalSearchState::setScopeName(const QString& scope)
{
    // Ignored until the controller exists; before that, the initial scope is the one to set.
    if (const std::optional<GlobalSearchScope> named = scopeNamed(scope); named && m_controller)
        m_controller->setScope(*named);
}

QString GlobalSearchState::query() const
{
    return m_controller ? m_controller->query() : QString();
}

QString GlobalSearchState::phase() const
{
    // A query of spaces alone counts as no query, matching the trimming the controller does before
    // it searches.
    if (!m_controller || m_controller->query().trimmed().isEmpty())
        return QStringLiteral("start");
    // Rows take precedence over loading, so earlier results stay visible while the next search
    // runs.
    if (!m_rows.isEmpty())
        return QStringLiteral("results");
    return m_controller->loading() ? QStringLiteral("loading") : QStringLiteral("empty");
}

QString GlobalSearchState::t(const QString& key) const
{
    // Without a text port the key itself is returned.
    return m_ports && m_ports->text ? m_ports->text(key) : key;
}

void GlobalSearchState::setQuery(const QString& text)
{
    // Setting the same text again neither restarts the controller's delay nor reports typing.
    if (!m_controller || text == m_controller->query())
        return;
    m_controller->setQuery(text);
    if (m_ports->searchTyped)
        m_ports->searchTyped();
}

void GlobalSearchState::clear()
{
    if (m_controller)
        m_controller->clear();
}

void GlobalSearchState::loadMore()
{
    if (m_controller)
        m_controller->loadMore();
}

// Adds one row for each result in the same order; skipping or reordering here would make
// openResult open the wrong one.
void GlobalSearchState::rebuildRows()
{
    m_rows.clear();
    // Only a narrowed scope gets section headers; under the scope all no row carries one.
    const bool sections = m_controller->scope() != GlobalSearchScope::all;
    const QString query = m_controller->query();
    std::optional<GlobalSearchKind> previous;
    for (const GlobalSearchResult& result : m_controller->results()) {
        QVariantMap row;
        row.insert(QStringLiteral("kind"), kindName(result.kind));
        row.insert(QStringLiteral("title"), result.title);
        QString subtitle;
        if (result.kind == GlobalSearchKind::message || result.kind == GlobalSearchKind::record)
            // Records take the excerpt's window without its emphasis.
            subtitle = highlightedExcerptHtml(result.subtitle, query, result.kind == GlobalSearchKind::message);
        else
            subtitle = result.subtitle.toHtmlEscaped();
        row.insert(QStringLiteral("subtitle"), subtitle);
        const bool avatar = result.kind == GlobalSearchKind::chat || result.kind == GlobalSearchKind::commonGroup ||
                            result.kind == GlobalSearchKind::collection;
        row.insert(QStringLiteral("hasAvatar"), avatar);
        QString avatarName = result.room ? result.room->displayName() : result.title;
        QString avatarKey = avatarName;
        // An unnamed room uses its id as the key, so several unnamed rooms don't share an empty
        // one.
        if (result.room && avatarName.isEmpty())
            avatarKey = result.room->id();
        row.insert(QStringLiteral("avatarName"), avatarName);
        row.insert(QStringLiteral("avatarKey"), avatarKey);
        row.insert(QStringLiteral("unreviewed"), result.unreviewed);
        // The first row gets a header because an empty optional differs from every kind. After
        // that a header marks a change of kind: chat, chat, message gives true, false, true.
        row.insert(QStringLiteral("header"), sections && previous != result.kind);
        const bool chatKind = result.kind == GlobalSearchKind::chat || result.kind == GlobalSearchKind::commonGroup ||
                              result.kind == GlobalSearchKind::message;
        // Chat kinds need their room and the others a collection id, so a message whose room was
        // not returned is listed but marked as not openable.
        row.insert(QStringLiteral("canOpen"), chatKind ? result.room.has_value() : result.collectionId.has_value());
        previous = result.kind;
        m_rows.append(row);
    }
}

// The return value tells whether the row existed, not whether something opened: true is also
// returned when a port is unset or the room is missing.
bool GlobalSearchState::openResult(int row)
{
    if (!m_controller || row < 0 || row >= int(m_controller->results().size()))
        return false;
    // Copied, because the port callbacks below may lead to a new search that replaces the results,
    // which would leave a reference dangling.
    const GlobalSearchResult result = m_controller->results()[std::size_t(row)];
    if (m_ports->searchResultOpened)
        m_ports->searchResultOpened();
    if (result.kind == GlobalSearchKind::collection || result.kind == GlobalSearchKind::record) {
        // Announced before the collection is opened, so the listener knows the origin by the time
        // the opening begins.
        if (m_ports->openingCollection)
            m_ports->openingCollection(QStringLiteral("search"));
        // A collection result has no record id and passes an empty string in its place.
        if (m_ports->openCollection && result.collectionId)
            m_ports->openCollection(*result.collectionId, result.recordId.value_or(QString()));
        return true;
    }
    // A message whose room is not visible closes the search and opens nothing.
    if (!result.room)
        return true;
    if (m_ports->openingChat)
        m_ports->openingChat(QStringLiteral("search"));
    // Only message results carry an event id; chats and common groups pass an empty string.
    if (m_ports->openChat)
        m_ports->openChat(result.room->id(), result.eventId.value_or(QString()));
    return true;
}

} // namespace pellum::search
