// What a record search's results card shows: the fields of its rows and table, the table's
// column widths, and its rows loaded once, or its failure.
#include "features/assistant/state/RecordSearchCardState.h"
#include "features/assistant/state/RecordSearchMatchesState.h"
#include "features/assistant/state/RecordSendState.h"
#include "features/chat/share/ShareToChatReports.h"
#include "features/collection/views/RecordCard.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "tests/services/dorvik/FakeRecordLookups.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"
#include "tests/features/assistant/ViewWindow.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtQml/QJSValue>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlListReference>
#include <QtTest/QSignalSpy>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

namespace pellum::assistant::test {
namespace record_search_card_test {

using collection::FieldType;
using dorvik::varnel::test::makeField;
using ::pellum::test::settle;
using ::pellum::test::spinUntil;

//! A collection of \a count text fields "t0".."t<count-1>", "t0" its primary field.
collection::Collection textCollection(int count, bool withPrimary = true)
{
    collection::Collection::Make make;
    const QString uid = QStringLiteral("notes");
    make.uid = uid;
    make.organisation = QStringLiteral("org");
    make.name = QStringLiteral("Notes");
    make.prefix = QStringLiteral("NOT");
    for (int i = 0; i < count; ++i)
        make.fields.push_back(makeField(FieldType::text, QStringLiteral("t%1").arg(i), uid, i, QStringLiteral("T%1").arg(i)));
    if (withPrimary)
        make.primaryFieldUid = QStringLiteral("t0");
    return collection::Collection::make(std::move(make));
}

//! A record of \a collection holding \a text in each field of \a uids ("" for an empty value).
collection::Record recordWith(const collection::Collection& collection, const char* uid,
                              const std::vector<std::pair<QString, QString>>& values, bool reviewed = true)
{
    collection::Record::Make make;
    make.reviewed = reviewed;
    make.collection = collection.uid();
    const QString recordUid = QString::fromLatin1(uid);
    make.uid = recordUid;
    make.organisationId = QStringLiteral("org");
    for (const auto& [fieldUid, text] : values) {
        for (const collection::SchemaFieldPtr& field : collection.fields()) {
            if (field->uid() == fieldUid)
                make.values.push_back(std::make_shared<collection::TextFieldValue>(
                    collection::FieldValue::fresh(field, recordUid), text));
        }
    }
    return collection::Record::make(std::move(make));
}

QStringList uidsOf(const std::vector<collection::SchemaFieldPtr>& fields)
{
    QStringList out;
    for (const auto& field : fields)
        out << field->uid();
    return out;
}

TEST(RecordSearchFields, ShowsFilteredFieldsFirstAndOnlyFieldsARecordHolds)
{
    const collection::CollectionEnvironment environment;
    const collection::Collection notes = textCollection(10);
    const std::vector<collection::Record> records{
        recordWith(notes, "r1", {{"t0", "title"}, {"t1", "a"}, {"t2", ""}, {"t3", "b"}, {"t5", "c"}}),
        recordWith(notes, "r2", {{"t4", "d"}, {"t6", "e"}, {"t7", "f"}, {"t8", "g"}, {"t9", "h"}}),
    };
    const struct
    {
        QStringList filtered;
        QStringList shown;
        QStringList columns;
    } cases[] = {
        // No filter: collection order, without the primary field and the empty t2.
        {{}, {"t1", "t3", "t4", "t5", "t6", "t7", "t8", "t9"}, {"t1", "t3", "t4", "t5"}},
        // Two filtered fields first, then two others: four columns.
        {{"t7", "t4"}, {"t4", "t7", "t1", "t3", "t5", "t6", "t8", "t9"}, {"t4", "t7", "t1", "t3"}},
        // Six filtered fields that hold values: those six only.
        {{"t1", "t3", "t4", "t5", "t6", "t7"}, {"t1", "t3", "t4", "t5", "t6", "t7", "t8", "t9"},
         {"t1", "t3", "t4", "t5", "t6", "t7"}},
        // Six filtered of which two are empty: the four others, then two unfiltered fields.
        {{"t1", "t2", "t3", "t0", "t4", "t5"}, {"t1", "t3", "t4", "t5", "t6", "t7", "t8", "t9"},
         {"t1", "t3", "t4", "t5", "t6", "t7"}},
    };
    for (const auto& c : cases) {
        const auto shown = RecordSearchFields::shownFields(notes, records, c.filtered, environment);
        EXPECT_EQ(uidsOf(shown), c.shown) << c.filtered.join(',').toStdString();
        EXPECT_EQ(uidsOf(RecordSearchFields::tableColumns(shown, int(c.filtered.size()))), c.columns)
            << c.filtered.join(',').toStdString();
    }
    EXPECT_TRUE(RecordSearchFields::shownFields(notes, {}, {}, environment).empty()) << "no record: no field";
    EXPECT_EQ(RecordSearchFields::valueOf(records[0], *notes.fields()[2], environment), nullptr) << "an empty value";
    EXPECT_NE(RecordSearchFields::valueOf(records[0], *notes.fields()[1], environment), nullptr);
    EXPECT_EQ(RecordSearchFields::valueOf(records[1], *notes.fields()[1], environment), nullptr) << "no value";
}

TEST(RecordSearchFields, TheLastColumnTakesTheSpareWidthOrTheTableScrolls)
{
    const QString c = QStringLiteral("x");
    const std::vector<collection::SchemaFieldPtr> columns{
        makeField(FieldType::person, "p", c, 0, "P"), makeField(FieldType::text, "t", c, 1, "T"),
        makeField(FieldType::date, "d", c, 2, "D")};
    const struct
    {
        qreal available;
        std::vector<qreal> widths;
        qreal width;
        bool scrolls;
    } cases[] = {
        // 200 + 180 + 220 + 130 = 730 beside a 48 send column.
        {900, {200, 180, 220, 252}, 852, false},
        {778, {200, 180, 220, 130}, 730, false},
        {600, {200, 180, 220, 130}, 730, true},
    };
    for (const auto& k : cases) {
        const RecordTableLayout layout = RecordSearchFields::tableLayout(columns, k.available);
        EXPECT_EQ(layout.widths, k.widths) << k.available;
        EXPECT_EQ(layout.width, k.width) << k.available;
        EXPECT_EQ(layout.scrolls, k.scrolls) << k.available;
    }
    const struct
    {
        FieldType type;
        qreal width;
    } kinds[] = {{FieldType::multiPerson, 180}, {FieldType::contact, 180}, {FieldType::file, 180},
                 {FieldType::multiSelect, 180}, {FieldType::location, 220}, {FieldType::price, 130},
                 {FieldType::boolean, 130},     {FieldType::status, 130}};
    for (const auto& k : kinds)
        EXPECT_EQ(RecordSearchFields::columnWidth(k.type), k.width) << int(k.type);
}

//! Lookups whose record fetches fail.
class FailingLookups final : public dorvik::RecordLookups
{
public:
    Future<std::vector<dorvik::RankedRecord>> findRanked(collection::Collection, std::optional<utils::Instant>,
                                                         std::optional<double>, std::optional<QString>) override
    {
        return Future<std::vector<dorvik::RankedRecord>>::ready({});
    }
    Future<std::vector<collection::Record>> fetchRecords(collection::Collection, std::vector<collection::FieldValuePtr>,
                                                         std::optional<QString>, int, int) override
    {
        return Future<std::vector<collection::Record>>::failed(std::make_exception_ptr(std::runtime_error("disk")));
    }
    Future<int> countRecords(collection::Collection, std::vector<collection::FieldValuePtr>, std::optional<QString>) override
    {
        return Future<int>::ready(40);
    }
    Future<std::map<QString, int>> countPins(collection::Collection, std::vector<collection::SchemaFieldPtr>) override
    {
        return Future<std::map<QString, int>>::ready({});
    }
};

dorvik::RecordSearch searchOver(std::shared_ptr<dorvik::RecordLookups> lookups)
{
    return ::pellum::test::await(dorvik::RecordSearch::create(std::make_shared<dorvik::KnownRecords>(), std::move(lookups),
                                                              textCollection(3), "all", {}, {}, "s1", std::nullopt));
}

TEST(RecordSearchCard, LoadsItsRowsOnceOrStartsWithThoseTheSearchLoaded)
{
    const collection::Collection notes = textCollection(3);
    for (const int count : {3, 5, 6, 40}) {
        auto lookups = std::make_shared<dorvik::test::FakeRecordLookups>();
        for (int i = 0; i < count; ++i)
            lookups->records.push_back(recordWith(notes, qPrintable(QStringLiteral("r%1").arg(i)), {{"t1", "x"}}));
        dorvik::RecordSearch search = searchOver(lookups);
        RecordSearchCardState card(search);
        EXPECT_EQ(card.phase(), RecordSearchCardState::Phase::loading) << count;
        EXPECT_EQ(card.loadingHeight(), 52.0 * std::min(count, 5)) << count;
        EXPECT_EQ(card.moreCount(), 0) << "no show-more row while loading";
        ASSERT_TRUE(spinUntil([&] { return card.phase() == RecordSearchCardState::Phase::loaded; })) << count;
        EXPECT_EQ(card.records().size(), std::size_t(std::min(count, 5))) << count;
        EXPECT_EQ(card.moreCount(), std::max(0, count - 5)) << count;

        // A second card of the same search finds its rows loaded and runs no query.
        const std::size_t fetches = lookups->fetches.size();
        RecordSearchCardState again(search);
        EXPECT_EQ(again.phase(), RecordSearchCardState::Phase::loaded);
        EXPECT_EQ(again.records().size(), card.records().size());
        settle();
        EXPECT_EQ(lookups->fetches.size(), fetches);
    }
}

TEST(RecordSearchCard, AFailedLoadShowsTheFailureAndNoShowMoreRow)
{
    RecordSearchCardState card(searchOver(std::make_shared<FailingLookups>()));
    ASSERT_TRUE(spinUntil([&] { return card.phase() == RecordSearchCardState::Phase::failed; }));
    EXPECT_TRUE(card.records().empty());
    EXPECT_EQ(card.moreCount(), 0);

    // A load that ends after the card went away changes nothing (and does not crash).
    auto gone = std::make_unique<RecordSearchCardState>(searchOver(std::make_shared<FailingLookups>()));
    gone.reset();
    settle();
}

TEST(RecordSearchCard, ItsRowsWriteTheirFirstThreeValuesAndOneCellPerColumn)
{
    for (const bool withPrimary : {true, false}) {
        collection::Collection::Make make;
        make.uid = QStringLiteral("orders");
        make.organisation = QStringLiteral("org");
        make.name = QStringLiteral("Orders");
        make.prefix = QStringLiteral("ORD");
        make.fields = {makeField(FieldType::text, "name", "orders", 0, "Name"),
                       makeField(FieldType::text, "city", "orders", 1, "City"),
                       makeField(FieldType::number, "total", "orders", 2, "Total"),
                       makeField(FieldType::text, "note", "orders", 3, "Note"),
                       makeField(FieldType::text, "empty", "orders", 4, "Empty"),
                       makeField(FieldType::text, "ref", "orders", 5, "Ref"),
                       makeField(FieldType::text, "tag", "orders", 6, "Tag")};
        if (withPrimary)
            make.primaryFieldUid = QStringLiteral("name");
        const collection::Collection orders = collection::Collection::make(std::move(make));
        collection::Record::Make record;
        record.collection = orders.uid();
        record.uid = QStringLiteral("r1");
        record.organisationId = QStringLiteral("org");
        record.reviewed = false;
        const auto text = [&](int index, const char* value) {
            record.values.push_back(std::make_shared<collection::TextFieldValue>(
                collection::FieldValue::fresh(orders.fields()[index], QStringLiteral("r1")), QString::fromUtf8(value)));
        };
        text(0, "Anna's order");
        text(1, "Lyon");
        record.values.push_back(std::make_shared<collection::NumberFieldValue>(
            collection::FieldValue::fresh(orders.fields()[2], QStringLiteral("r1")), 7, std::nullopt));
        text(3, "by Friday");
        text(5, "A-7");
        auto lookups = std::make_shared<dorvik::test::FakeRecordLookups>();
        lookups->records.push_back(collection::Record::make(std::move(record)));
        auto environment = std::make_shared<const collection::CollectionEnvironment>();
        // Filtered on the note: it comes first.
        const collection::FieldValuePtr onNote = std::make_shared<collection::TextFieldValue>(
            collection::FieldValue::fresh(orders.fields()[3], QStringLiteral("filter")), QStringLiteral("Friday"));
        RecordSearchCardState card(::pellum::test::await(dorvik::RecordSearch::create(
                                       std::make_shared<dorvik::KnownRecords>(), lookups, orders, "all", {onNote}, {},
                                       "s1", std::nullopt)),
                                   environment);
        ASSERT_TRUE(spinUntil([&] { return card.phase() == RecordSearchCardState::Phase::loaded; }));
        const QVariantList rows = card.rows();
        ASSERT_EQ(rows.size(), 1);
        const QVariantMap row = rows[0].toMap();
        EXPECT_FALSE(row.value("reviewed").toBool()) << "a draft";
        if (withPrimary) {
            EXPECT_EQ(row.value("title").toString(), QStringLiteral("Anna's order"));
            EXPECT_EQ(card.columnNames(), (QStringList{"Name", "Note", "City", "Total", "Ref"}))
                << "the empty field gets no column";
            EXPECT_EQ(row.value("values").toStringList(), (QStringList{"by Friday", "Lyon", "Total: 7"}));
            EXPECT_EQ(row.value("cells").toStringList(), (QStringList{"by Friday", "Lyon", "7", "A-7"}));
        } else {
            EXPECT_EQ(card.columnNames().front(), QString()) << "no primary field: an empty title header";
            EXPECT_EQ(card.columnNames().size(), 5);
            EXPECT_EQ(row.value("values").toStringList(), (QStringList{"by Friday", "Anna's order", "Lyon"}));
        }
    }
}

//! The sends a send state asked for, as "<room>:<record>:<text>:<file paths>", the chats
//! opened to edit a record in, as "<room>:<text>:<file paths>", and the reports; `onEdit`
//! runs as a chat is opened to edit in.
struct SendRecorder
{
    std::vector<std::string> sends;
    std::vector<std::string> edits;
    std::function<void()> onEdit;
    std::optional<chat::ChatRoom> room;
    bool fails = false;
    std::shared_ptr<chatui::RecordingShareToChatReports> reports = std::make_shared<chatui::RecordingShareToChatReports>();

    RecordSendState::Ports ports()
    {
        RecordSendState::Ports out;
        out.openRoom = [this] { return room; };
        out.reports = reports;
        out.editInChat = [this](const QString& roomId, const QString& text, const QVariantList& files) {
            QStringList paths;
            for (const QVariant& file : files)
                paths << file.toMap().value(QStringLiteral("path")).toString();
            edits.push_back((roomId + ":" + text + ":" + paths.join(',')).toStdString());
            if (onEdit)
                onEdit();
        };
        out.sessionId = [] { return std::optional<QString>(QStringLiteral("conv-1")); };
        out.traceOf = [](const dorvik::RecordSearch& search) {
            return search.id() == "s1" ? std::optional<std::string>("trace-7") : std::nullopt;
        };
        out.share = [this](dorvik::varnel::VarnelShareRecord record, QString roomId) {
            QStringList paths;
            for (const auto& file : record.files)
                paths << file.storagePath;
            sends.push_back((roomId + ":" + record.uid + ":" + record.shareText + ":" + paths.join(',')).toStdString());
            return fails ? Future<void>::failed(std::make_exception_ptr(std::runtime_error("refused")))
                         : Future<void>::ready();
        };
        out.shareFile = [](files::RemoteFile file) { return dorvik::varnel::VarnelShareFile{file.path, nullptr}; };
        return out;
    }
};

chat::ChatRoom roomCalled(const char* id, const char* name)
{
    chat::ChatRoom::Fields fields;
    fields.name = QString::fromUtf8(name);
    return chat::ChatRoom(QString::fromUtf8(id), fields);
}

//! Lookups that count 40 matches and answer each fetch when the test says.
class HeldLookups final : public dorvik::RecordLookups
{
public:
    std::vector<Completer<std::vector<collection::Record>>> fetches;

    Future<std::vector<dorvik::RankedRecord>> findRanked(collection::Collection, std::optional<utils::Instant>,
                                                         std::optional<double>, std::optional<QString>) override
    {
        return Future<std::vector<dorvik::RankedRecord>>::ready({});
    }
    Future<std::vector<collection::Record>> fetchRecords(collection::Collection, std::vector<collection::FieldValuePtr>,
                                                         std::optional<QString>, int, int) override
    {
        fetches.emplace_back();
        return fetches.back().future();
    }
    Future<int> countRecords(collection::Collection, std::vector<collection::FieldValuePtr>, std::optional<QString>) override
    {
        return Future<int>::ready(40);
    }
    Future<std::map<QString, int>> countPins(collection::Collection, std::vector<collection::SchemaFieldPtr>) override
    {
        return Future<std::map<QString, int>>::ready({});
    }
};

const char* kCardQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Assistant
Window {
    width: 900
    height: 700
    visible: true
    color: Theme.colors.pageBackground
    property int cardWidth: 400
    property var opened: []
    RecordSearchView {
        objectName: "view"
        x: 20
        y: 20
        width: cardWidth
        card: testCard
        send: testSend
        tf: function (key, args) { return key + ":" + args.join(",") }
        onOpenRecord: function (uid) { opened = opened.concat([uid]) }
        onOpenMatches: opened = opened.concat(["more"])
        onOpenCollection: opened = opened.concat(["collection"])
    }
}
)";

// The same card in the assistant's sheet and beside the chat; the window counts the sheet's
// hidings.
const char* kSheetAndPanelQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Assistant
Window {
    width: 900
    height: 700
    visible: true
    property int hidden: 0
    component Card: RecordSearchView {
        x: 10
        y: 10
        width: 400
        card: testCard
        send: testSend
    }
    Item {
        id: sheet
        objectName: "inSheet"
        width: 420
        height: 700
        SheetScrollScope.sheet: sheet
        SheetScrollScope.onHideRequested: hidden += 1
        Card {}
    }
    Item {
        objectName: "beside"
        x: 440
        width: 420
        height: 700
        Card {}
    }
}
)";

//! The card view over \a card and \a send in a window of its own (\a qml, the card alone
//! unless told).
struct CardWindow : ViewWindow
{
    CardWindow(RecordSearchCardState& card, RecordSendState& send, const char* qml = kCardQml)
    {
        engine.rootContext()->setContextProperty(QStringLiteral("testCard"), &card);
        engine.rootContext()->setContextProperty(QStringLiteral("testSend"), &send);
        open(qml);
    }
    bool shown(const char* name) const
    {
        QQuickItem* item = ::pellum::test::findItem(content, QString::fromLatin1(name));
        return item && item->isVisible();
    }
    int count(const char* name) const { return countShown(content, QString::fromLatin1(name)); }
};

TEST(RecordSearchCardView, LoadsThenShowsRowsOrATableByWidthAndOpensWhatIsTapped)
{
    using ::pellum::test::findItem;
    const collection::Collection notes = textCollection(6);
    auto lookups = std::make_shared<HeldLookups>();
    RecordSearchCardState card(searchOver(lookups), std::make_shared<const collection::CollectionEnvironment>());
    SendRecorder recorder;
    recorder.room = roomCalled("!a", "Anna");
    RecordSendState send(recorder.ports());
    CardWindow view(card, send);
    ASSERT_TRUE(view.root) << view.error;
    QQmlEngine& engine = view.engine;
    QObject* root = view.root.get();
    QQuickWindow* window = view.window;
    QQuickItem* content = view.content;
    const auto shown = [&](const char* name) { return view.shown(name); };
    const auto count = [&](const char* name) { return view.count(name); };

    // Loading: the rows' height, no show-more row.
    ASSERT_TRUE(spinUntil([&] { return shown("recordSearchLoading"); }));
    EXPECT_EQ(findItem(content, QStringLiteral("recordSearchLoading"))->height(), 260);
    EXPECT_FALSE(shown("recordSearchShowMore"));
    EXPECT_EQ(findItem(content, QStringLiteral("recordSearchCount"))->property("text").toString(), QStringLiteral("40"));

    // Loaded at 400: five compact rows, then the show-more row for the other 35.
    ASSERT_EQ(lookups->fetches.size(), 1u);
    std::vector<collection::Record> records;
    for (int i = 0; i < 20; ++i)
        records.push_back(recordWith(notes, qPrintable(QStringLiteral("r%1").arg(i)),
                                     {{"t0", QStringLiteral("Note %1").arg(i)}, {"t2", "kept"}}, i != 1));
    lookups->fetches[0].complete(records);
    ASSERT_TRUE(spinUntil([&] { return count("recordSearchRow") == 5; }));
    EXPECT_FALSE(shown("recordSearchLoading"));
    EXPECT_FALSE(shown("recordSearchTable"));
    EXPECT_EQ(count("recordSearchValue"), 5) << "one value each: the only field the rows hold";
    EXPECT_EQ(count("recordSendButton"), 4) << "the draft has no send control";
    EXPECT_EQ(count("recordSearchCover"), 0) << "no record has a cover: no room for one";
    ASSERT_TRUE(shown("recordSearchShowMore"));
    EXPECT_EQ(findItem(content, QStringLiteral("recordSearchShowMoreText"))->property("text").toString(),
              QStringLiteral("varnel.search.show_more:35"));
    ::pellum::test::clickCentre(window, findItem(content, QStringLiteral("recordSearchRow")));
    ::pellum::test::clickCentre(window, findItem(content, QStringLiteral("recordSearchShowMore")));
    ::pellum::test::clickCentre(window, findItem(content, QStringLiteral("recordSearchTab")));
    EXPECT_EQ(root->property("opened").toStringList(), (QStringList{"r0", "more", "collection"}));

    // At 560: a table of the one held field, its last column taking the spare width.
    root->setProperty("cardWidth", 560);
    ASSERT_TRUE(spinUntil([&] { return shown("recordSearchTable"); }));
    EXPECT_EQ(count("recordSearchRow"), 0);
    EXPECT_EQ(count("recordSearchTableRow"), 5);
    EXPECT_EQ(count("recordSendButton"), 4) << "the draft has no send control in the send column";
    EXPECT_EQ(count("recordSearchHeader"), 2) << "the title and the one held field";
    EXPECT_FALSE(shown("recordSearchSendBorder")) << "the table fits: no border";
    EXPECT_EQ(findItem(content, QStringLiteral("recordSearchTableScroll"))->property("contentWidth").toReal(), 512);
    // Each row takes its divider and 44 under the header's 32, level with its send button,
    // so all five show inside the table.
    QQuickItem* tableItem = findItem(content, QStringLiteral("recordSearchTable"));
    std::vector<qreal> tops;
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("recordSearchTableRow"))
            tops.push_back(item->mapToItem(tableItem, QPointF()).y());
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(tableItem);
    std::sort(tops.begin(), tops.end());
    ASSERT_EQ(tops.size(), 5u);
    for (std::size_t i = 0; i < tops.size(); ++i)
        EXPECT_EQ(tops[i], 33 + 45 * qreal(i)) << i;
    EXPECT_EQ(tableItem->height(), 32 + 5 * 45);

    // A second card whose load fails shows the failure and no rows.
    auto failing = std::make_shared<HeldLookups>();
    RecordSearchCardState failed(searchOver(failing), nullptr);
    engine.rootContext()->setContextProperty(QStringLiteral("testCard"), &failed);
    ASSERT_EQ(failing->fetches.size(), 1u);
    failing->fetches[0].completeError(std::make_exception_ptr(std::runtime_error("disk")));
    ASSERT_TRUE(spinUntil([&] { return shown("recordSearchFailed"); }));
    EXPECT_FALSE(shown("recordSearchLoading"));
    EXPECT_FALSE(shown("recordSearchTable"));
    EXPECT_FALSE(shown("recordSearchShowMore"));
}

//! A search "s1" of Orders (two file fields around a text field) whose reviewed record "r1"
//! and draft "draft" both hold an invoice and two photos, the invoice's field first.
dorvik::RecordSearch ordersWithFiles()
{
    collection::Collection::Make make;
    make.uid = QStringLiteral("orders");
    make.organisation = QStringLiteral("org");
    make.name = QStringLiteral("Orders");
    make.prefix = QStringLiteral("ORD");
    make.fields = {makeField(FieldType::text, "name", "orders", 0, "Name"),
                   makeField(FieldType::file, "photos", "orders", 1, "Photos"),
                   makeField(FieldType::file, "invoice", "orders", 2, "Invoice")};
    make.primaryFieldUid = QStringLiteral("name");
    const collection::Collection orders = collection::Collection::make(std::move(make));
    const auto fileAt = [](const char* path) {
        files::RemoteFile file;
        file.name = QString::fromLatin1(path);
        file.path = QString::fromLatin1(path);
        return file;
    };
    auto lookups = std::make_shared<dorvik::test::FakeRecordLookups>();
    for (const bool reviewed : {true, false}) {
        collection::Record::Make record;
        record.collection = orders.uid();
        record.uid = reviewed ? QStringLiteral("r1") : QStringLiteral("draft");
        record.organisationId = QStringLiteral("org");
        record.reviewed = reviewed;
        record.values = {
            std::make_shared<collection::FileValue>(collection::FieldValue::fresh(orders.fields()[2], record.uid.value()),
                                                    std::vector<files::RemoteFile>{fileAt("o/invoice.pdf")}),
            std::make_shared<collection::TextFieldValue>(collection::FieldValue::fresh(orders.fields()[0], record.uid.value()),
                                                         QStringLiteral("Anna's order")),
            std::make_shared<collection::FileValue>(collection::FieldValue::fresh(orders.fields()[1], record.uid.value()),
                                                    std::vector<files::RemoteFile>{fileAt("o/a.jpg"), fileAt("o/b.jpg")})};
        lookups->records.push_back(collection::Record::make(std::move(record)));
    }
    return ::pellum::test::await(dorvik::RecordSearch::create(std::make_shared<dorvik::KnownRecords>(), lookups, orders,
                                                             "all", {}, {}, "s1", std::nullopt));
}

//! Where a send from the results started, as the reports write it after the event's name.
const char* kContext = "$ai_session_id=conv-1 $ai_trace_id=trace-7 chat_type=%1 collection_id=orders file_count=3 "
                       "method=%2 source=manual surface=ask_ai_results";

TEST(RecordSend, NamesTheOpenChatAndSendsAReviewedRecordWithItsFilesInValueOrder)
{
    SendRecorder recorder;
    RecordSendState send(recorder.ports());
    EXPECT_EQ(send.openChatName(), QString()) << "no chat open: no menu";
    recorder.room = roomCalled("!a", "   ");
    EXPECT_EQ(send.openChatName(), QStringLiteral("chat.new_chat")) << "a chat without a name";
    EXPECT_EQ(send.openChat().text, QStringLiteral("chat.new_chat"));
    recorder.room = roomCalled("!a", "");
    EXPECT_EQ(send.openChat().avatarSeed, QStringLiteral("!a")) << "the avatar's colour from the id without a name";
    recorder.room = roomCalled("!a", "Anna");
    EXPECT_EQ(send.openChatName(), QStringLiteral("Anna"));

    RecordSearchCardState card(ordersWithFiles());
    ASSERT_TRUE(spinUntil([&] { return card.phase() == RecordSearchCardState::Phase::loaded; }));
    QSignalSpy finished(&send, &RecordSendState::finished);

    send.send(&card, QStringLiteral("draft"));
    send.send(&card, QStringLiteral("not shown"));
    settle();
    EXPECT_TRUE(recorder.sends.empty()) << "a draft, or a record the card does not show, is not sent";
    EXPECT_TRUE(recorder.reports->lines().isEmpty());

    send.send(&card, QStringLiteral("r1"));
    ASSERT_TRUE(spinUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(recorder.sends, std::vector<std::string>{"!a:r1:Name: Anna's order:o/invoice.pdf,o/a.jpg,o/b.jpg"});
    EXPECT_EQ(finished[0][0].toString(), QStringLiteral("varnel.search.sent_to"));
    EXPECT_TRUE(finished[0][1].toBool());
    EXPECT_EQ(recorder.reports->lines(),
              QStringList{"record_sent " + QString::fromLatin1(kContext).arg("group", "direct") + " text_edited=false"});

    recorder.fails = true;
    chat::ChatRoom::Fields direct;
    direct.name = QStringLiteral("Anna");
    direct.type = QStringLiteral("direct");
    recorder.room = chat::ChatRoom(QStringLiteral("!dm"), direct);
    send.send(&card, QStringLiteral("r1"));
    ASSERT_TRUE(spinUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(finished[1][0].toString(), QStringLiteral("varnel.search.send_failed"));
    EXPECT_FALSE(finished[1][1].toBool());
    ASSERT_EQ(recorder.reports->lines().size(), 2);
    EXPECT_EQ(recorder.reports->lines()[1],
              "record_send_failed " + QString::fromLatin1(kContext).arg("dm", "direct").replace(
                                          "file_count", "error_type=unknown file_count"));

    recorder.room.reset();
    send.send(&card, QStringLiteral("r1"));
    settle();
    EXPECT_EQ(recorder.sends.size(), 2u) << "no chat open: nothing is sent";
}

TEST(RecordSearchCard, ARecordsCoverIsItsFirstPictureElseItsFirstFile)
{
    const collection::Collection notes = textCollection(2);
    auto plain = std::make_shared<dorvik::test::FakeRecordLookups>();
    plain->records = {recordWith(notes, "n1", {{"t0", "Note"}}, true)};
    RecordSearchCardState withoutFiles(::pellum::test::await(dorvik::RecordSearch::create(
        std::make_shared<dorvik::KnownRecords>(), plain, notes, "all", {}, {}, "s0", std::nullopt)));
    ASSERT_TRUE(spinUntil([&] { return withoutFiles.phase() == RecordSearchCardState::Phase::loaded; }));
    EXPECT_FALSE(withoutFiles.hasCovers());

    RecordSearchCardState withFiles(ordersWithFiles());
    ASSERT_TRUE(spinUntil([&] { return withFiles.phase() == RecordSearchCardState::Phase::loaded; }));
    EXPECT_TRUE(withFiles.hasCovers());
    const auto cover = withFiles.rows().front().toMap().value("cover").value<collection::RecordCoverInfo>();
    EXPECT_TRUE(cover.picture.isEmpty()) << "no picture among the files: the first file's kind shows";
    EXPECT_FALSE(cover.glyph.isEmpty());
}

//! A send state with the chat "Anna" open beside the assistant.
struct RecordSendToAnna : ::testing::Test
{
    RecordSendToAnna() { recorder.room = roomCalled("!a", "Anna"); }

    SendRecorder recorder;
    RecordSendState send{recorder.ports()};
};

TEST_F(RecordSendToAnna, EditAndSendOpensTheChatWithTheRecordInItsComposer)
{
    RecordSearchCardState card(ordersWithFiles());
    ASSERT_TRUE(spinUntil([&] { return card.phase() == RecordSearchCardState::Phase::loaded; }));

    send.editAndSend(&card, QStringLiteral("draft"));
    EXPECT_TRUE(recorder.edits.empty()) << "a draft is not handed over";

    send.editAndSend(&card, QStringLiteral("r1"));
    send.editAndSend(&card, QStringLiteral("r1"));
    const std::string handed = "!a:Name: Anna's order:o/invoice.pdf,o/a.jpg,o/b.jpg";
    EXPECT_EQ(recorder.edits, (std::vector<std::string>{handed, handed}));
    EXPECT_TRUE(recorder.sends.empty()) << "the user sends from the chat";
    const QString counted = "record_sent " + QString::fromLatin1(kContext).arg("group", "edit_and_send") + " text_edited=false";
    EXPECT_EQ(recorder.reports->lines(), (QStringList{counted, counted})) << "counted once handed over";

    recorder.room.reset();
    send.editAndSend(&card, QStringLiteral("r1"));
    EXPECT_EQ(recorder.edits.size(), 2u) << "no chat open: nothing to edit in";
}

TEST(RecordSendView, WithoutAnOpenChatTheControlOpensThePickerElseTheMenu)
{
    using ::pellum::test::findItem;
    SendRecorder recorder;
    RecordSendState send(recorder.ports());
    RecordSearchCardState card(ordersWithFiles());
    CardWindow view(card, send);
    ASSERT_TRUE(view.root) << view.error;
    QQuickWindow* window = view.window;
    QQuickItem* content = view.content;
    const auto shown = [&](const char* name) { return view.shown(name); };
    ASSERT_TRUE(spinUntil([&] { return view.count("recordSendButton") == 1; }))
        << "the draft has none";
    EXPECT_EQ(view.count("recordSearchCover"), 2) << "each record shows its cover";
    EXPECT_TRUE(shown("recordSendPicker"));
    EXPECT_FALSE(shown("recordSendMenu"));
    QObject* picker = findItem(content, QStringLiteral("recordSharePicker"));
    ASSERT_TRUE(picker);
    EXPECT_FALSE(picker->property("share").value<QObject*>());
    ::pellum::test::clickCentre(window, findItem(content, QStringLiteral("recordSendPicker")));
    ASSERT_TRUE(spinUntil([&] { return picker->property("share").value<QObject*>() != nullptr; }))
        << "no chat open: the share picker opens at once";
    EXPECT_EQ(picker->property("share").value<QObject*>()->property("text").toString(), QStringLiteral("Name: Anna's order"));
    QMetaObject::invokeMethod(picker, "close");
    settle();

    recorder.room = roomCalled("!a", "Anna");
    send.refresh();
    ASSERT_TRUE(spinUntil([&] { return shown("recordSendMenu"); }));
    EXPECT_FALSE(shown("recordSendPicker"));
    EXPECT_TRUE(recorder.sends.empty());
}

TEST(RecordSendView, EditAndSendHidesTheAssistantsSheetBeforeTheChatOpensAndLeavesThePanel)
{
    using ::pellum::test::findItem;
    SendRecorder recorder;
    recorder.room = roomCalled("!a", "Anna");
    RecordSendState send(recorder.ports());
    RecordSearchCardState card(ordersWithFiles());
    CardWindow view(card, send, kSheetAndPanelQml);
    ASSERT_TRUE(view.root) << view.error;
    QObject* root = view.root.get();
    std::vector<int> hiddenAtEdit;
    recorder.onEdit = [&] { hiddenAtEdit.push_back(root->property("hidden").toInt()); };
    // The menu's entries in order: the chat's header, send, edit and send, a divider, another chat.
    const auto pressEditAndSend = [&](const char* where) {
        QQuickItem* menu = findItem(findItem(view.content, QString::fromLatin1(where)), QStringLiteral("recordSendMenu"));
        if (!menu || !menu->isVisible())
            return false;
        QQmlListReference entries(menu, "entries");
        if (entries.count() != 5)
            return false;
        QObject* edit = entries.at(2);
        if (edit->property("text").toString() != QStringLiteral("varnel.search.edit_and_send"))
            return false;
        QJSValue handler = edit->property("pressHandler").value<QJSValue>();
        return handler.isCallable() && !handler.call().isError();
    };
    ASSERT_TRUE(spinUntil([&] { return view.count("recordSendMenu") == 2; })) << "a chat is open: each card has the menu";

    ASSERT_TRUE(pressEditAndSend("beside"));
    EXPECT_EQ(root->property("hidden").toInt(), 0) << "beside the chat the panel stays";
    ASSERT_TRUE(pressEditAndSend("inSheet"));
    EXPECT_EQ(root->property("hidden").toInt(), 1);
    EXPECT_EQ(hiddenAtEdit, (std::vector<int>{0, 1})) << "the sheet is hidden before the chat opens, so the chat shows";
    EXPECT_EQ(recorder.edits.size(), 2u);
    EXPECT_TRUE(recorder.sends.empty());
}

TEST_F(RecordSendToAnna, AMatchesPagesRecordsGoTheSameThreeWaysAndAnUnknownHolderSendsNothing)
{
    RecordSearchMatchesState matches(ordersWithFiles());
    ASSERT_TRUE(spinUntil([&] { return !matches.loading() && matches.records().size() == 2; }));

    EXPECT_TRUE(send.pickerShare(&matches, QStringLiteral("draft")).isEmpty()) << "a draft is not shared";
    const QVariantMap shared = send.pickerShare(&matches, QStringLiteral("r1"));
    EXPECT_EQ(shared.value("text").toString(), QStringLiteral("Name: Anna's order"));
    EXPECT_EQ(shared.value("analytics").toMap().value("$ai_trace_id").toString(), QStringLiteral("trace-7"))
        << "reported with the search the page shows";
    send.editAndSend(&matches, QStringLiteral("r1"));
    EXPECT_EQ(recorder.edits, (std::vector<std::string>{"!a:Name: Anna's order:o/invoice.pdf,o/a.jpg,o/b.jpg"}));
    send.send(&matches, QStringLiteral("r1"));
    ASSERT_TRUE(spinUntil([&] { return recorder.sends.size() == 1; }));
    EXPECT_EQ(recorder.sends.front(), "!a:r1:Name: Anna's order:o/invoice.pdf,o/a.jpg,o/b.jpg");

    QObject other;
    EXPECT_TRUE(send.pickerShare(&other, QStringLiteral("r1")).isEmpty());
    send.editAndSend(&other, QStringLiteral("r1"));
    send.send(&other, QStringLiteral("r1"));
    EXPECT_EQ(recorder.edits.size(), 1u);
    EXPECT_EQ(recorder.sends.size(), 1u);
}

TEST(RecordSend, ThePickerGetsTheRecordsTextFilesAndWhereTheShareStarted)
{
    SendRecorder recorder;
    RecordSendState send(recorder.ports());
    RecordSearchCardState card(ordersWithFiles());
    ASSERT_TRUE(spinUntil([&] { return card.phase() == RecordSearchCardState::Phase::loaded; }));

    EXPECT_TRUE(send.pickerShare(&card, QStringLiteral("draft")).isEmpty()) << "a draft is not shared";
    EXPECT_TRUE(send.pickerShare(&card, QStringLiteral("none")).isEmpty());
    const QVariantMap shared = send.pickerShare(&card, QStringLiteral("r1"));
    EXPECT_EQ(shared.value("text").toString(), QStringLiteral("Name: Anna's order"));
    QStringList paths;
    for (const QVariant& file : shared.value("files").toList())
        paths << file.toMap().value("path").toString();
    EXPECT_EQ(paths, (QStringList{"o/invoice.pdf", "o/a.jpg", "o/b.jpg"}));
    const QVariantMap analytics = shared.value("analytics").toMap();
    EXPECT_EQ(analytics.value("method").toString(), QStringLiteral("picker"));
    EXPECT_EQ(analytics.value("surface").toString(), QStringLiteral("ask_ai_results"));
    EXPECT_EQ(analytics.value("$ai_trace_id").toString(), QStringLiteral("trace-7"));
    EXPECT_EQ(analytics.value("$ai_session_id").toString(), QStringLiteral("conv-1"));
    EXPECT_TRUE(recorder.reports->lines().isEmpty()) << "the picker reports its own sends";
}

} // namespace record_search_card_test
} // namespace pellum::assistant::test
