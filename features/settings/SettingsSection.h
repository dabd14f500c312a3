#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace pellum::settingsui {

Q_NAMESPACE

//! The groups of the settings navigation, in the order it lists them.
enum class SettingsGroup { account, workspace, general };
Q_ENUM_NS(SettingsGroup)

//! The sections of the settings window, in declaration order, which is also
//! their order inside a group of the navigation.
enum class SettingsSection {
    manageAccount,
    chatNetworks,
    chatSecurity,
    workspaceSettings,
    teamManagement,
    manageWorkspace,
    help,
    privacy
};
Q_ENUM_NS(SettingsSection)

//! What the navigation shows of a section and where its links point.
struct SettingsSectionInfo
{
    SettingsGroup group;
    //! The glyph of the app's icon font.
    int iconCodePoint;
    //! The glyph's name in the icon font the controls draw with.
    QString iconName;
    //! The text-table key of the navigation label.
    QString labelKey;
    //! The section's name in the "/settings?section=" address.
    QString slug;
};

const SettingsSectionInfo& info(SettingsSection section);
//! Every section in declaration order.
const std::vector<SettingsSection>& allSections();
//! "settings.sections.account" and so on.
QString labelKey(SettingsGroup group);

//! False only for `manageWorkspace`, which this device does not show.
bool isAvailableOnThisDevice(SettingsSection section);
//! Whether the navigation lists \a section for a user who is (or is not) the
//! current workspace's superadmin. The rule decides what the window shows; the
//! backend is what refuses a change the user may not make.
bool isVisibleTo(SettingsSection section, bool workspaceAdmin);
//! The section whose slug is exactly \a slug (case-sensitive); none for a null,
//! empty or unknown text. A section this device does not show gives
//! `manageWorkspace` for the two workspace sections, and none otherwise.
std::optional<SettingsSection> fromSlug(const QString& slug);

//! \brief One row of the settings navigation column: a group's label, the
//! workspace tile, a section tile, the logout tile or the gap after a group.
struct SettingsNavRow
{
    Q_GADGET
    QML_VALUE_TYPE(settingsNavRow)
    //! "group", "workspace", "section", "logout" or "gap".
    Q_PROPERTY(QString kind READ kindName)
    Q_PROPERTY(QString slug MEMBER slug)
    Q_PROPERTY(QString labelKey MEMBER labelKey)
    Q_PROPERTY(QString iconName MEMBER iconName)
    Q_PROPERTY(int badge MEMBER badge)

public:
    enum Kind { groupLabel, workspaceTile, sectionTile, logoutTile, gap };

    QString kindName() const;

    Kind kind = gap;
    //! A section tile's section.
    QString slug;
    QString labelKey;
    QString iconName;
    //! The count badge of a section tile; 0 shows none.
    int badge = 0;

    bool operator==(const SettingsNavRow&) const = default;
};

//! \brief One invite of the pending-invites card, as it is drawn.
struct SettingsInviteRow
{
    Q_GADGET
    QML_VALUE_TYPE(settingsInviteRow)
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(QString workspaceName MEMBER workspaceName)
    Q_PROPERTY(QString avatarName MEMBER avatarName)
    Q_PROPERTY(QString inviterName MEMBER inviterName)

public:
    //! Its place among the controller's pending invites.
    int index = 0;
    QString workspaceName;
    //! The workspace's name, or "?" without one.
    QString avatarName;
    //! Empty when the invite does not name its inviter.
    QString inviterName;

    bool operator==(const SettingsInviteRow&) const = default;
};

//! The navigation column, top to bottom: per group its label, for the workspace
//! group the workspace tile (only when there is a current workspace), the
//! group's sections visible to the user, for the general group the logout tile,
//! then a gap. The account section carries the number of pending invites as its
//! badge.
QList<SettingsNavRow> navRows(bool workspaceAdmin, bool hasWorkspace, int pendingInvites);

} // namespace pellum::settingsui
