/*
 * Turns the media switches of a collection's AI policy into stored edits and keeps the footer in
 * step with the autopilot. The scope supplies the shown policy and the host supplies the ports;
 * watch() subscribes to both once the inputs are given. A switch goes from toggle() to
 * updateMedia(), which saves through editCollection, waits, and then tracks the settings that
 * differ. m_saving spans that run and turns further edits away. The page holds no policy of its
 * own, so a save shows when the scope's collection changes.
 */
#include "features/collection/settings/AiAutopilotPageState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/state/CollectionUsage.h"

#include <QtCore/QUrl>

#include <algorithm>
#include <array>

namespace pellum::collection {

AiAutopilotPageState::AiAutopilotPageState(QObject* parent) : SettingsPageBase(parent) {}

AiAutopilotPageState::~AiAutopilotPageState()
{
    // This watch is a port callback, not a Qt connection, so destroying the QObject does not end
    // it.
    if (m_stopAutopilotWatch)
        m_stopAutopilotWatch();
}

void AiAutopilotPageState::watch()
{
    // Ending the old subscriptions first lets this run again for other inputs without one change
    // notifying twice.
    disconnect(m_collectionWatch);
    if (m_stopAutopilotWatch)
        std::exchange(m_stopAutopilotWatch, {})();
    if (m_scope)
        m_collectionWatch = connect(m_scope, &CollectionScopeState::collectionChanged, this, [this] {
            emit policyChanged();
            emit footerChanged();
        });
    if (m_host && m_host->listPorts().watchAutopilot) {
        // The port's callback has no receiver object to be cut off with, so it checks through the
        // QPointer that the page still lives.
        QPointer<AiAutopilotPageState> self(this);
        m_stopAutopilotWatch = m_host->listPorts().watchAutopilot([self] {
            if (self)
                emit self->footerChanged();
        });
    }
    // Nothing has been signalled for these inputs yet, so QML is told to read the first values.
    emit policyChanged();
    emit footerChanged();
}

bool AiAutopilotPageState::hasCollection() const
{
    return m_scope && m_scope->hasCollection();
}

MediaPolicy AiAutopilotPageState::policy() const
{
    return hasCollection() ? m_scope->collection().media() : MediaPolicy();
}

bool AiAutopilotPageState::agentEnabled() const
{
    return m_host && m_host->settingsPorts().autopilotEnabled && m_host->settingsPorts().autopilotEnabled();
}

bool AiAutopilotPageState::autopilotOn() const
{
    // The port is tested before the call because calling an empty std::function throws.
    return hasCollection() && m_host && m_host->listPorts().autopilotOn &&
           m_host->listPorts().autopilotOn(m_scope->collectionUid());
}

QString AiAutopilotPageState::footerKey() const
{
    // No host, an unset port and a missing agent all read as "set_up"; on or off matters once an
    // agent exists.
    if (!m_host || !m_host->settingsPorts().hasAutopilotAgent || !m_host->settingsPorts().hasAutopilotAgent())
        return QStringLiteral("collections.autopilot.set_up");
    return autopilotOn() ? QStringLiteral("collections.autopilot.on") : QStringLiteral("collections.autopilot.off");
}

void AiAutopilotPageState::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

void AiAutopilotPageState::toggle(const QString& medium)
{
    // Starts from the whole current policy, so the two other flags are saved as they were. With
    // image on and audio off, "audio" gives both on; an unknown medium returns before any save.
    MediaPolicy next = policy();
    if (medium == QLatin1String("image"))
        next.image = !next.image;
    else if (medium == QLatin1String("audio"))
        next.audio = !next.audio;
    else if (medium == QLatin1String("pdf"))
        next.pdf = !next.pdf;
    else
        return;
    async::detach(updateMedia(next), "media policy save");
}

Future<void> AiAutopilotPageState::updateMedia(MediaPolicy next)
{
    // No co_await lies between this check and setSaving(true), so two toggles cannot both pass it.
    if (m_saving || !hasCollection() || !m_host || !m_host->settingsPorts().editCollection)
        co_return;
    // A copy from before the wait: the scope may hold another collection or policy afterwards, and
    // the comparison below needs the old values.
    const Collection shown = m_scope->collection();
    setSaving(true);
    try {
        Collection::Changes changes;
        changes.media = next;
        Future<Collection> stored = m_host->settingsPorts().editCollection(shown.uid(), changes);
        co_await async::guarded(this, stored);
    } catch (const async::OwnerGoneError&) {
        // The page is gone here, so not even m_saving may be touched; this handler must stay ahead
        // of the catch-all one.
        throw;
    } catch (...) {
        setSaving(false);
        qCWarning(lcCollectionScreens) << "COLLECTION SETTINGS: media policy save failed"
                                       << QString::fromStdString(errorText(std::current_exception()));
        co_return;
    }
    const MediaPolicy before = shown.media();
    // One event goes out for each flag that differs: from image on, audio on to image off, audio
    // on, "reads_images" alone is tracked.
    const std::array<std::tuple<const char*, bool, bool>, 3> settings{{
        {"reads_images", before.image, next.image},
        {"reads_voice", before.audio, next.audio},
        {"reads_documents", before.pdf, next.pdf},
    }};
    for (const auto& [name, from, to] : settings) {
        if (from == to)
            continue;
        const QString key = QString::fromLatin1(name);
        const async::Clock::Duration now = async::Clock::now();
        // Must be read before the insert below, which overwrites the earlier time and may
        // invalidate the iterator. The first change of a setting carries no seconds.
        const auto previous = m_lastChange.constFind(key);
        CollectionListPorts::Properties properties{
            {"setting", name},
            {"from", from},
            {"to", to},
            {"collection_id", shown.uid()},
            {"entry_point", "collection_settings"},
            {"autopilot_on", agentEnabled()},
        };
        if (previous != m_lastChange.constEnd())
            properties.set("seconds_since_last_change",
                           static_cast<long long>(
                               std::chrono::duration_cast<std::chrono::seconds>(now - previous.value()).count()));
        m_lastChange.insert(key, now);
        if (m_host->listPorts().track)
            m_host->listPorts().track(analytics::AnalyticsEvent::autopilotUpdated, properties);
    }
    setSaving(false);
}

void AiAutopilotPageState::opened()
{
    if (!hasCollection() || !m_host || !m_host->listPorts().track)
        return;
    m_host->listPorts().track(analytics::AnalyticsEvent::autopilotSettingsOpened, {{"entry_point", "collection_settings"},
                                                            {"collection_id", m_scope->collectionUid()},
                                                            {"is_on", agentEnabled()}});
}

void AiAutopilotPageState::learnMoreOpened()
{
    if (m_host && m_host->scopePorts().usage)
        m_host->scopePorts().usage->countCollection(CollectionUsageCount::aiReadsInfoOpened);
}

void AiAutopilotPageState::openAutopilot()
{
    if (!hasCollection() || !m_host)
        return;
    const QString uid = m_scope->collectionUid();
    // The receiver of closeRequested may destroy this page, so uid and host are taken out first
    // and no member is read after the signal.
    CollectionFeatureHost* host = m_host;
    emit closeRequested();
    if (host->settingsPorts().scrollAutopilotTo)
        host->settingsPorts().scrollAutopilotTo(uid);
    const auto encode = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    // The multi-argument arg() replaces all markers in one pass, so percent signs in the encoded
    // values are not taken for markers.
    if (host->screenPorts().navigate)
        host->screenPorts().navigate(QStringLiteral("/home/autopilot?%1=%2&%3=%4&%5=%6")
                                         .arg(encode(QStringLiteral("tab")), encode(QStringLiteral("collections")),
                                              encode(QStringLiteral("entry")), encode(QStringLiteral("ai_reads")),
                                              encode(QStringLiteral("collection")), encode(uid)));
}

QRectF AiAutopilotPageState::belowAnchor(const QRectF& anchor, double overlayWidth, bool rightToLeft)
{
    if (anchor.isEmpty() || overlayWidth <= 0)
        return {};
    // Left to right, the popover's right edge meets the anchor's; right to left, their left edges
    // meet.
    double left = rightToLeft ? anchor.left() : anchor.right() - kPopoverWidth;
    // std::clamp needs its upper bound not below its lower one, which max() ensures in an overlay
    // narrower than 336.
    const double upper = std::max(8.0, overlayWidth - kPopoverWidth - 8);
    left = std::clamp(left, 8.0, upper);
    // The width slot holds the right inset: an anchor ending at 700 in an overlay of 1000 gives
    // left 380 and right 300.
    return QRectF(left, anchor.bottom() + 6, overlayWidth - left - kPopoverWidth, 0);
}

} // namespace pellum::collection
