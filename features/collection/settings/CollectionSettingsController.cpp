/*
 * Keeps the settings panel's steps as a stack and answers QML's questions about them by index.
 * Moves change m_history first and emit historyChanged after, so a listener reads the finished
 * stack. The named variants translate a QML string through CollectionStep::kindNamed and then take
 * the same path as the typed ones. Field picks read the scope passed in, build or find a field and
 * push an editField step carrying it.
 */
#include "features/collection/settings/CollectionSettingsController.h"

#include "features/collection/create/CreateCollectionFormState.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"

#include <algorithm>

namespace pellum::collection {

CollectionSettingsController::CollectionSettingsController(CollectionStep initial, QObject* parent)
    : QObject(parent), m_history(startingAt(std::move(initial)))
{
}

CollectionSettingsController::CollectionSettingsController(QObject* parent)
    : CollectionSettingsController(CollectionStep(), parent)
{
}

std::vector<CollectionStep> CollectionSettingsController::startingAt(CollectionStep initial)
{
    // A lone settings step is not doubled: "settings" gives one entry, while "export" gives two,
    // settings and then export.
    if (initial.kind() == CollectionStep::Kind::settings)
        return {std::move(initial)};
    return {CollectionStep(CollectionStep::Kind::settings), std::move(initial)};
}

void CollectionSettingsController::setHost(CollectionFeatureHost* host)
{
    if (m_host == host)
        return;
    m_host = host;
    emit hostChanged();
    // Titles are translated through the host, so a new host changes what titleAt() returns
    // although the steps stay the same.
    emit historyChanged();
}

void CollectionSettingsController::navigateTo(CollectionStep step)
{
    m_history.push_back(std::move(step));
    emit historyChanged();
}

void CollectionSettingsController::navigateReplace(CollectionStep step)
{
    // The pop and the push share one notification, so listeners never see the shortened stack.
    if (!m_history.empty())
        m_history.pop_back();
    m_history.push_back(std::move(step));
    emit historyChanged();
}

void CollectionSettingsController::navigateBack()
{
    // The last remaining entry stays, because current() calls back() on the vector, which is
    // undefined when it is empty.
    if (m_history.size() <= 1)
        return;
    m_history.pop_back();
    emit historyChanged();
}

void CollectionSettingsController::updateCurrentDraft(CollectionStep step)
{
    if (!m_history.empty())
        m_history.back() = std::move(step);
}

QVariantMap CollectionSettingsController::keptAt(int index) const
{
    // The range test comes before the cast, since a negative int would turn into a huge
    // std::size_t.
    return index >= 0 && index < count() ? m_history[std::size_t(index)].kept() : QVariantMap();
}

void CollectionSettingsController::keepAt(int index, const QVariantMap& kept)
{
    if (index >= 0 && index < count())
        m_history[std::size_t(index)].keep(kept);
}

void CollectionSettingsController::restart(const QString& name)
{
    const std::optional<CollectionStep::Kind> kind = CollectionStep::kindNamed(name);
    // The old stack is replaced whole, and with it whatever its steps had kept.
    m_history = startingAt(CollectionStep(kind.value_or(CollectionStep::Kind::settings)));
    emit historyChanged();
}

void CollectionSettingsController::navigateToNamed(const QString& name)
{
    if (const std::optional<CollectionStep::Kind> kind = CollectionStep::kindNamed(name))
        navigateTo(CollectionStep(*kind));
}

void CollectionSettingsController::navigateReplaceNamed(const QString& name)
{
    if (const std::optional<CollectionStep::Kind> kind = CollectionStep::kindNamed(name))
        navigateReplace(CollectionStep(*kind));
}

QString CollectionSettingsController::nameAt(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return m_history[std::size_t(index)].name();
}

QString CollectionSettingsController::titleAt(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const CollectionStep& step = m_history[std::size_t(index)];
    // A fixed title bypasses translation; other steps look up their key.
    if (const std::optional<QString> fixed = step.fixedTitle())
        return *fixed;
    return text(step.titleKey());
}

QString CollectionSettingsController::fieldNameAt(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const SchemaFieldPtr& field = m_history[std::size_t(index)].field();
    return field ? field->name() : QString();
}

QVariantList CollectionSettingsController::fieldKinds(const QString& search) const
{
    return fieldKindEntries(search, [this](QString key) { return text(key); });
}

void CollectionSettingsController::pickFieldKind(CollectionScopeState* scope, int kind, const QString& variant)
{
    // kind comes from QML as a plain int and is cast to FieldType below, so its range is checked
    // here.
    if (!scope || !scope->hasCollection() || kind < 0 || kind >= int(kAllFieldTypes.size()))
        return;
    // Stored indexes 0, 1 and 5 give 6, and a collection without fields gives 0.
    int index = 0;
    for (const SchemaFieldPtr& field : scope->collection().fields())
        index = std::max(index, field->index() + 1);
    navigateTo(CollectionStep::editField(newPickedField(FieldType(kind), variant, scope->collectionUid(), index)));
}

void CollectionSettingsController::editFieldOf(CollectionScopeState* scope, const QString& uid)
{
    if (!scope || !scope->hasCollection())
        return;
    for (const SchemaFieldPtr& field : scope->collection().fields()) {
        if (field->uid() == uid) {
            navigateTo(CollectionStep::editField(field));
            // Stops at the first match, so one call pushes at most one step.
            return;
        }
    }
}

QString CollectionSettingsController::text(const QString& key) const
{
    // Without a host the key itself is shown.
    return m_host ? m_host->t(key) : key;
}

} // namespace pellum::collection
