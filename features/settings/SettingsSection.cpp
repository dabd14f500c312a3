/*
 * Keeps one static table of sections and derives from it the section order, the slug lookup and
 * the rows of the navigation column. `navRows` walks the groups in order and filters the table's
 * sections by group and by `isVisibleTo`, so a section's place, label and icon come from its table
 * entry.
 */
#include "features/settings/SettingsSection.h"

#include <algorithm>

namespace pellum::settingsui {

namespace {

struct Entry
{
    SettingsSection section;
    SettingsSectionInfo info;
};

// Entries must stand in the declaration order of `SettingsSection`, because `info` uses the enum
// value as an index: `help` is 6 and must be the seventh entry. A section added to the enum needs
// its entry at the same position. Built on first use and kept until the program ends, so
// references into it stay valid.
const std::vector<Entry>& table()
{
    using G = SettingsGroup;
    using S = SettingsSection;
    static const std::vector<Entry> s_table = {
        {S::manageAccount,
         {G::account, 57370, QStringLiteral("manage_accounts"), QStringLiteral("settings.nav.manage_account"),
          QStringLiteral("account")}},
        {S::chatNetworks,
         {G::account, 57471, QStringLiteral("hub"), QStringLiteral("settings.nav.chat_networks"),
          QStringLiteral("chat-networks")}},
        {S::chatSecurity,
         {G::account, 57649, QStringLiteral("shield"), QStringLiteral("settings.nav.chat_security"),
          QStringLiteral("chat-security")}},
        {S::workspaceSettings,
         {G::workspace, 57507, QStringLiteral("business"), QStringLiteral("settings.nav.workspace_settings"),
          QStringLiteral("workspace")}},
        {S::teamManagement,
         {G::workspace, 57640, QStringLiteral("groups"), QStringLiteral("settings.nav.team_management"),
          QStringLiteral("team")}},
        {S::manageWorkspace,
         {G::workspace, 57507, QStringLiteral("business"), QStringLiteral("settings.nav.manage_workspace"),
          QStringLiteral("manage-workspace")}},
        {S::help,
         {G::general, 57361, QStringLiteral("help_outline"), QStringLiteral("settings.nav.help"),
          QStringLiteral("help")}},
        {S::privacy,
         {G::general, 57374, QStringLiteral("privacy_tip"), QStringLiteral("settings.nav.privacy"),
          QStringLiteral("privacy")}},
    };
    return s_table;
}

} // namespace

const SettingsSectionInfo& info(SettingsSection section)
{
    // Unchecked access: a value without an entry would read past the end of the table.
    return table()[std::size_t(section)].info;
}

const std::vector<SettingsSection>& allSections()
{
    static const std::vector<SettingsSection> s_sections = [] {
        std::vector<SettingsSection> out;
        for (const Entry& e : table())
            out.push_back(e.section);
        return out;
    }();
    return s_sections;
}

QString labelKey(SettingsGroup group)
{
    switch (group) {
    case SettingsGroup::account:
        return QStringLiteral("settings.sections.account");
    case SettingsGroup::workspace:
        return QStringLiteral("settings.sections.workspace");
    case SettingsGroup::general:
        return QStringLiteral("settings.sections.general");
    }
    // Reached only by a value outside the enumerators, which gives an empty key.
    return {};
}

bool isAvailableOnThisDevice(SettingsSection section)
{
    return section != SettingsSection::manageWorkspace;
}

bool isVisibleTo(SettingsSection section, bool workspaceAdmin)
{
    if (section == SettingsSection::manageWorkspace)
        return false;
    // An admin sees all that is left; for others the two workspace sections drop out, leaving the
    // account and general ones.
    if (workspaceAdmin)
        return true;
    return section != SettingsSection::workspaceSettings && section != SettingsSection::teamManagement;
}

std::optional<SettingsSection> fromSlug(const QString& slug)
{
    if (slug.isEmpty())
        return std::nullopt;
    const auto& entries = table();
    // Slugs are unique in the table, so the first match is the only one.
    const auto found
        = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.info.slug == slug; });
    if (found == entries.end())
        return std::nullopt;
    if (isAvailableOnThisDevice(found->section))
        return found->section;
    if (found->section == SettingsSection::workspaceSettings || found->section == SettingsSection::teamManagement)
        return SettingsSection::manageWorkspace;
    return std::nullopt;
}

QString SettingsNavRow::kindName() const
{
    switch (kind) {
    case groupLabel:
        return QStringLiteral("group");
    case workspaceTile:
        return QStringLiteral("workspace");
    case sectionTile:
        return QStringLiteral("section");
    case logoutTile:
        return QStringLiteral("logout");
    case gap:
        return QStringLiteral("gap");
    }
    return {};
}

// For a user who is not admin, with a workspace and 2 invites, the account group gives a label,
// three tiles (the first with badge 2) and a gap; the workspace group a label, the workspace tile
// and a gap; the general group a label, two tiles, logout and a gap: 13 rows. An admin gets 15.
QList<SettingsNavRow> navRows(bool workspaceAdmin, bool hasWorkspace, int pendingInvites)
{
    QList<SettingsNavRow> rows;
    for (SettingsGroup group : {SettingsGroup::account, SettingsGroup::workspace, SettingsGroup::general}) {
        // Added before any section is tested, so a group with no visible section still shows its
        // label and gap.
        rows.append({SettingsNavRow::groupLabel, {}, labelKey(group), {}, 0});
        if (group == SettingsGroup::workspace && hasWorkspace)
            rows.append({SettingsNavRow::workspaceTile, {}, {}, {}, 0});
        for (SettingsSection section : allSections()) {
            const SettingsSectionInfo& about = info(section);
            if (about.group != group || !isVisibleTo(section, workspaceAdmin))
                continue;
            // A negative count is raised to 0, which shows no badge.
            const int badge = section == SettingsSection::manageAccount ? std::max(0, pendingInvites) : 0;
            rows.append({SettingsNavRow::sectionTile, about.slug, about.labelKey, about.iconName, badge});
        }
        if (group == SettingsGroup::general)
            rows.append(
                {SettingsNavRow::logoutTile, {}, QStringLiteral("settings.nav.logout"), QStringLiteral("logout"), 0});
        rows.append({SettingsNavRow::gap, {}, {}, {}, 0});
    }
    return rows;
}

} // namespace pellum::settingsui
