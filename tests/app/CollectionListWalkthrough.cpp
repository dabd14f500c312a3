// The collections section through the real program against the local backend, chat and model stand-ins:
// a new user's workspace gets several collections with hundreds of records and long
// names; the list shows their cards and counts (light, dark, and 480 wide); the sidebar
// opens the create form, whose every step is shot, and "Deliveries" is made by hand with
// a text and a number field while the stand-in refuses the first create, and
// @supabase/supabase-js reads it from the backend with both fields in its config; the new
// collection's card shows 0 records under the fill offer, rejecting hides the offer, and
// deleting the card removes the collection here and on the backend; building the next one
// with the assistant hands its prompt to the assistant's conversation.
// Usage: collection_list_walkthrough [out-dir]
#include "app/router/Router.h"
#include "app/startup/AiWiring.h"
#include "app/startup/AnalyticsWiring.h"
#include "app/startup/CompositionRoot.h"
#include "app/startup/Program.h"
#include "core/themes/Theme.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/SchemaField.h"
#include "services/collection/service/CollectionService.h"
#include "services/dorvik/models/DorvikLlmMessage.h"
#include "services/dorvik/varnel/VarnelControllers.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/supabase/PostgrestClient.h"
#include "services/supabase/SupabaseService.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <nlohmann/json.hpp>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <cstdio>

#include "tests/app/ProgramPlugins.h"

using namespace pellum;

namespace {

using namespace test::walkthrough;

const QString kEmail = QStringLiteral("dana.lists@example.com");

bool step(QQuickWindow* window, const QDir& out, const QString& name)
{
    idle(window);
    return shot(window, out, QStringLiteral("collections-") + name);
}

//! The same view light and dark.
bool lightAndDark(QQuickWindow* window, const QDir& out, const QString& name)
{
    if (!step(window, out, name))
        return false;
    themes::Theme* theme = windowTheme(window);
    theme->setDark(true);
    const bool dark = step(window, out, name + QStringLiteral("-dark"));
    theme->setDark(false);
    return dark;
}

//! Presses the button named \a name. A shared button ignores a press within 500 ms of its
//! previous one, as a double click would be; a second press of the same button waits that out.
bool press(QQuickWindow* window, const QString& name)
{
    static QHash<QString, QElapsedTimer> lastPress;
    if (lastPress.contains(name)) {
        const QElapsedTimer since = lastPress.value(name);
        spin([&] { return since.elapsed() > 600; }, 2000);
    }
    QQuickItem* item = find(window, name);
    if (!item)
        return fail(qPrintable(QStringLiteral("no ") + name));
    QMetaObject::invokeMethod(item, "press");
    lastPress[name].start();
    return true;
}

bool click(QQuickWindow* window, QQuickItem* item)
{
    if (!item)
        return false;
    QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    return true;
}

bool setText(QQuickWindow* window, const QString& name, const QString& text)
{
    QQuickItem* item = find(window, name);
    if (!item)
        return fail(qPrintable(QStringLiteral("no ") + name));
    item->setProperty("text", text);
    return true;
}

//! Puts \a text into the input \a name as a user's edit does: its text, then its signal
//! \a edit ("edited" or "changed") with the text.
bool editText(QQuickWindow* window, const QString& name, const char* edit, const QString& text)
{
    QQuickItem* item = find(window, name);
    if (!item)
        return fail(qPrintable(QStringLiteral("no ") + name));
    item->setProperty("text", text);
    return QMetaObject::invokeMethod(item, edit, Q_ARG(QString, text)) || fail("the input took no edit");
}

//! Tells the stand-in to answer the next \a count requests to \a pathPrefix with \a status.
bool refuseNext(const QString& base, const QString& pathPrefix, int status, int count)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(base + QStringLiteral("/__test/faults")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject body{{"path_prefix", pathPrefix}, {"method", "POST"}, {"status", status}, {"count", count}};
    QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson());
    const bool done = spin([&] { return reply->isFinished(); });
    const bool ok = done && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}

//! Whether an item named \a name in the visual tree below \a item shows \a text.
bool showsText(QQuickItem* item, const QString& name, const QString& text)
{
    if (!item)
        return false;
    if (item->objectName() == name && item->isVisible() && item->property("text").toString() == text)
        return true;
    for (QQuickItem* child : item->childItems())
        if (showsText(child, name, text))
            return true;
    return false;
}

//! Runs the supabase-js read of the backend's collections (tests/backend) with the
//! program's session: one collection named \a name whose config holds exactly \a fields
//! ("name:kind"). Installs the locked packages first when they are missing.
bool supabaseJsFinds(const QString& base, const QString& name, const QStringList& fields)
{
    const auto session = programBackend().session();
    if (!session)
        return fail("no session to read the backend with");
    const QString checks = QStringLiteral(PELLUM_BACKEND_CHECKS_DIR);
    const auto run = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, arguments);
        // The program goes on meanwhile, as it does for every other wait here.
        if (!process.waitForStarted(10000))
            return false;
        if (!spin([&] { return process.state() == QProcess::NotRunning; }, 180000)) {
            process.kill();
            process.waitForFinished(3000);
            return false;
        }
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    if (!run(QStringLiteral("bash"), {checks + QStringLiteral("/install_packages.sh")}))
        return fail("the client packages could not be installed");
    // The stand-in started here checks no anonymous key; the library wants one all the same.
    QStringList arguments{checks + QStringLiteral("/collection_config_check.mjs"), QStringLiteral("walkthrough-anon-key"),
                          QString::fromStdString(session->accessToken), name};
    arguments << fields << base;
    return run(QStringLiteral("node"), arguments);
}

//! Five collections with long names and descriptions, one text field each, and hundreds
//! of records in most of them.
bool seed()
{
    auto& service = programCollections();
    const QString organisation = programWorkspaces().currentOrganisation().uid;
    const struct
    {
        const char* name;
        const char* description;
        int records;
    } shapes[] = {
        {"Customer orders from the spring catalogue and the wholesale partners in the north",
         "Every order a customer places in a chat, with its items, amounts and the promised delivery day", 320},
        {"Leads", "People who asked about prices or a demo", 145},
        {"Suppliers and their contact people", "Who delivers what, and whom to call when it is late", 48},
        {"Invoices waiting to be paid", "Invoices sent in chats that have no payment yet", 0},
        {"Support requests", "Problems customers report, until they are solved", 212},
    };
    std::vector<collection::Collection> made;
    for (const auto& shape : shapes) {
        collection::Collection::Make make;
        make.name = QString::fromUtf8(shape.name);
        make.prefix = make.name.left(2).toUpper();
        make.description = QString::fromUtf8(shape.description);
        const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        make.uid = uid;
        make.organisation = organisation;
        collection::SchemaField::Changes named;
        named.name = QStringLiteral("Title");
        named.description = std::optional<QString>(QStringLiteral("What the record is about"));
        make.fields = {collection::SchemaField::create(collection::FieldType::text, uid, 0)->copyWith(named)};
        made.push_back(collection::Collection::make(std::move(make)));
    }
    std::vector<collection::Collection> created;
    if (!waitFor(service.createCollections(made), &created) || created.size() != made.size())
        return fail("the collections were not created");
    for (std::size_t i = 0; i < made.size(); ++i)
        for (int r = 0; r < shapes[i].records; ++r) {
            collection::Record::Make record;
            record.collection = made[i].uid();
            record.organisationId = organisation;
            if (!waitFor(service.writeRecord(collection::Record::make(std::move(record)))))
                return fail("a record was not written");
        }
    return waitFor(service.recordsWritten());
}

bool walk(QQuickWindow* window, app::Program& program, const QString& base, const QString&, const QDir& out)
{
    if (!newUserToChatHome(window, program, base, kEmail, QStringLiteral("dana reyes"), QStringLiteral("dana_reyes")))
        return false;
    // A workspace made in this run reaches the chat home without the splash's data start;
    // the collection service starts on first use, as the list itself starts it.
    if (!waitFor(programCollections().initialize()))
        return fail("the collection service did not start");
    if (!seed())
        return false;
    std::printf("walkthrough: five collections with 725 records written\n");

    program.router().go(QStringLiteral("/home/collections"));
    if (!appears(window, QStringLiteral("collectionGrid")))
        return fail("the collection list did not show its grid");
    const auto cardCount = [&](const QString& text) {
        return showsText(find(window, QStringLiteral("collectionGrid")), QStringLiteral("recordsPillText"), text);
    };
    if (!spin([&] { return cardCount(QStringLiteral("320 records")) && cardCount(QStringLiteral("212 records")); }, 30000))
        return fail("the cards did not show their record counts");
    if (!lightAndDark(window, out, QStringLiteral("1-list")) || !drawsNothingOnceStill(window, "the collection list"))
        return false;
    window->resize(480, 800);
    if (!step(window, out, QStringLiteral("1-list-480")))
        return false;
    window->resize(1280, 800);

    // The sidebar's new-collection item opens the form.
    if (!click(window, find(window, QStringLiteral("navNewCollection"))))
        return fail("no new-collection item in the sidebar");
    if (!appears(window, QStringLiteral("collectionNameInput")))
        return fail("the create form did not open");
    if (!lightAndDark(window, out, QStringLiteral("2-form-name")))
        return false;
    if (!press(window, QStringLiteral("collectionNameContinue")) || !appears(window, QStringLiteral("collectionNameError")))
        return fail("an empty name was not refused");
    if (!step(window, out, QStringLiteral("2-form-name-required")))
        return false;
    if (!setText(window, QStringLiteral("collectionNameInput"), QStringLiteral("Deliveries"))
        || !press(window, QStringLiteral("collectionNameContinue")) || !appears(window, QStringLiteral("buildManually")))
        return fail("the name did not lead to the build method");
    if (!lightAndDark(window, out, QStringLiteral("3-form-build-method")))
        return false;
    if (!press(window, QStringLiteral("buildManually")) || !appears(window, QStringLiteral("collectionDescriptionInput")))
        return fail("building by hand did not open the field step");
    if (!press(window, QStringLiteral("createCollectionButton")))
        return false;
    if (!step(window, out, QStringLiteral("4-form-fields-required")))
        return false;
    if (!setText(window, QStringLiteral("collectionDescriptionInput"), QStringLiteral("Parcels we send out and where they are")))
        return false;
    const auto addField = [&](const QString& kind, const QString& name, const QString& description, const QString& shotName) {
        if (!press(window, QStringLiteral("addFields")) || !appears(window, QStringLiteral("fieldKind_") + kind))
            return fail("the field-type picker did not open");
        if (!shotName.isEmpty() && !lightAndDark(window, out, shotName + QStringLiteral("-picker")))
            return false;
        if (!click(window, find(window, QStringLiteral("fieldKind_") + kind)) || !appears(window, QStringLiteral("fieldNameInput")))
            return fail("picking a kind did not open its configuration");
        if (!editText(window, QStringLiteral("fieldNameInput"), "edited", name)
            || !editText(window, QStringLiteral("fieldDescriptionInput"), "changed", description))
            return false;
        if (!shotName.isEmpty() && !lightAndDark(window, out, shotName + QStringLiteral("-config")))
            return false;
        return press(window, QStringLiteral("fieldAddButton")) && appears(window, QStringLiteral("createCollectionButton"));
    };
    if (!addField(QStringLiteral("Text"), QStringLiteral("Address"), QStringLiteral("Where the parcel goes"),
                  QStringLiteral("5-form")))
        return false;
    if (!addField(QStringLiteral("Number"), QStringLiteral("Weight"), QStringLiteral("In kilograms"), {}))
        return false;
    if (!lightAndDark(window, out, QStringLiteral("6-form-fields")))
        return false;
    window->resize(480, 800);
    if (!step(window, out, QStringLiteral("6-form-fields-480")))
        return false;
    window->resize(1280, 800);

    // The stand-in refuses the first create: the form stays and tells; the next press makes one.
    if (!refuseNext(base, QStringLiteral("/rest/v1/collections"), 503, 1))
        return fail("the stand-in took no fault");
    if (!press(window, QStringLiteral("createCollectionButton")) || !appears(window, QStringLiteral("createError")))
        return fail("a refused create showed no error");
    if (!step(window, out, QStringLiteral("7-form-create-failed")))
        return false;
    if (!press(window, QStringLiteral("createCollectionButton")))
        return false;
    if (!spin([&] {
            return program.router().location().startsWith(QStringLiteral("/home/collections/"))
                   && find(window, QStringLiteral("createCollectionButton")) == nullptr;
        }, 30000))
        return fail("the created collection was not opened");
    const QString uid = program.router().location().section(QLatin1Char('/'), 3, 3);
    std::printf("walkthrough: created %s\n", qPrintable(uid));
    if (!drawsNothingOnceStill(window, "a new collection"))
        return false;
    // The analytics service has the creation with its once-only person property as a map.
    const auto createdEvent = [&]() -> std::optional<analytics::AnalyticsProperties> {
        for (const analytics::AnalyticsProperties& sent :
             program.root().analytics().record().named(QStringLiteral("collection_created")))
            if (sent.value(QStringLiteral("collection_id")).text() == uid)
                return sent;
        return std::nullopt;
    };
    if (!spin([&] { return createdEvent().has_value(); }, 10000))
        return fail("the new collection was not reported");
    const analytics::AnalyticsValue onceValue = createdEvent()->value(QStringLiteral("$set_once"));
    const auto* once = std::get_if<analytics::AnalyticsProperties>(&onceValue.variant());
    if (!once || !once->contains(QStringLiteral("first_collection_created_at")))
        return fail("collection_created carries no once-only map of the first creation");
    std::printf("walkthrough: collection_created reached the analytics service with its $set_once map\n");

    // A client library written elsewhere reads the backend as the signed-in user does.
    if (!supabaseJsFinds(base, QStringLiteral("Deliveries"), {QStringLiteral("Address:text"), QStringLiteral("Weight:number")}))
        return fail("@supabase/supabase-js does not find one Deliveries with its two fields");
    auto& backend = programBackend();

    program.router().go(QStringLiteral("/home/collections"));
    const QString card = QStringLiteral("collectionCard_") + uid;
    if (!appears(window, card) || !appears(window, QStringLiteral("fillOfferBanner")))
        return fail("the new collection's card or the fill offer did not show");
    if (!spin([&] { return cardCount(QStringLiteral("0 records")); }))
        return fail("the new card does not say 0 records");
    if (!lightAndDark(window, out, QStringLiteral("8-list-with-offer")))
        return false;
    window->resize(480, 800);
    if (!step(window, out, QStringLiteral("8-list-with-offer-480")))
        return false;
    window->resize(1280, 800);
    if (!press(window, QStringLiteral("fillOfferReject"))
        || !spin([&] { QQuickItem* b = find(window, QStringLiteral("fillOfferBanner")); return !b || !b->isVisible(); }))
        return fail("rejecting did not hide the fill offer");
    if (!step(window, out, QStringLiteral("9-offer-rejected")))
        return false;

    // Deleting from the card: the confirmation, then gone here and on the backend.
    QQuickItem* cardItem = find(window, card);
    QMetaObject::invokeMethod(cardItem, "deleteAsked", Q_ARG(QString, uid));
    if (!appears(window, QStringLiteral("confirmButton")))
        return fail("the delete confirmation did not open");
    if (!lightAndDark(window, out, QStringLiteral("10-delete-confirm")))
        return false;
    if (!click(window, find(window, QStringLiteral("confirmButton"))))
        return false;
    if (!spin([&] { return find(window, card) == nullptr; }, 30000))
        return fail("the deleted collection's card stayed");
    auto after = backend.publicSchema().from("collections").select("*").execute();
    if (!spin([&] { return after.isReady(); }) || after.hasError())
        return fail("the backend's collections could not be read again");
    for (const auto& row : after.result())
        if (row.value("uid", std::string()) == uid.toStdString())
            return fail("the backend still holds the deleted collection");
    if (!step(window, out, QStringLiteral("11-deleted")))
        return false;

    // Building with the assistant: the form closes, the assistant's page opens and the
    // prompt arrives in its conversation as the user's message.
    if (!click(window, find(window, QStringLiteral("navNewCollection"))) || !appears(window, QStringLiteral("collectionNameInput")))
        return fail("the create form did not open again");
    if (!setText(window, QStringLiteral("collectionNameInput"), QStringLiteral("  Invoices to chase "))
        || !press(window, QStringLiteral("collectionNameContinue")) || !appears(window, QStringLiteral("buildWithAi")))
        return fail("the name did not lead to the build method");
    if (!press(window, QStringLiteral("buildWithAi")))
        return false;
    if (!spin([&] {
            return program.router().location() == QLatin1String("/home/ai")
                   && find(window, QStringLiteral("collectionNameInput")) == nullptr;
        }))
        return fail("the assistant choice did not close the form and open the assistant");
    if (spin([&] { QQuickItem* c = find(window, QStringLiteral("assistantConsent")); return c && c->isVisible(); }, 10000)) {
        if (!step(window, out, QStringLiteral("12-assistant-consent")) || !press(window, QStringLiteral("assistantConsentConfirm")))
            return false;
    }
    const std::string prompt = "Help me create a collection named \"Invoices to chase\"";
    const auto promptSent = [&] {
        const dorvik::varnel::VarnelController* assistant = program.root().ai().assistant().existing();
        if (!assistant || !assistant->conversation())
            return false;
        for (const dorvik::MessagePtr& message : assistant->conversation()->messages)
            if (message && message->role() == dorvik::DorvikLlmMessageRole::user
                && message->content().value_or(std::string()).find(prompt) != std::string::npos)
                return true;
        return false;
    };
    if (!spin(promptSent, 30000))
        return fail("the assistant's conversation did not get the prompt");
    std::printf("walkthrough: the assistant got the prompt of the new collection\n");
    return step(window, out, QStringLiteral("13-assistant-prompt"));
}

} // namespace

int main(int argc, char* argv[])
{
    // The chat and model stand-ins as well: the assistant the last step reaches starts over
    // the signed-in chat service.
    return chatWalkthroughMain(argc, argv, {{walk, 280000}});
}
