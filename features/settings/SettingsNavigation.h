#pragma once

#include "features/settings/SettingsSection.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pellum::settingsui {

class SettingsController;

//! \brief The section the settings window shows, and the
//! "settings_section_viewed" event of each showing.
//!
//! The section a link opens the window at is shown only once the controller has
//! loaded and only when `isVisibleTo` lets the user see it; otherwise the
//! window stays on its blank pane and nothing is tracked.
class SettingsNavigation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        pellum::settingsui::SettingsController* controller READ controller WRITE setController NOTIFY controllerChanged)
    //! The selected section's slug; empty while none is (the blank pane).
    Q_PROPERTY(QString selectedSlug READ selectedSlug NOTIFY selectedChanged)

public:
    explicit SettingsNavigation(QObject* parent = nullptr);

    SettingsController* controller() const { return m_controller; }
    void setController(SettingsController* controller);
    QString selectedSlug() const;
    std::optional<SettingsSection> selected() const { return m_selected; }

    //! The window was opened at \a slug (the route's `section`) from \a
    //! entryPoint (its `from`; "link" when empty).
    Q_INVOKABLE void open(const QString& slug, const QString& entryPoint);
    //! A tap on a section tile; tracked even when it is already selected.
    Q_INVOKABLE void select(const QString& slug);

signals:
    void controllerChanged();
    void selectedChanged();

private:
    void resolvePending();
    void show(SettingsSection section, const QString& entryPoint);

    QPointer<SettingsController> m_controller;
    std::optional<SettingsSection> m_selected;
    std::optional<std::pair<QString, QString>> m_pending;
};

} // namespace pellum::settingsui
