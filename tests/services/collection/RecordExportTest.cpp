/*
 * Checks the export of a collection's records to CSV and XLSX, from the small text helpers up to
 * whole files read back from disk. The helper tests run tables of input and expected text without
 * a database. The other tests store rows through the record query fixture, build a request and a
 * set of ports from the fixture's state, run the export and compare the cells, the progress values
 * and the files left behind. Record reads pass through a wrapper around the real store, so a test
 * can fail a given page or change the table between two pages. That wrapper is created in SetUp,
 * and ports() shares it with the export.
 */
#include "services/collection/export/ExportCells.h"
#include "services/collection/export/ExportText.h"
#include "services/collection/export/RecordExport.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/user/models/OrganisationUser.h"
#include "tests/services/collection/RecordQueryFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace pellum;
using namespace pellum::collection;
using namespace pellum::collection::recordexport;
using database::Value;

namespace {

// The guard has to run before the escape. Quoting first would put a quote mark at the front, and
// the guard would no longer see the leading sign: "=a,b" becomes "'=a,b" and is then quoted
// because of its comma.
TEST(ExportText, CsvGuardThenEscape)
{
    // A leading sign alone does not decide: "-12.5" and the phone number pass unchanged, while
    // "-abc" and a bare "+" get the apostrophe. A tab is guarded but needs no quotes; a carriage
    // return needs both.
    const std::vector<std::pair<QString, QString>> cases{
        {"=SUM(A1)", "'=SUM(A1)"},
        {"-12.5", "-12.5"},
        {"+1 (555) 010-2000", "+1 (555) 010-2000"},
        {"-abc", "'-abc"},
        {"@x", "'@x"},
        {"+", "'+"},
        {"\tcmd", "'\tcmd"},
        {"\r=1", "\"'\r=1\""},
        {"a,b", "\"a,b\""},
        {"He said \"hi\"", "\"He said \"\"hi\"\"\""},
        {"l1\nl2", "\"l1\nl2\""},
        {"=a,b", "\"'=a,b\""},
        {" lead and trail ", " lead and trail "},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(csvEscape(csvGuard(in)), out) << in.toStdString();
}

TEST(ExportText, ChunksOfBothFormats)
{
    // Cells are guarded and escaped one by one, so "=x" gains its apostrophe in the header row
    // too, and each row ends in CR LF, the last one included.
    EXPECT_EQ(encodeExportChunk({{"Id", "=x"}, {"1", "a,b"}}, false, 1), QByteArray("Id,'=x\r\n1,\"a,b\"\r\n"));
    // The last argument is the number of the chunk's first row, hence r="5" and A5. The cell is an
    // inline string, not a formula, so "=x" goes in without the CSV apostrophe.
    EXPECT_EQ(encodeExportChunk({{"=x"}}, true, 5),
              QByteArray("<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><t xml:space=\"preserve\">=x</t></is></c></row>"));
    // No rows give no bytes at all, not an empty line.
    EXPECT_TRUE(encodeExportChunk({}, false, 1).isEmpty());
}

TEST(ExportText, NumbersAndAffixes)
{
    // Whole numbers lose their fraction, and large ones keep every digit (1234567.25). Very small
    // ones switch to an exponent without a padding zero, "1e-7" where printf would write "1e-07";
    // 0.0001 is still written out.
    const std::vector<std::pair<double, QString>> numbers{
        {12.0, "12"}, {3.0, "3"}, {-4.0, "-4"}, {12.5, "12.5"}, {0.1, "0.1"}, {0.0001, "0.0001"},
        {1e-7, "1e-7"}, {-2.5e-9, "-2.5e-9"}, {1234567.25, "1234567.25"}, {0.0, "0"}};
    for (const auto& [number, text] : numbers)
        EXPECT_EQ(rawNum(number), text) << number;
    // The arguments are prefix, suffix and unit, but the unit is written before the suffix: " net
    // " and "kg" give "2.5 kg net". Each part is trimmed and joined by one space, and a blank part
    // adds no space.
    EXPECT_EQ(affixed(12.5, QStringLiteral("$"), std::nullopt, std::nullopt), "$ 12.5");
    EXPECT_EQ(affixed(2.5, std::nullopt, QStringLiteral(" net "), QStringLiteral("kg")), "2.5 kg net");
    EXPECT_EQ(affixed(20, QStringLiteral("USD"), QStringLiteral("  "), QStringLiteral("")), "USD 20");
}

TEST(ExportText, FileNames)
{
    // 30 + 2 + 28 = 60 characters. The two spaces become one underscore before the cut to 40,
    // which leaves 30 + 1 + 9; cutting first would leave only eight of the b's.
    const QString sixty = QString(30, QLatin1Char('a')) + QStringLiteral("  ") + QString(28, QLatin1Char('b'));
    // A run of white space becomes one underscore, but a replaced character next to it keeps its
    // own, so ": " gives two. In the last case 39 x's and a surrogate pair make 41 UTF-16 units; a
    // cut at 40 would split the pair, so the whole character goes.
    const std::vector<std::pair<QString, QString>> cases{
        {"   ", "records"},
        {"Q1: plan/draft", "Q1__plan_draft"},
        {"Big   Customer \t List", "Big_Customer_List"},
        {"a*b?c\"d<e>f|g\\h", "a_b_c_d_e_f_g_h"},
        {sixty, QString(30, QLatin1Char('a')) + QLatin1Char('_') + QString(9, QLatin1Char('b'))},
        {QString(39, QLatin1Char('x')) + QString::fromUtf16(u"\U0001F600"), QString(39, QLatin1Char('x'))},
    };
    for (const auto& [name, base] : cases)
        EXPECT_EQ(exportBaseName(name), base) << name.toStdString();
    // The stamp is the given time as year to day, then hour to second, each part padded with
    // zeros. An empty collection name falls back to "records" here as well.
    const QDateTime local(QDate(2025, 3, 14), QTime(9, 5, 2));
    EXPECT_EQ(exportFileName("Leads", local, RecordExportFormat::xlsx), "Leads_20250314_090502.xlsx");
    EXPECT_EQ(exportFileName("", local, RecordExportFormat::csv), "records_20250314_090502.csv");
}

TEST(ExportDates, PatternsByRegion)
{
    test::ScopedTimeZone utc("UTC0");
    // The region code is matched without regard to case.
    const DatePatterns gb = dateFormats("gb");
    EXPECT_EQ(gb.locale, "en_GB");
    EXPECT_EQ(gb.date, "dd/MM/y");
    EXPECT_EQ(gb.dateTime, "dd/MM/y HH:mm");
    // A region that is not known and an empty one both give the default patterns, which write the
    // ISO-like form expected below.
    const DatePatterns unknown = dateFormats("XX");
    EXPECT_EQ(unknown, DatePatterns{});
    EXPECT_EQ(dateFormats(""), DatePatterns{});

    // 14 March 2025 at 09:05:02 UTC.
    const utils::Instant time = test::at(1741943102);
    EXPECT_EQ(DateTexts(gb).date(time), "14/03/2025");
    EXPECT_EQ(DateTexts(gb).dateTime(time), "14/03/2025 09:05");
    EXPECT_EQ(DateTexts(unknown).date(time), "2025-03-14");
    EXPECT_EQ(DateTexts(unknown).dateTime(time), "2025-03-14 09:05");
    // POSIX zone strings count westwards, so "UTC-9" lies nine hours east and 09:05 becomes 18:05.
    // The zone set at the top of the test comes back when this object goes out of scope.
    test::ScopedTimeZone east("UTC-9");
    EXPECT_EQ(DateTexts(unknown).dateTime(time), "2025-03-14 18:05");
}

//! Contacts: c1 "Ann" with a padded phone, a mail address and an identifier that repeats
//! the name; c2 "Bo" with none.
class ExportContacts final : public ContactsLookup
{
public:
    // contacts() returns a new vector that lives as long as the loop; the result holds a copy of
    // the entry, so it does not refer to that vector.
    std::optional<ContactEntry> contactByUid(const QString& uid) const override
    {
        for (const ContactEntry& entry : contacts())
            if (entry.uid == uid)
                return entry;
        return std::nullopt;
    }
    std::vector<ContactEntry> contacts() const override
    {
        // Ann's identifiers stand in an awkward order on purpose. Her expected cell has the phone
        // before the mail address, the phone trimmed, the "Ann" that repeats her name dropped, and
        // nothing from the "email" entry, since the address is taken from "mailto".
        return {{"c1", "Ann", QStringLiteral("Ann"),
                 {{"mailto", "ann@example.org"}, {"tel", "  +1 555 0100 "}, {"tel", "Ann"}, {"email", "x@y"}}},
                {"c2", "Bo", QStringLiteral("Bo"), {}}};
    }
};

// Mail and phone are overwritten even when null, so a member has exactly the contact values passed
// here.
user::OrganisationUser fullMember(const char* uid, std::optional<QString> name, std::optional<QString> email,
                                  std::optional<QString> phone)
{
    user::OrganisationUser m = test::member(uid, std::move(name));
    m.users.email = std::move(email);
    m.users.phone = std::move(phone);
    return m;
}

//! Reads through the real store and fails or changes the table between pages when told.
class ScriptedReads final : public ExportReads
{
public:
    explicit ScriptedReads(std::shared_ptr<ExportReads> inner) : m_inner(std::move(inner)) {}

    // When set, count() answers this without asking the store, so the row limit can be tested
    // without a million stored rows.
    std::optional<int> countAnswer;
    //! The page read that fails (1 = the first).
    int failAtPage = 0;
    //! Runs after each page is read, with its number.
    std::function<void(int)> afterPage;
    // Counts the page reads of both kinds over the life of the object, not per export. A test that
    // runs several exports sets it back to 0 so that failAtPage counts from the first page again.
    int pages = 0;

    Future<int> count(ExportScope scope) override
    {
        if (countAnswer)
            return Future<int>::ready(*countAnswer);
        return m_inner->count(std::move(scope));
    }
    Future<std::vector<ExportRecordRow>> idsPage(ExportScope scope, QStringList uids) override
    {
        return paged(m_inner->idsPage(std::move(scope), std::move(uids)));
    }
    Future<std::vector<ExportRecordRow>> rangePage(ExportScope scope, std::optional<ExportCursor> after,
                                                   int limit) override
    {
        return paged(m_inner->rangePage(std::move(scope), std::move(after), limit));
    }
    // Values are passed straight through: these reads are not counted and cannot be made to fail.
    Future<ExportValues> valuesFor(QStringList uids) override { return m_inner->valuesFor(std::move(uids)); }

private:
    // Both kinds of page read end here, so failAtPage and afterPage work the same for chosen
    // records and for a whole collection.
    Future<std::vector<ExportRecordRow>> paged(Future<std::vector<ExportRecordRow>> page)
    {
        // The rows are in hand before the hook runs, so what afterPage changes in the table shows
        // in later reads and not in this page.
        std::vector<ExportRecordRow> rows = co_await page;
        ++pages;
        // The count is already at least 1 here, so a failAtPage of 0 matches no page.
        if (pages == failAtPage)
            throw std::runtime_error("disk I/O error");
        if (afterPage)
            afterPage(pages);
        co_return rows;
    }
    std::shared_ptr<ExportReads> m_inner;
};

// Tests change m_reads, m_me or m_region and then call ports(). The user and the region are looked
// up through the fixture when the export asks; the environment is a copy made at the call.
class RecordExportTest : public test::RecordQueryTest
{
protected:
    void SetUp() override
    {
        // The base class has to be set up first, because the real reads below take their
        // connection from m_database.
        test::RecordQueryTest::SetUp();
        ASSERT_TRUE(m_out.isValid());
        m_reads = std::make_shared<ScriptedReads>(
            std::make_shared<StoredExportReads>(m_database->appConnection()));
    }

    CollectionEnvironment environment()
    {
        CollectionEnvironment env = m_environment->environment();
        // The members cover a full entry, one with contact values but no name, and one with a
        // blank name and nothing else. u2 is left out, so references to it resolve to nobody.
        env.members = [] {
            return std::vector<user::OrganisationUser>{
                fullMember("u1", "Ben Ito", "ben@example.org", " +1 555 0101 "),
                fullMember("u3", std::nullopt, "cy@example.org", "+1 555 0303"),
                fullMember("u4", "  ", std::nullopt, std::nullopt)};
        };
        env.contacts = std::make_shared<ExportContacts>();
        env.units = std::make_shared<test::FakeUnits>();
        // The lambda holds its own copy of the collection and so does not depend on the fixture's
        // pointer later on.
        const Collection collection = *m_collection;
        env.collections = [collection] { return std::vector<Collection>{collection}; };
        return env;
    }

    RecordExportPorts ports()
    {
        RecordExportPorts p;
        p.reads = m_reads;
        p.environment = environment();
        p.me = [this] { return m_me; };
        p.region = [this] { return m_region; };
        // A subfolder that the fixture does not create itself; it lies inside the temporary folder
        // and goes with it.
        p.temporaryRoot = [this] { return m_out.filePath("exports"); };
        // A fixed time makes the file name predictable: in UTC it gives the stamp 20250314_090502.
        p.now = [] { return test::at(1741943102); };
        return p;
    }

    RecordExportRequest request(RecordExportFormat format = RecordExportFormat::csv)
    {
        RecordExportRequest r;
        r.collectionId = QStringLiteral("c1");
        r.format = format;
        // Values are appended and not cleared between runs, so a test that compares the whole list
        // does so after its first export.
        r.progress = [this](double fraction) { m_progress.push_back(fraction); };
        r.visibleColumns = {"recordId", "createdTime", "updatedTime", "createdBy", "updatedBy"};
        // File fields are added as well, although the export gives them no column; that they are
        // left out is part of what the tests check.
        for (const SchemaFieldPtr& field : m_collection->fields())
            r.visibleColumns.insert(field->uid());
        return r;
    }

    //! A reviewed record of c1 with a number, created at \a createdAt.
    void storeRow(const QString& uid, std::optional<std::int64_t> seqNo, std::int64_t createdAt,
                  std::vector<FieldValuePtr> values = {})
    {
        store(test::recordData(uid, "c1", "org-1", std::move(values), createdAt));
        // The number and the review state are set directly in the table after the record is
        // stored. A missing number is bound as NULL and reads N/A in the Id column.
        query("UPDATE collection_records SET seq_no = ?, reviewed = 1 WHERE uid = ?",
              {seqNo ? Value(*seqNo) : Value(), Value(uid)});
    }

    QStringList exportedFiles() const
    {
        // A folder that does not exist lists as empty, so an empty result holds whether or not the
        // export got as far as creating it.
        return QDir(m_out.filePath("exports")).entryList(QDir::Files);
    }

    //! The CSV lines without the byte-order mark, the last CR LF dropped.
    static QStringList csvLines(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        QString text = QString::fromUtf8(bytes.mid(3));
        // If the last CR LF stayed, split() would add an empty line at the end and every line
        // count would be one too high. Splitting at CR LF leaves a bare LF inside a quoted cell
        // alone.
        text.chop(2);
        return text.split(QStringLiteral("\r\n"));
    }

    //! The first cell of each data line.
    static QStringList firstCells(const QStringList& lines)
    {
        QStringList cells;
        // Starts at 1 to skip the header. Cutting at the first comma is enough because the Id
        // column holds a number or N/A, which are not quoted.
        for (qsizetype i = 1; i < lines.size(); ++i)
            cells.append(lines.at(i).section(QLatin1Char(','), 0, 0));
        return cells;
    }

    // Waits for the export to finish. A failure inside it is thrown here, which is what the
    // EXPECT_THROW checks rely on.
    RecordExportResult run(RecordExportRequest r, RecordExportPorts p)
    {
        return test::await(exportCollectionRecords(std::move(p), std::move(r)));
    }

    QTemporaryDir m_out;
    std::shared_ptr<ScriptedReads> m_reads;
    // Null stands for nobody signed in.
    std::optional<QString> m_me = QStringLiteral("u1");
    // "XX" is not a known region, so the exports use the default date patterns unless a test sets
    // another one.
    QString m_region = QStringLiteral("XX");
    std::vector<double> m_progress;
};

TEST_F(RecordExportTest, EveryKindOfCell)
{
    // File name and date cells are in local time, so the zone is fixed before the export runs.
    test::ScopedTimeZone utc("UTC0");
    std::vector<FieldValuePtr> values;
    for (const SchemaFieldPtr& field : m_collection->fields())
        values.push_back(test::sampleValue(field, "r1", 0));
    storeRow("r1", 7, 1741943102, values);
    // The update comes 3600 seconds after the creation, hence 09:05 and 10:05. u3 has no name, so
    // "Updated By" reads "Unknown User" although u3 is a member.
    query("UPDATE collection_records SET created_by = 'u1', updated_by = 'u3', updated_at = 1741946702 "
          "WHERE uid = 'r1'");
    storeRow("r2", 8, 1741943103);

    const RecordExportResult result = run(request(), ports());
    EXPECT_EQ(result.rowCount, 2);
    // The space in the collection's name "Collection c1" becomes an underscore.
    EXPECT_EQ(QFileInfo(result.path).fileName(), "Collection_c1_20250314_090502.csv");
    const QStringList lines = csvLines(result.path);
    ASSERT_EQ(lines.size(), 3);
    QStringList header{"Id", "Created At", "Updated At", "Created By", "Updated By"};
    for (const SchemaFieldPtr& field : m_collection->fields())
        if (field->type() != FieldType::file)
            header.append(field->name());
    EXPECT_EQ(lines[0], header.join(','));

    const CollectionEnvironment env = environment();
    // The location text is taken from the value's own display, and below it is escaped like any
    // other cell.
    const QString location = test::sampleValue(fieldOfType(FieldType::location), "r1")->display(env);
    // The kinds in field order: text, number, price, boolean, select, multi-select, status,
    // date, location, (file: no column), contact, multi-contact, person, multi-person.
    const QStringList expected{"7",
                               "2025-03-14 09:05",
                               "2025-03-14 10:05",
                               "Ben Ito",
                               "Unknown User",
                               "<hello 0>",
                               "~ 2.5 kg kg",
                               "EUR 10.25",
                               "FALSE",
                               "One",
                               "\"One, Two\"",
                               "Two",
                               "2023-11-14 23:13",
                               csvEscape(location),
                               "\"Ann (+1 555 0100, ann@example.org)\"",
                               "\"Ann (+1 555 0100, ann@example.org); Bo\"",
                               "\"Ben Ito (ben@example.org, +1 555 0101)\"",
                               "\"Ben Ito (ben@example.org, +1 555 0101); Unknown User\""};
    EXPECT_EQ(lines[1], expected.join(','));
    // A record without values or updates: every empty cell reads N/A.
    QStringList bare{"8", "2025-03-14 09:05"};
    while (bare.size() < header.size())
        bare.append("N/A");
    EXPECT_EQ(lines[2], bare.join(','));
    // 0 at the start, 2 of 2 rows after the single page, and a closing 1.
    EXPECT_EQ(m_progress, (std::vector<double>{0.0, 1.0, 1.0}));
}

TEST_F(RecordExportTest, CellEdgeCases)
{
    const ExportCells cells(environment(), DatePatterns{});
    // A member without a name shows the extras in person fields but is unknown as a creator.
    EXPECT_EQ(cells.memberCell("u3"), "cy@example.org, +1 555 0303");
    EXPECT_EQ(cells.personName(QStringLiteral("u3")), "Unknown User");
    EXPECT_EQ(cells.memberCell("u4"), "Unknown User");
    EXPECT_EQ(cells.memberCell("nobody"), "Unknown User");
    // A blank uid means that nobody was referred to and gives an empty cell; a uid that is set but
    // not found gives "Unknown User".
    EXPECT_EQ(cells.memberCell("  "), "");
    EXPECT_EQ(cells.personName(std::nullopt), "");
    EXPECT_EQ(cells.contactCell("c2"), "Bo");
    EXPECT_EQ(cells.contactCell("c9"), "Unknown User");
    EXPECT_EQ(cells.contactCell(""), "");

    // A select value whose option was deleted gives an empty cell.
    const SchemaFieldPtr select = fieldOfType(FieldType::select);
    store(test::recordData("r1", "c1", "org-1", {std::make_shared<SelectFieldValue>(
                                                    FieldValue::fresh(select, "r1"), QStringLiteral("gone"))}));
    const ExportValues values = test::await(m_reads->valuesFor({"r1"}));
    ASSERT_TRUE(values.contains(valueKey("r1", select->uid())));
    // The stored row is copied out of the map because fieldCell() takes a pointer to it.
    const database::Row stored = values.value(valueKey("r1", select->uid()));
    EXPECT_EQ(cells.fieldCell(select, &stored), "");
    // A null row stands for a record without a value in this field. The cell is empty at this
    // level; the N/A seen in the files is put in later.
    EXPECT_EQ(cells.fieldCell(select, nullptr), "");
}

TEST_F(RecordExportTest, ColumnsFollowTheVisibleSetAndTheReviewState)
{
    const SchemaFieldPtr text = fieldOfType(FieldType::text);
    const SchemaFieldPtr file = fieldOfType(FieldType::file);
    const SchemaFieldPtr date = fieldOfType(FieldType::date);
    const auto headers = [&](QSet<QString> visible, std::optional<QString> review) {
        return headerOf(exportColumns(*m_collection, visible, review));
    };
    // The file field has no column, and "chats", which names no column, is passed over without an
    // error.
    EXPECT_EQ(headers({text->uid(), file->uid(), date->uid(), "chats"}, std::nullopt),
              (QStringList{text->name(), date->name()}));
    // The review state stands right after the Id, or first when there is no Id. It depends on its
    // title being given, not on the visible set.
    EXPECT_EQ(headers({"recordId", "createdBy", text->uid()}, QStringLiteral("Review State")),
              (QStringList{"Id", "Review State", "Created By", text->name()}));
    EXPECT_EQ(headers({"updatedTime"}, QStringLiteral("Review State")), (QStringList{"Review State", "Updated At"}));
}

TEST_F(RecordExportTest, PredicateOrderAndOwnDrafts)
{
    // Numbers and creation times run against each other on purpose: b has the lower number but is
    // newer than a, so sorting by time alone would show.
    storeRow("a", 2, 100);
    storeRow("b", 1, 300);
    storeRow("n2", std::nullopt, 200);
    storeRow("n1", std::nullopt, 200);
    storeRow("mine", std::nullopt, 50);
    storeRow("theirs", std::nullopt, 60);
    storeRow("declining", 3, 70);
    storeRow("gone", 4, 80);
    query("UPDATE collection_records SET reviewed = 0, created_by = 'u1' WHERE uid = 'mine'");
    query("UPDATE collection_records SET reviewed = 0, created_by = 'u2' WHERE uid = 'theirs'");
    query("UPDATE collection_records SET pending_review = 'reject' WHERE uid = 'declining'");
    query("UPDATE collection_records SET deleted_on = 1 WHERE uid = 'gone'");

    RecordExportRequest r = request();
    r.visibleColumns = {"recordId"};
    r.includeDrafts = true;
    QStringList lines = csvLines(run(r, ports()).path);
    EXPECT_EQ(lines.front(), "Id,Review State");
    // Numbered records come first by number, the others by creation, oldest first, so the draft
    // from 50 stands before the two from 200. Another user's draft, a record with a pending
    // rejection and a deleted one are left out.
    EXPECT_EQ(lines.mid(1), (QStringList{"1,Reviewed", "2,Reviewed", "N/A,Draft", "N/A,Reviewed", "N/A,Reviewed"}));

    // Without drafts, or with nobody signed in, the review state column and the drafts go.
    for (const bool signedIn : {true, false}) {
        m_me = signedIn ? std::optional<QString>("u1") : std::nullopt;
        // The first pass has a user but asks for no drafts; the second asks for drafts with no
        // user whose drafts they could be. Both have to give the same file.
        r.includeDrafts = !signedIn;
        r.visibleColumns = {"recordId", "createdTime"};
        test::ScopedTimeZone utc("UTC0");
        lines = csvLines(run(r, ports()).path);
        EXPECT_EQ(lines.front(), "Id,Created At");
        // Times are cut to the minute: 300, 100 and 200 seconds after the epoch read 00:05, 00:01
        // and 00:03.
        EXPECT_EQ(lines.mid(1), (QStringList{"1,1970-01-01 00:05", "2,1970-01-01 00:01", "N/A,1970-01-01 00:03",
                                             "N/A,1970-01-01 00:03"}));
    }
}

TEST_F(RecordExportTest, ChosenRecordsKeepTheirOrderWithoutRepeats)
{
    storeRow("a", 1, 100);
    storeRow("b", 2, 100);
    storeRow("c", 3, 100);
    query("UPDATE collection_records SET reviewed = 0, created_by = 'u2' WHERE uid = 'b'");
    RecordExportRequest r = request();
    r.visibleColumns = {"recordId"};
    r.includeDrafts = true;
    r.recordUids = QStringList{"c", "a", "", "b", "a"};
    const RecordExportResult result = run(r, ports());
    // The order is that of the request, c before a, and not that of the numbers. The empty uid and
    // the second a are dropped, and b is another user's draft.
    EXPECT_EQ(firstCells(csvLines(result.path)), (QStringList{"3", "1"}));
    EXPECT_EQ(result.rowCount, 2);
    // The total is the three distinct uids, the other user's draft included.
    EXPECT_EQ(m_progress, (std::vector<double>{0.0, 1.0, 1.0}));
    EXPECT_EQ(distinctUids({"a", "", "b", "a"}), (QStringList{"a", "b"}));

    // An empty list exports the header alone.
    r.recordUids = QStringList{};
    // An empty list is not the same as no list: a null recordUids exports the whole collection.
    EXPECT_EQ(csvLines(run(r, ports()).path), QStringList{"Id,Review State"});
}

TEST_F(RecordExportTest, EmptyCollectionGivesTheHeaderOnly)
{
    RecordExportRequest r = request();
    r.visibleColumns = {"recordId", "createdBy"};
    const RecordExportResult result = run(r, ports());
    QFile file(result.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBFId,Created By\r\n"));
    EXPECT_EQ(result.rowCount, 0);
    // Without rows there is no page to report, only the start and the end.
    EXPECT_EQ(m_progress, (std::vector<double>{0.0, 1.0}));
}

TEST_F(RecordExportTest, PagesOfFiveHundredNeitherRepeatNorSkipWhileRowsChange)
{
    storeBulk(1203);
    // The uids read "bulk-1", "bulk-2" and so on. SQLite counts characters from 1, so substr from
    // 6 takes the digits and each record's number matches its uid.
    query("UPDATE collection_records SET seq_no = CAST(substr(uid, 6) AS INTEGER), reviewed = 1");
    // A sync between pages removes a row already written and adds one ahead of the cursor.
    m_reads->afterPage = [this](int page) {
        if (page != 1)
            return;
        // Paging by offset would now move every later row up by one and skip 501. The cursor
        // continues after the last row read, so a deleted earlier row changes nothing.
        query("DELETE FROM collection_records WHERE uid = 'bulk-3'");
        // Number 5000 sorts behind all the others, so the new row has to turn up once, at the end
        // of the last page.
        query("INSERT INTO collection_records (uid, organisation, collection, created_at, seq_no, reviewed) "
              "VALUES ('late', 'org-1', 'c1', 5, 5000, 1)");
    };
    RecordExportRequest r = request();
    r.visibleColumns = {"recordId"};
    const RecordExportResult result = run(r, ports());
    QStringList expected;
    for (int i = 1; i <= 1203; ++i)
        expected.append(QString::number(i));
    expected.append("5000");
    EXPECT_EQ(firstCells(csvLines(result.path)), expected);
    // 500 and 500 rows, then 203 plus the late one. The last page is shorter than 500 and ends the
    // reading, without a fourth page to find nothing.
    EXPECT_EQ(m_reads->pages, 3);
    ASSERT_EQ(m_progress.size(), 5u);
    // Five values: the start, one for each of the three pages, and the end. The first page
    // accounts for 500 of the 1203 records counted.
    EXPECT_NEAR(m_progress[1], 500.0 / 1203.0, 1e-9);
    EXPECT_EQ(m_progress.back(), 1.0);
}

TEST_F(RecordExportTest, RowLimitOfWorkbooksComesBeforeAnyFile)
{
    struct Case
    {
        RecordExportFormat format;
        int count;
        bool fails;
    };
    // A worksheet holds 1048576 rows and the header takes one, so 1048575 records are the most
    // that fit. CSV has no such limit.
    for (const Case& c : {Case{RecordExportFormat::xlsx, 1048575, false}, Case{RecordExportFormat::xlsx, 1048576, true},
                          Case{RecordExportFormat::csv, 1048576, false}}) {
        m_reads->countAnswer = c.count;
        const Future<RecordExportResult> done = exportCollectionRecords(ports(), request(c.format));
        if (c.fails) {
            EXPECT_THROW(test::await(done), ExportRowLimitError) << c.count;
            EXPECT_TRUE(exportedFiles().isEmpty());
        } else {
            // The file is removed so that the check for an empty folder in the next case is not
            // met by this one's export.
            EXPECT_NO_THROW(QFile::remove(test::await(done).path)) << c.count;
        }
    }
    RecordExportRequest chosen = request(RecordExportFormat::xlsx);
    chosen.recordUids = QStringList{};
    // The uids are all different, so dropping repeats leaves 1048576, one more than fits.
    for (int i = 0; i < 1048576; ++i)
        chosen.recordUids->append(QString::number(i));
    EXPECT_THROW(run(chosen, ports()), ExportRowLimitError);
    EXPECT_TRUE(exportedFiles().isEmpty());
}

TEST_F(RecordExportTest, FailureMidPagesLeavesNoFile)
{
    // 700 records make a page of 500 and one of 200. Failing the second means that rows were
    // already read and the file was in progress.
    storeBulk(700);
    for (const RecordExportFormat format : {RecordExportFormat::csv, RecordExportFormat::xlsx}) {
        // The counter runs on across exports; without this reset the second format would start at
        // 3 and miss the failing page.
        m_reads->pages = 0;
        m_reads->failAtPage = 2;
        EXPECT_THROW(run(request(format), ports()), std::runtime_error);
        EXPECT_TRUE(exportedFiles().isEmpty()) << exportedFiles().join(' ').toStdString();
    }
    // A failing encoder is a failure after the file opened too.
    m_reads->failAtPage = 0;
    RecordExportPorts p = ports();
    // The lambda contains no co_ keyword, so it throws at the call itself instead of handing back
    // a failed future.
    p.encode = [](ExportChunk) -> Future<QByteArray> { throw std::runtime_error("worker failed"); };
    EXPECT_THROW(run(request(RecordExportFormat::xlsx), p), std::runtime_error);
    EXPECT_TRUE(exportedFiles().isEmpty());
}

TEST_F(RecordExportTest, ArgumentAndLookupFailures)
{
    RecordExportRequest empty = request();
    empty.collectionId.clear();
    EXPECT_THROW(run(empty, ports()), ArgumentError);
    // The missing id is refused before even the first progress value is reported.
    EXPECT_TRUE(m_progress.empty());

    RecordExportRequest unknown = request();
    unknown.collectionId = QStringLiteral("c9");
    // Caught by hand because the message is checked as well as the type.
    try {
        run(unknown, ports());
        ADD_FAILURE() << "no failure";
    } catch (const StateError& error) {
        EXPECT_STREQ(error.what(), "Collection not found: c9");
    }
    RecordExportPorts missing = ports();
    missing.reads.reset();
    EXPECT_THROW(run(request(), missing), ArgumentError);
}

//! The hard cells as outside readers see them: Python's csv module, zipfile and openpyxl.
TEST_F(RecordExportTest, OutsideReadersSeeTheSameCells)
{
    const SchemaFieldPtr text = fieldOfType(FieldType::text);
    const QStringList hard{"=SUM(A1)", "\tlead", "say \"hi\", ok", "two\nlines", QString::fromUtf16(u"emoji \U0001F600"),
                           QString::fromUtf16(u"bad \uFFFF end"), "<&'>"};
    for (int i = 0; i < hard.size(); ++i) {
        const QString uid = QStringLiteral("h%1").arg(i);
        storeRow(uid, i + 1, 100, {std::make_shared<TextFieldValue>(FieldValue::fresh(text, uid), hard.at(i))});
    }
    // The same field read without its prefix and suffix, so the texts reach the cells as stored.
    Json json = test::fieldJson("text", "Notes", text->index());
    // The uid stays the same, so the values stored under the fixture's field are found through
    // this plain one.
    json["uid"] = text->uid().toStdString();
    json["collection"] = "c1";
    const Collection plain = test::makeCollection("c1", "org-1", {test::readField(json)});
    RecordExportPorts p = ports();
    p.environment.collections = [plain] { return std::vector<Collection>{plain}; };
    RecordExportRequest r = request();
    r.visibleColumns = {"recordId", text->uid()};
    const QString csv = run(r, p).path;
    r.format = RecordExportFormat::xlsx;
    // Both exports carry the same time stamp; the differing extension keeps the second from
    // landing on the first.
    const QString xlsx = run(r, p).path;

    // testzip() verifies the checksum of each entry, and compression type 0 means the eight
    // entries are stored uncompressed. newline='' keeps line breaks inside cells as they are, and
    // utf-8-sig drops the byte-order mark. Empty sheet cells come back as None and are turned into
    // ''.
    const char* script = R"(
import csv, json, sys, zipfile, openpyxl
z = zipfile.ZipFile(sys.argv[2])
assert z.testzip() is None
assert [i.compress_type for i in z.infolist()] == [0] * 8
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f))
sheet = openpyxl.load_workbook(sys.argv[2]).active
cells = [[c if c is not None else '' for c in row] for row in sheet.iter_rows(values_only=True)]
print(json.dumps({'csv': rows, 'xlsx': cells, 'title': sheet.title}))
)";
    QProcess python;
    // The distribution's interpreter, which the packages of scripts/setup.sh install into.
    python.start("/usr/bin/python3", {"-c", script, csv, xlsx});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject seen = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    // The sheet title keeps its space, unlike the file name.
    EXPECT_EQ(seen["title"].toString(), "Collection c1");
    const QJsonArray csvRows = seen["csv"].toArray();
    const QJsonArray sheetRows = seen["xlsx"].toArray();
    ASSERT_EQ(csvRows.size(), hard.size() + 1);
    ASSERT_EQ(sheetRows.size(), hard.size() + 1);
    EXPECT_EQ(csvRows[0].toArray()[1].toString(), "Notes");
    EXPECT_EQ(sheetRows[0].toArray()[1].toString(), "Notes");
    for (int i = 0; i < hard.size(); ++i) {
        const QString cell = hard.at(i);
        QString sheetCell = cell;
        // XML 1.0 does not allow U+FFFF, so the workbook holds the replacement character in its
        // place. CSV has no such rule and keeps the original.
        sheetCell.replace(QChar(0xFFFF), QChar(0xFFFD));
        // The apostrophe of the guard is part of the CSV text, so an outside reader sees it; the
        // workbook's cells come back without one.
        EXPECT_EQ(csvRows[i + 1].toArray()[1].toString(), csvGuard(cell)) << i;
        // toString() gives an empty string for a JSON number, so this also checks that the Id is
        // stored as text.
        EXPECT_EQ(sheetRows[i + 1].toArray()[0].toString(), QString::number(i + 1)) << i;
        EXPECT_EQ(sheetRows[i + 1].toArray()[1].toString(), sheetCell) << i;
    }
}

} // namespace
