// A chunk's photos on their way to the backend stand-in's storage through the program's
// upload queue, with storage and the commit procedure failing on purpose: a photo that
// fails twice still lands, one that fails in every pass is left off and named, a refused
// commit leaves no new object behind, and an answer that breaks keeps the files of exactly
// the records the backend holds.
#include "testing/backend/BackendServer.h"
#include "tests/services/extraction/ServiceStandInFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace pellum::test {
namespace commit_files_stand_in_test {

using namespace extraction;

const QByteArray kPhoto = QByteArray(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9c"
    "c\0\x01\0\0\x05\0\x01\r\n-\xb4\0\0\0\0IEND\xae"
    "B`\x82",
    68);

class CommitFilesStandInTest : public ExtractionServiceStandInTest
{
protected:
    //! A record with photos "a.png", "b.png" and "c.png".
    ExtractionDraftedRecord threePhotos(const QString& name) const
    {
        return withPhotos(name, {{QStringLiteral("a.png"), kPhoto}, {QStringLiteral("b.png"), kPhoto + "b"},
                                 {QStringLiteral("c.png"), kPhoto + "c"}});
    }
    bool stored(const QString& path) { return m_server->object("organisations", path.toStdString()).has_value(); }
    //! Storage answers \a status to the uploads of \a path, \a times times (-1: always).
    void failUploads(const QString& path, int times)
    {
        backend::Fault fault;
        fault.pathPrefix = "/storage/v1/object/organisations/" + path.toStdString();
        fault.method = "POST";
        fault.status = 503;
        fault.message = "storage is busy";
        fault.remaining = times;
        m_server->addFault(fault);
    }
    std::size_t uploadsOf(const QString& path)
    {
        return m_server->requests("/storage/v1/object/organisations/" + path.toStdString()).size();
    }
    //! The names of the files the backend holds on record \a uid, in order.
    std::vector<std::string> filesOnBackend(const QString& uid)
    {
        const std::optional<std::string> value = m_server->scalar(
            "SELECT value FROM collection_record_field_values WHERE entity = '" + uid.toStdString() + "' AND field = 'f-files'");
        std::vector<std::string> names;
        if (!value)
            return names;
        const nlohmann::json row = nlohmann::json::parse(*value);
        for (const nlohmann::json& file : row.at("json").at("files"))
            names.push_back(file.value("name", ""));
        return names;
    }
    std::string recordsOnBackend(const QString& uid)
    {
        return backendText("SELECT count(*) FROM collection_records WHERE uid = '" + uid.toStdString() + "'");
    }
};

TEST_F(CommitFilesStandInTest, APhotoFailingTwiceStillLandsAndOneFailingInEveryPassIsLeftOffAndNamed)
{
    struct Case
    {
        const char* name;
        int failures;
        bool lands;
        std::size_t tries;
    };
    // Two tries a short wait apart, then a second pass; a photo failing always gets three.
    const std::vector<Case> cases{{"failing twice", 2, true, 3}, {"failing always", -1, false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server->clearFaults();
        const ExtractionRunPtr run = startedRun();
        const ExtractionDraftedRecord draft = threePhotos(QStringLiteral("Cake order"));
        const QString uid = draft.record.uid();
        failUploads(photoPath(uid, QStringLiteral("b.png")), c.failures);

        const ExtractionCommitOutcome outcome = await(commit(run, {draft}), std::chrono::seconds(60));

        EXPECT_TRUE(stored(photoPath(uid, QStringLiteral("a.png"))));
        EXPECT_TRUE(stored(photoPath(uid, QStringLiteral("c.png"))));
        EXPECT_EQ(stored(photoPath(uid, QStringLiteral("b.png"))), c.lands);
        EXPECT_EQ(uploadsOf(photoPath(uid, QStringLiteral("b.png"))), c.tries);
        EXPECT_EQ(recordsOnBackend(uid), "1");
        if (c.lands) {
            EXPECT_TRUE(outcome.filesLeftOff.isEmpty()) << outcome.filesLeftOff.join(';').toStdString();
            EXPECT_EQ(filesOnBackend(uid), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
        } else {
            ASSERT_EQ(outcome.filesLeftOff.size(), 1) << outcome.filesLeftOff.join(';').toStdString();
            EXPECT_TRUE(outcome.filesLeftOff[0].startsWith(QStringLiteral("b.png (record ") + uid + QStringLiteral(": ")))
                << outcome.filesLeftOff[0].toStdString();
            EXPECT_EQ(filesOnBackend(uid), (std::vector<std::string>{"a.png", "c.png"}))
                << "the value keeps the photos that landed";
        }
    }
}

TEST_F(CommitFilesStandInTest, ARefusedCommitLeavesNoNewObjectAndABrokenAnswerKeepsTheFilesOfWhatTheBackendHolds)
{
    struct Case
    {
        const char* name;
        backend::Fault fault;
        //! The records, and so their photos, the backend holds afterwards.
        bool landed;
    };
    backend::Fault refused;
    refused.status = 409;
    refused.code = "23505";
    refused.message = "duplicate key value violates unique constraint";
    backend::Fault broken;
    broken.cutAfterBytes = 0;
    backend::Fault unavailable;
    unavailable.status = 503;
    unavailable.message = "the database is restarting";
    unavailable.code = "503";
    const std::vector<Case> cases{{"refused (23505)", refused, false},
                                  {"applied, then the answer broke", broken, true},
                                  {"a server error before applying", unavailable, false}};
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        m_server->clearFaults();
        const ExtractionRunPtr run = startedRun();
        const ExtractionDraftedRecord first = threePhotos(QStringLiteral("First order"));
        const ExtractionDraftedRecord second = withPhotos(QStringLiteral("Second order"), {{QStringLiteral("d.png"), kPhoto}});
        c.fault.pathPrefix = "/rest/v1/rpc/v2_extraction_commit_chunk";
        c.fault.method = "POST";
        c.fault.remaining = 1;
        m_server->addFault(c.fault);

        EXPECT_ANY_THROW(await(commit(run, {first, second}), std::chrono::seconds(60)));

        const QString a = first.record.uid();
        const QString b = second.record.uid();
        EXPECT_EQ(recordsOnBackend(a), c.landed ? "1" : "0");
        EXPECT_EQ(recordsOnBackend(b), c.landed ? "1" : "0");
        for (const QString& path : {photoPath(a, QStringLiteral("a.png")), photoPath(a, QStringLiteral("b.png")),
                                    photoPath(a, QStringLiteral("c.png")), photoPath(b, QStringLiteral("d.png"))})
            EXPECT_EQ(stored(path), c.landed) << path.toStdString();
        EXPECT_GE(uploadsOf(photoPath(b, QStringLiteral("d.png"))), 1u) << "the files went up before the send";
    }
}

} // namespace commit_files_stand_in_test
} // namespace pellum::test
