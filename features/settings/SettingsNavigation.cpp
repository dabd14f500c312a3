/*
 * Holds a requested section until the controller can judge it, then records the showing and
 * switches to it. Opening a link and every `changed` of the controller lead to the same resolving
 * step, while a tap goes straight to `show`.
 */
#include "features/settings/SettingsNavigation.h"

#include "features/settings/SettingsController.h"

namespace pellum::settingsui {

SettingsNavigation::SettingsNavigation(QObject* parent) : QObject(parent) {}

void SettingsNavigation::setController(SettingsController* controller)
{
    if (m_controller == controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller)
        connect(m_controller, &SettingsController::changed, this, &SettingsNavigation::resolvePending);
    emit controllerChanged();
    // A controller that had already loaded may not emit `changed` again, so a waiting link is
    // tried here too.
    resolvePending();
}

QString SettingsNavigation::selectedSlug() const
{
    return m_selected ? info(*m_selected).slug : QString();
}

void SettingsNavigation::open(const QString& slug, const QString& entryPoint)
{
    m_pending = std::make_pair(slug, entryPoint.isEmpty() ? QStringLiteral("link") : entryPoint);
    resolvePending();
}

void SettingsNavigation::resolvePending()
{
    if (!m_pending || !m_controller || !m_controller->loaded())
        return;
    // Emptied before `show` emits, so a link is used once; one refused here is not retried if the
    // user later becomes admin.
    const auto [slug, entryPoint] = *std::exchange(m_pending, std::nullopt);
    const std::optional<SettingsSection> section = fromSlug(slug);
    if (!section || !isVisibleTo(*section, m_controller->isWorkspaceAdmin()))
        return;
    show(*section, entryPoint);
}

void SettingsNavigation::select(const QString& slug)
{
    const std::optional<SettingsSection> section = fromSlug(slug);
    if (section)
        show(*section, QStringLiteral("settings_nav"));
}

void SettingsNavigation::show(SettingsSection section, const QString& entryPoint)
{
    // Tracking comes before the early return, otherwise a repeated tap would go unrecorded.
    if (m_controller)
        m_controller->track(
            analytics::AnalyticsEvent::settingsSectionViewed,
            {{QStringLiteral("section"), info(section).slug}, {QStringLiteral("entry_point"), entryPoint}});
    if (m_selected == section)
        return;
    m_selected = section;
    emit selectedChanged();
}

} // namespace pellum::settingsui
