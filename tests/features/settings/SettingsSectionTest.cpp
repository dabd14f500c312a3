// The sections of the settings window: their slugs, who sees them, and the rows
// of the navigation column.
#include "features/settings/SettingsSection.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace settings_section_test {

using settingsui::SettingsNavRow;
using settingsui::SettingsSection;

// The lookup is case-sensitive: "team" gives teamManagement, while "Team" gives nothing.
// "manage-workspace" is refused in the same way as the unknown "billing", so a caller of
// fromSlug() cannot tell a withheld section from a misspelt one.
TEST(SettingsSectionTest, SlugsResolveExactlyAndTheUnavailableOneGivesNothing)
{
    struct Case
    {
        QString slug;
        std::optional<SettingsSection> expected;
    };
    // The null string and the empty one are separate rows because Qt compares them as equal but
    // still tells them apart through isNull(). Both must give no section.
    const Case cases[] = {
        {QStringLiteral("team"), SettingsSection::teamManagement},
        {QStringLiteral("workspace"), SettingsSection::workspaceSettings},
        {QStringLiteral("account"), SettingsSection::manageAccount},
        {QStringLiteral("chat-networks"), SettingsSection::chatNetworks},
        {QStringLiteral("chat-security"), SettingsSection::chatSecurity},
        {QStringLiteral("help"), SettingsSection::help},
        {QStringLiteral("privacy"), SettingsSection::privacy},
        {QStringLiteral("Team"), std::nullopt},
        {QStringLiteral("manage-workspace"), std::nullopt},
        {QStringLiteral("billing"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral(""), std::nullopt},
    };
    // The slug goes into the failure message because all rows share this one expectation.
    for (const Case& c : cases)
        EXPECT_EQ(settingsui::fromSlug(c.slug), c.expected) << c.slug.toStdString();
}

TEST(SettingsSectionTest, WorkspaceSectionsAreForTheAdminAndManageWorkspaceForNobody)
{
    // A section newly added to allSections() is expected to be visible to admins and members alike
    // until it is named in one of the two flags below.
    for (SettingsSection section : settingsui::allSections()) {
        const bool workspaceOnly
            = section == SettingsSection::workspaceSettings || section == SettingsSection::teamManagement;
        const bool hidden = section == SettingsSection::manageWorkspace;
        // The second argument says whether the viewer is the admin. teamManagement expects true
        // here and false in the next call, help expects true in both, and manageWorkspace expects
        // false in both.
        EXPECT_EQ(settingsui::isVisibleTo(section, true), !hidden) << settingsui::info(section).slug.toStdString();
        EXPECT_EQ(settingsui::isVisibleTo(section, false), !hidden && !workspaceOnly)
            << settingsui::info(section).slug.toStdString();
        EXPECT_EQ(settingsui::isAvailableOnThisDevice(section), !hidden);
    }
}

// Flattens the rows to one string each, so that a whole column compares as a list and a failure
// prints readable rows. A section with the slug "account" and a badge of 2 becomes
// "section:account (2)".
QStringList describe(const QList<SettingsNavRow>& rows)
{
    QStringList out;
    for (const SettingsNavRow& row : rows) {
        QString line = row.kindName();
        // The slug wins over the label key when a row has both. A row with neither, such as a gap,
        // is just its kind.
        if (!row.slug.isEmpty())
            line += QLatin1Char(':') + row.slug;
        else if (!row.labelKey.isEmpty())
            line += QLatin1Char(':') + row.labelKey;
        // A badge of zero adds nothing, so "section:account" in an expectation also states that
        // there is no badge.
        if (row.badge > 0)
            line += QStringLiteral(" (%1)").arg(row.badge);
        out << line;
    }
    return out;
}

// The comparison is exact, so it fixes the order of the rows, the gap after the last group and the
// place of the logout row as well as the sections themselves.
TEST(SettingsSectionTest, TheAdminsColumnListsTheWorkspaceTileBothWorkspaceSectionsAndTheInviteBadge)
{
    const QStringList expected = {
        "group:settings.sections.account",
        "section:account (2)",
        "section:chat-networks",
        "section:chat-security",
        "gap",
        "group:settings.sections.workspace",
        "workspace",
        "section:workspace",
        "section:team",
        "gap",
        "group:settings.sections.general",
        "section:help",
        "section:privacy",
        "logout:settings.nav.logout",
        "gap",
    };
    EXPECT_EQ(describe(settingsui::navRows(true, true, 2)), expected);
}

TEST(SettingsSectionTest, AMembersWorkspaceGroupHoldsOnlyTheTileAndNoWorkspaceMeansNoTile)
{
    const QStringList member = describe(settingsui::navRows(false, true, 0));
    const qsizetype group = member.indexOf(QStringLiteral("group:settings.sections.workspace"));
    // indexOf() gives -1 for a missing heading, and the slice below would then start at the wrong
    // row, so the test stops here.
    ASSERT_GE(group, 0);
    // The gap in third place shows that no section follows the tile in a member's group.
    EXPECT_EQ(member.mid(group, 3), (QStringList{"group:settings.sections.workspace", "workspace", "gap"}));
    EXPECT_TRUE(member.contains(QStringLiteral("section:account"))) << "no badge without invites";

    const QStringList none = describe(settingsui::navRows(true, false, 0));
    // contains() compares whole strings, so "section:workspace" and the group's heading do not
    // count as the tile.
    EXPECT_FALSE(none.contains(QStringLiteral("workspace")));
}

} // namespace settings_section_test
} // namespace pellum::test
