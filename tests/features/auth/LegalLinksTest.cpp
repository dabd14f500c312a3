/*
 * Checks that opening a legal document records one analytics event and passes the address to the
 * platform opener, and that a refused address is logged instead of opened. A recording analytics
 * sink and a recording opener are wired into the LegalLinks under test, which the tests call
 * before reading what the two recorders hold. The recorders accumulate, so the table-driven tests
 * clear the events before each case.
 */
#include "core/ui/UrlOpener.h"
#include "features/auth/AuthBackend.h"
#include "features/auth/LegalLinks.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QLoggingCategory>

#include <gtest/gtest.h>

#include <vector>

using pellum::auth::LegalLinks;

namespace {

class TrackedEvents : public pellum::auth::AuthAnalytics
{
public:
    std::vector<std::pair<std::string, pellum::analytics::AnalyticsProperties>> events;
    void track(pellum::analytics::AnalyticsEvent event, const pellum::analytics::AnalyticsProperties& properties) override
    {
        events.emplace_back(pellum::analytics::wireName(event).toStdString(), properties);
    }
    pellum::Future<void> identify(const std::string&, const std::string&, const std::optional<std::string>&) override
    {
        return pellum::Future<void>::ready();
    }
};

class RecordingOpener : public pellum::ui::UrlOpener
{
public:
    bool openable = true;
    QList<QUrl> opened;
    // Answers from the flag whatever the address, so a test can play a system that declines.
    // Nothing is recorded here, so an entry in opened proves that open itself was reached.
    bool canOpen(const QUrl&) const override { return openable; }
    bool open(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
};

class LegalLinksTest : public ::testing::Test
{
protected:
    std::shared_ptr<TrackedEvents> m_analytics = std::make_shared<TrackedEvents>();
    RecordingOpener m_opener;
    // Declared after the opener and the analytics because members are initialised in declaration
    // order, and both are passed in here.
    LegalLinks m_links{m_opener, m_analytics};
};

TEST_F(LegalLinksTest, EachLinkTracksItsDocumentAndOpensItsAddress)
{
    const struct
    {
        const char* document;
        const char* url;
    } cases[] = {{"terms", "https://pellum.app/terms"}, {"privacy", "https://pellum.app/privacy"}};
    for (const auto& c : cases) {
        m_analytics->events.clear();
        m_opener.opened.clear();
        EXPECT_TRUE(m_links.open(QString::fromLatin1(c.document))) << c.document;
        ASSERT_EQ(m_analytics->events.size(), 1u);
        EXPECT_EQ(m_analytics->events[0].first, "legal_document_opened");
        const pellum::analytics::AnalyticsProperties expected{{QStringLiteral("document"), QString::fromLatin1(c.document)},
                                   {QStringLiteral("surface"), QStringLiteral("login")}};
        EXPECT_EQ(m_analytics->events[0].second, expected);
        EXPECT_EQ(m_opener.opened, QList<QUrl>{QUrl(QString::fromLatin1(c.url))});
    }
}

TEST_F(LegalLinksTest, AddressesThatCannotBeOpenedOnlyWriteTheDebugLine)
{
    const struct
    {
        const char* address;
        bool openable;
    } cases[] = {
        {"https://pellum.app/terms", false},   // the system declines
        {"http://pellum.app/terms", true},     // not a secure web page
        {"file:///etc/passwd", true},          // not a web page at all
        {"https://", true},                    // no host
    };
    for (const auto& c : cases) {
        pellum::test::LogCapture log;
        QLoggingCategory::setFilterRules(QStringLiteral("features.auth.debug=true"));
        m_analytics->events.clear();
        // In the first row the opener itself declines. In the other rows it would accept, so the
        // refusal there has to come from the check of the address.
        m_opener.openable = c.openable;
        const QString address = QString::fromLatin1(c.address);
        EXPECT_FALSE(m_links.openAddress(QStringLiteral("terms"), address)) << c.address;
        EXPECT_TRUE(m_opener.opened.isEmpty()) << c.address;
        EXPECT_TRUE(log.contains(QStringLiteral("Could not launch ") + address)) << log.lines().join('\n').toStdString();
        EXPECT_EQ(m_analytics->events.size(), 1u) << "the tap is tracked either way";
    }
    // Logging rules are process-wide, so the one set in the loop is replaced here rather than left
    // in force for later tests.
    QLoggingCategory::setFilterRules(QString());
}

TEST_F(LegalLinksTest, UnknownDocumentOpensNothing)
{
    // An unknown name leaves no event, unlike a known document with a refused address, which is
    // still tracked.
    EXPECT_FALSE(m_links.open(QStringLiteral("cookies")));
    EXPECT_TRUE(m_analytics->events.empty());
    EXPECT_TRUE(m_opener.opened.isEmpty());
}

} // namespace
