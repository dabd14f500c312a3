/*
 * Turns two facts, whether an account is linked and whether a collection exists, into a short
 * fixed list of starter prompts and keeps that list current. The source holds the callables that
 * answer those facts and report changes; a row registers one callback with both change ports, and
 * each call leads to refresh, which asks for both facts again and signals only if the list
 * differs. The row undoes its registrations before it takes another source and when it is
 * destroyed.
 */
#include "features/assistant/state/VarnelSuggestionChipsState.h"

#include "core/errors/RequiredPorts.h"

#include <atomic>

namespace pellum::assistant {

namespace {

// Builds both text keys from one stem: "track_new" gives "varnel.suggestions.track_new.label" and
// "varnel.suggestions.track_new.prompt", so a new suggestion needs both entries in the text table.
VarnelSuggestion suggestion(const char* key, const char* icon, const AssistantTexts& texts)
{
    const QString base = QStringLiteral("varnel.suggestions.") + QLatin1String(key);
    return {QLatin1String(icon), texts.t(base + QStringLiteral(".label")), texts.t(base + QStringLiteral(".prompt"))};
}

// Counts up for the whole process and is never lowered, so a destroyed row's listener name is not
// handed out again soon after.
std::atomic<unsigned> nextRow{0};

} // namespace

VarnelSuggestionSource::VarnelSuggestionSource(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    requirePorts("VarnelSuggestionSource", {{"anyLinkedAccount", bool(m_ports.anyLinkedAccount)},
                                            {"anyCollection", bool(m_ports.anyCollection)},
                                            {"watchAccounts", bool(m_ports.watchAccounts)},
                                            {"setCollectionListener", bool(m_ports.setCollectionListener)},
                                            {"removeCollectionListener", bool(m_ports.removeCollectionListener)}});
}

// The account is tested first, so without one the collection flag has no effect: (false, true)
// gives the same three suggestions as (false, false).
QList<VarnelSuggestion> VarnelSuggestionSource::suggestionsFor(bool linkedAccount, bool collection,
                                                               const AssistantTexts& texts)
{
    if (!linkedAccount)
        return {suggestion("connect_chats", "link", texts), suggestion("chats_safe", "security", texts),
                suggestion("what_can_do", "help_outline", texts)};
    if (!collection)
        return {suggestion("organise_chats", "folder", texts), suggestion("organise_one_chat", "chat", texts),
                suggestion("what_can_do", "help_outline", texts)};
    return {suggestion("search_records", "search", texts), suggestion("add_from_chats", "playlist_add", texts),
            suggestion("count_records", "tag", texts), suggestion("track_new", "folder", texts),
            suggestion("update_collection", "edit", texts)};
}

VarnelSuggestionChipsState::VarnelSuggestionChipsState(QObject* parent)
    : QObject(parent), m_listenerName("varnel_suggestion_chips_" + std::to_string(++nextRow))
{
}

VarnelSuggestionChipsState::~VarnelSuggestionChipsState()
{
    stopListening();
}

void VarnelSuggestionChipsState::stopListening()
{
    // Deleting the context object ends the accounts watch, while the collection listener has to be
    // removed by name.
    delete std::exchange(m_watch, nullptr);
    if (m_source)
        m_source->ports().removeCollectionListener(m_listenerName);
}

void VarnelSuggestionChipsState::setSource(VarnelSuggestionSource* source)
{
    if (source == m_source)
        return;
    // This must come before m_source changes, because the listener is removed through the ports of
    // the source it was registered with.
    stopListening();
    m_source = source;
    if (m_source) {
        m_watch = new QObject(this);
        QPointer<VarnelSuggestionChipsState> self(this);
        const auto changed = [self] {
            if (self)
                self->refresh();
        };
        m_source->ports().watchAccounts(m_watch, changed);
        m_source->ports().setCollectionListener(m_listenerName, changed);
    }
    emit sourceChanged();
    refresh();
}

void VarnelSuggestionChipsState::refresh()
{
    QList<VarnelSuggestion> next;
    if (m_source) {
        const auto& ports = m_source->ports();
        next = VarnelSuggestionSource::suggestionsFor(ports.anyLinkedAccount(), ports.anyCollection(), ports.texts);
    }
    // A change callback only says that something may have changed, so an equal list is dropped
    // here and bound views are not rebuilt for nothing.
    if (next == m_suggestions)
        return;
    m_suggestions = std::move(next);
    emit suggestionsChanged();
}

} // namespace pellum::assistant
