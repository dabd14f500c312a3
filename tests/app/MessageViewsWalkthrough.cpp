// The message views through the real program against the local stand-ins: a second
// account seeds a room with one message of every kind (rich HTML with lists, code, quotes,
// links, a phone number, an e-mail address and mentions; hostile links; a long body; emote,
// notice and a room notice; media made with ffmpeg; files, a contact card, a location, an
// undecryptable event, a link preview; replies to each kind, reactions and an edit); the
// room opens and the whole timeline is photographed page by page, light and dark, on a
// wide and a narrow window. A row swiped sideways becomes the composer's reply. The media
// bubbles are photographed while the media server holds its answers back and with one
// picture refused; the PDF is saved through the save dialog, the contact card shows its
// name and saves, a tap on the map reaches the browser, the voice note plays, and an image
// being sent carries the upload ring.
// Then the last message gets a reaction from the hover strip and one from the emoji picker
// after a search for "fire", each shown once the homeserver stand-in echoes it, and the
// user's own reaction is removed again from the chip's menu.
// Usage: message_views_walkthrough [out-dir]

#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "features/chat/composer/ComposerValues.h"
#include "features/chat/message_views/MessageMediaAccess.h"
#include "core/async/Async.h"
#include "core/themes/Theme.h"
#include "core/ui/MapLauncher.h"
#include "core/ui/QmlProgramObjects.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatReadResults.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatSender.h"
#include "services/chat/service/ChatService.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/models/AppFile.h"
#include "services/files/service/FileDialogs.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/core/ui/TileFixture.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include "tests/app/ProgramPlugins.h"

using namespace pellum;

namespace {

using namespace test::walkthrough;

//! Makes the fixture's media with ffmpeg in \a dir: name -> (file, MIME type).
std::map<QString, std::pair<QString, QString>> makeMedia(const QDir& dir)
{
    struct Job
    {
        const char* name;
        const char* file;
        const char* mime;
        QStringList args;
    };
    const std::vector<Job> jobs{
        {"image", "image.png", "image/png", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=1", "-frames:v", "1"}},
        {"video", "clip.mp4", "video/mp4",
         {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-t", "2", "-c:v", "mpeg4", "-pix_fmt", "yuv420p"}},
        {"audio", "tone.ogg", "audio/ogg", {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "libvorbis"}},
    };
    std::map<QString, std::pair<QString, QString>> made;
    for (const auto& job : jobs) {
        const QString out = dir.filePath(QString::fromLatin1(job.file));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error")}
                                                   + job.args + QStringList{out});
        if (ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0)
            made[QString::fromLatin1(job.name)] = {out, QString::fromLatin1(job.mime)};
        else
            std::fprintf(stderr, "walkthrough: ffmpeg could not make %s\n", job.file);
    }
    // A one-page PDF written by hand stands for every document.
    const QString pdf = dir.filePath(QStringLiteral("minutes.pdf"));
    QFile file(pdf);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("%PDF-1.1\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                   "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
        file.close();
        made[QStringLiteral("file")] = {pdf, QStringLiteral("application/pdf")};
    }
    const QString card = dir.filePath(QStringLiteral("Erin.vcf"));
    QFile vcard(card);
    if (vcard.open(QIODevice::WriteOnly)) {
        vcard.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Erin Example\r\nTEL:+1 555 0100\r\nEND:VCARD\r\n");
        vcard.close();
        made[QStringLiteral("vcard")] = {card, QStringLiteral("text/vcard")};
    }
    // The same picture under a second address, which the media server will refuse.
    if (made.count(QStringLiteral("image"))) {
        const QString copy = dir.filePath(QStringLiteral("refused.png"));
        QFile::copy(made[QStringLiteral("image")].first, copy);
        made[QStringLiteral("refused")] = {copy, QStringLiteral("image/png")};
    }
    return made;
}

//! Uploads \a path to the homeserver as the user of \a token; the content URI or empty.
QString upload(const QString& hs, const QString& token, const QString& path, const QString& mime)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(hs + QStringLiteral("/_matrix/media/v3/upload?filename=")
                                 + QString::fromUtf8(QUrl::toPercentEncoding(QFileInfo(path).fileName()))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, mime);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = network.post(request, file.readAll());
    spin([reply] { return reply->isFinished(); });
    const QString uri = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("content_uri")).toString();
    reply->deleteLater();
    return uri;
}

//! The fixture with the signed-in user's localpart for "@me" and uploaded media for
//! "$media:…".
QJsonObject fixture(const QString& me, const std::map<QString, QString>& media)
{
    QFile file(QStringLiteral(PELLUM_MESSAGE_KINDS_FIXTURE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    text.replace("\"@me\"", "\"" + me.toUtf8() + "\"");
    for (const auto& [name, uri] : media)
        text.replace("\"$media:" + name.toUtf8() + "\"", "\"" + uri.toUtf8() + "\"");
    QJsonObject room = QJsonDocument::fromJson(text).object();
    // Media that could not be made fall back to the stand-in's own small file.
    QJsonArray events = room.value(QStringLiteral("events")).toArray();
    for (auto entry : events) {
        QJsonObject e = entry.toObject();
        if (e.value(QStringLiteral("url")).toString().startsWith(u'$'))
            e.remove(QStringLiteral("url"));
        entry = e;
    }
    room[QStringLiteral("events")] = events;
    return room;
}

QQuickItem* messageList(QQuickWindow* window) { return find(window, QStringLiteral("chatMessageList")); }

//! Waits until the message list has laid out where it was moved and the timeline holds
//! the pages that position asks for, each drawn; false, and says so, when a page does not
//! come within 30 s.
//! The chat window state the message list of \a window shows.
QObject* listState(QQuickWindow* window)
{
    QQuickItem* list = messageList(window);
    return list && list->parentItem() ? list->parentItem()->property("state").value<QObject*>() : nullptr;
}

bool listSettled(QQuickWindow* window)
{
    QObject* state = listState(window);
    if (!state)
        return fail("the message list has no chat window state");
    // The list reports its new position after the change, and a page that came in makes it
    // measure again, which may ask for the next one.
    for (int pages = 0; pages < 50; ++pages) {
        if (!nextFrame(window))
            return false;
        if (!state->property("loadingPage").toBool())
            return true;
        if (!spin([&] { return !state->property("loadingPage").toBool(); }, 30000))
            return fail("a page of the timeline did not finish loading");
    }
    return fail("the timeline kept loading pages");
}

//! Scrolls the message list to where it rests at the bottom, the newest row above the composer.
void restAtBottom(QQuickWindow* window)
{
    QVariant rest;
    QMetaObject::invokeMethod(messageList(window), "restY", Q_RETURN_ARG(QVariant, rest));
    messageList(window)->setProperty("contentY", rest.toDouble());
}

//! Every visible item under \a root named \a name.
void visibleNamed(QQuickItem* root, const QString& name, QList<QQuickItem*>& found)
{
    if (!root->isVisible())
        return;
    if (root->objectName() == name)
        found << root;
    for (QQuickItem* child : root->childItems())
        visibleNamed(child, name, found);
}

QList<QQuickItem*> visibleNamed(QQuickWindow* window, const QString& name)
{
    QList<QQuickItem*> found;
    visibleNamed(window->contentItem(), name, found);
    return found;
}

//! No picture on screen is still being fetched.
bool mediaSettled(QQuickWindow* window)
{
    for (QQuickItem* image : visibleNamed(window, QStringLiteral("matrixImage")))
        if (image->property("mode").toString() == QLatin1String("loading"))
            return false;
    return visibleNamed(window, QStringLiteral("audioSlot_loading")).isEmpty()
           && visibleNamed(window, QStringLiteral("contactStatus_loading")).isEmpty();
}

//! Scrolls the list up from where it is, page by page, until \a pick finds an item that
//! lies inside the list's view; that item, or none at the oldest row.
QQuickItem* pageUpTo(QQuickWindow* window, const std::function<QQuickItem*()>& pick)
{
    QQuickItem* list = messageList(window);
    if (!list)
        return nullptr;
    // The list runs under the translucent app bar: an item must be clear of it.
    const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height())).adjusted(0, 70, 0, -20);
    const auto topOf = [list] { return list->property("originY").toDouble() - list->property("topMargin").toDouble(); };
    for (int page = 0; page < 80; ++page) {
        if (QQuickItem* item = pick()) {
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            if (view.contains(box.center()) && box.top() >= view.top() && box.bottom() <= view.bottom())
                return item;
        }
        const double top = topOf();
        const double y = list->property("contentY").toDouble();
        if (y <= top + 1) {
            // At the top of what is loaded, an older page is asked for once the list has
            // reported where it rests.
            QObject* state = listState(window);
            if (!state || !state->property("hasOlder").toBool())
                break;
            if (!spin([&] { return state->property("loadingPage").toBool() || !state->property("hasOlder").toBool()
                                   || topOf() != top; }, 20000))
                return fail("the list rests at the top of what is loaded and asks for no older page"), nullptr;
            if (!listSettled(window))
                return nullptr;
            continue;
        }
        list->setProperty("contentY", std::max(top, y - list->height() * 0.3));
        if (!listSettled(window))
            return nullptr;
    }
    return nullptr;
}

//! Scrolls the list up from its newest row until \a pick finds an item inside its view.
QQuickItem* scrollTo(QQuickWindow* window, const std::function<QQuickItem*()>& pick)
{
    if (!messageList(window))
        return nullptr;
    // The list places rows it has not measured yet by an estimate, and may meet its top
    // sooner than the estimate said, past rows never drawn: it is paged again from the end.
    for (int pass = 0; pass < 3; ++pass) {
        restAtBottom(window);
        if (!listSettled(window))
            return nullptr;
        if (QQuickItem* item = pageUpTo(window, pick))
            return item;
    }
    return nullptr;
}

QQuickItem* firstVisible(QQuickWindow* window, const QString& name)
{
    const auto all = visibleNamed(window, name);
    return all.isEmpty() ? nullptr : all.front();
}

void click(QQuickWindow* window, QQuickItem* item)
{
    QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    idle(window);
}

//! The save dialog of the walkthrough: every name it is asked for, answered with a path
//! in its folder.
class WalkthroughSaveDialogs : public files::FileDialogs
{
public:
    explicit WalkthroughSaveDialogs(QString folder) : m_folder(std::move(folder)) {}
    Future<QStringList> openFiles(QStringList) override { return Future<QStringList>::ready({}); }
    Future<std::optional<QString>> saveFile(QString suggestedName) override
    {
        asked << suggestedName;
        return Future<std::optional<QString>>::ready(QDir(m_folder).filePath(suggestedName));
    }
    QStringList asked;

private:
    QString m_folder;
};

//! Has the message views that \a window's engine makes from now on save through \a dialogs;
//! the dialogs they saved through before.
files::FileDialogs* saveThrough(QQuickWindow* window, files::FileDialogs* dialogs)
{
    QJSEngine& engine = *qmlEngine(window);
    const chatui::MessageMediaAccess* given = chatui::providedMessageMediaAccess(&engine);
    chatui::MessageMediaAccess access = given ? *given : chatui::MessageMediaAccess::withoutStore();
    files::FileDialogs* before = access.dialogs;
    access.dialogs = dialogs;
    chatui::provideMessageMediaAccess(engine, std::move(access));
    return before;
}

//! The browser of the walkthrough: records what it is asked to open.
class WalkthroughBrowser : public ui::UrlOpener
{
public:
    bool canOpen(const QUrl&) const override { return true; }
    bool open(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

//! Photographs the whole loaded timeline, newest page first, as name-1, name-2, …
bool shootTimeline(QQuickWindow* window, const QDir& out, const QString& name)
{
    QQuickItem* list = messageList(window);
    if (!list)
        return fail("no message list");
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    if (!listSettled(window))
        return false;
    for (int page = 1; page <= 12; ++page) {
        spin([window] { return mediaSettled(window); }, 20000);
        shot(window, out, name + QStringLiteral("-%1").arg(page));
        const double top = list->property("originY").toDouble() - list->property("topMargin").toDouble();
        const double y = list->property("contentY").toDouble();
        if (y <= top + 1)
            break;
        list->setProperty("contentY", std::max(top, y - list->height() * 0.85));
        if (!listSettled(window))
            return false;
    }
    return true;
}

//! Drags the row of the message reading \a text sideways, as a pointer would.
//! The shown message body that reads \a text.
QQuickItem* bodyReading(QQuickWindow* window, const QString& text)
{
    QQuickItem* body = nullptr;
    std::function<void(QQuickItem*)> search = [&](QQuickItem* item) {
        if (body)
            return;
        if (item->objectName() == QLatin1String("messageBodyText") && item->isVisible()
            && item->property("text").toString().contains(text))
            body = item;
        for (QQuickItem* child : item->childItems())
            search(child);
    };
    search(window->contentItem());
    return body;
}

bool swipe(QQuickWindow* window, const QString& text)
{
    QQuickItem* body = bodyReading(window, text);
    if (!body)
        return fail("no row reads the swiped text");
    const QPoint start = body->mapToScene(QPointF(body->width() / 2, body->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int dx = 4; dx <= 120; dx += 4)
        QTest::mouseMove(window, start + QPoint(dx, 0), 8);
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(120, 0));
    idle(window);
    return true;
}

//! Saves the PDF and the contact card, taps the map, plays the voice note and sends an
//! image whose upload the media server holds back.
bool mediaActions(QQuickWindow* window, const QString& hs, const QString& roomId, const QDir& out)
{
    QTemporaryDir saves;
    WalkthroughSaveDialogs dialogs(saves.path());
    files::FileDialogs* programDialogs = saveThrough(window, &dialogs);
    // The window's views open addresses through the opener of their engine: the browser
    // stands in for the program's while these steps run.
    QJSEngine& engine = *qmlEngine(window);
    ui::UrlOpener* programOpener = ui::QmlProgramObjects::provided<ui::UrlOpener>(&engine);
    WalkthroughBrowser browser;
    ui::QmlProgramObjects::provide<ui::UrlOpener>(engine, &browser);
    const auto restore = qScopeGuard([window, programDialogs, &engine, programOpener] {
        saveThrough(window, programDialogs);
        ui::QmlProgramObjects::provide<ui::UrlOpener>(engine, programOpener);
    });

    QQuickItem* pdf = scrollTo(window, [&]() -> QQuickItem* {
        for (QQuickItem* tile : visibleNamed(window, QStringLiteral("fileTile"))) {
            QList<QQuickItem*> names;
            visibleNamed(tile, QStringLiteral("fileName"), names);
            if (!names.isEmpty() && names.front()->property("text").toString() == QLatin1String("minutes.pdf"))
                return tile;
        }
        return nullptr;
    });
    if (!pdf)
        return fail("the PDF's tile did not come into view");
    click(window, pdf);
    const QString savedPdf = QDir(saves.path()).filePath(QStringLiteral("minutes.pdf"));
    if (!spin([&] { return QFileInfo(savedPdf).size() > 0; }, 30000))
        return fail("tapping the PDF did not save it through the dialog");
    QFile pdfFile(savedPdf);
    if (!pdfFile.open(QIODevice::ReadOnly) || !pdfFile.readAll().startsWith("%PDF"))
        return fail("the saved PDF does not hold the PDF");
    std::printf("walkthrough: the PDF was saved through the dialog as %s\n", qPrintable(dialogs.asked.join(u',')));
    shot(window, out, QStringLiteral("file-saved"));

    QQuickItem* name = scrollTo(window, [&] { return firstVisible(window, QStringLiteral("contactName")); });
    if (!name || name->property("text").toString() != QLatin1String("Erin Example"))
        return fail("the contact card does not show its name");
    QQuickItem* save = firstVisible(window, QStringLiteral("contactSave"));
    if (!save)
        return fail("the contact card has no save button");
    click(window, save);
    const QString savedCard = QDir(saves.path()).filePath(QStringLiteral("Erin Example.vcf"));
    if (!spin([&] { return QFileInfo(savedCard).size() > 0; }, 30000))
        return fail("the contact card was not saved as Erin Example.vcf");
    shot(window, out, QStringLiteral("contact-card-saved"));

    QQuickItem* map = scrollTo(window, [&] { return firstVisible(window, QStringLiteral("locationMapTap")); });
    if (!map)
        return fail("the map did not come into view");
    // The tiles of the loopback fixture are read, then fade in.
    QQuickItem* tiles = nullptr;
    if (!spin([&] { return (tiles = firstVisible(window, QStringLiteral("mapTiles"))) && tiles->property("ready").toBool(); }, 20000))
        return fail("the map's tiles were not read");
    idle(window, 3000);
    shot(window, out, QStringLiteral("location-map"));
    click(window, map);
    if (!spin([&] { return !browser.opened.isEmpty(); }, 10000))
        return fail("a tap on the map did not reach the map launcher");
    std::printf("walkthrough: the map opened %s\n", qPrintable(browser.opened.front().toString()));

    QQuickItem* voice = scrollTo(window, [&]() -> QQuickItem* {
        for (QQuickItem* player : visibleNamed(window, QStringLiteral("audioPlayer")))
            if (player->property("waveform").toList().size() == 5)
                return player;
        return nullptr;
    });
    if (!voice)
        return fail("the voice note's player did not come into view");
    QObject* state = voice->property("player").value<QObject*>();
    QMetaObject::invokeMethod(state, "handlePlayPause");
    if (!spin([&] { return state->property("playing").toBool(); }, 20000) || state->property("unavailable").toBool())
        return fail("the voice note did not play");
    shot(window, out, QStringLiteral("voice-note-playing"));
    QMetaObject::invokeMethod(state, "handlePlayPause");
    idle(window);

    // An image sent while the media server holds the upload back is pending with its ring.
    homeserver(hs, "POST", QStringLiteral("/_test/script"),
               {{QStringLiteral("method"), QStringLiteral("POST")}, {QStringLiteral("path"), QStringLiteral("/_matrix/media/v3/upload")},
                {QStringLiteral("prefix"), true}, {QStringLiteral("delay_ms"), 20000}, {QStringLiteral("count"), 1}});
    const QString picture = QDir(saves.path()).filePath(QStringLiteral("sent.png"));
    {
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(QColor(0x3d, 0x7a, 0xb8));
        image.save(picture);
    }
    auto fetched = programChat().queries().fetchRoom(roomId);
    spin([&] { return fetched.isReady(); });
    auto file = files::AppFile::fromFile(programMediaLibrary(), picture);
    spin([&] { return file.isReady(); });
    if (fetched.hasError() || !fetched.result() || file.hasError())
        return fail("the image to send could not be prepared");
    async::detach(programChat().sender().sendAttachment(*fetched.result(), QString(), file.result()), "walkthrough send");
    if (!spin([&] {
            restAtBottom(window);
            return !visibleNamed(window, QStringLiteral("uploadSpinner")).isEmpty()
                   || !visibleNamed(window, QStringLiteral("uploadRing")).isEmpty();
        }, 20000))
        return fail("the image being sent shows no upload ring");
    idle(window);
    shot(window, out, QStringLiteral("media-pending"));
    homeserver(hs, "DELETE", QStringLiteral("/_test/script"), {});
    return true;
}

//! The first item named \a name under \a root in the visual tree.
QQuickItem* findUnder(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findUnder(child, name))
            return found;
    return nullptr;
}

//! The message builder of the row whose body reads \a text.
QQuickItem* rowReading(QQuickWindow* window, const QString& text)
{
    for (QQuickItem* up = bodyReading(window, text); up; up = up->parentItem())
        if (up->objectName() == QLatin1String("messageBuilder"))
            return up;
    return nullptr;
}

QString chipText(QQuickWindow* window, const QString& text)
{
    QQuickItem* chip = findUnder(rowReading(window, text), QStringLiteral("reactionChipText"));
    return chip && chip->isVisible() ? chip->property("text").toString() : QString();
}

bool clickItem(QQuickWindow* window, QQuickItem* item)
{
    if (!item)
        return false;
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(window, at);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    idle(window);
    return true;
}

//! Rests the pointer on the row reading \a text until its hover strip shows, then taps react.
bool openReactionBar(QQuickWindow* window, const QString& text)
{
    QQuickItem* row = rowReading(window, text);
    QQuickItem* body = findUnder(row, QStringLiteral("messageBodyText"));
    if (!body)
        return fail("no row to react to");
    const QPoint over = body->mapToScene(QPointF(body->width() / 2, body->height() / 2)).toPoint();
    QTest::mouseMove(window, over);
    QTest::mouseMove(window, over + QPoint(1, 0), 20);
    if (!spin([&] {
            QQuickItem* strip = findUnder(rowReading(window, text), QStringLiteral("hoverStrip"));
            return strip && strip->isVisible();
        }))
        return fail("the hover strip did not show on the rested row");
    if (!clickItem(window, findUnder(rowReading(window, text), QStringLiteral("hoverButton_react"))))
        return fail("the hover strip has no react button");
    if (!spin([&] { return find(window, QStringLiteral("messageReactionBar")) != nullptr; }))
        return fail("the quick reaction bar did not open");
    return true;
}

//! Reacts from the hover strip and from the picker after a search, then removes the user's
//! own reaction from the chip's menu; each step waits for the homeserver's echo.
bool react(QQuickWindow* window, const QDir& out)
{
    const QString text = QStringLiteral("That is every kind.");
    if (!openReactionBar(window, text))
        return false;
    shot(window, out, QStringLiteral("react-quick-bar"));
    if (!clickItem(window, find(window, QStringLiteral("quickReaction_👍"))))
        return fail("the quick bar has no thumbs up");
    if (!spin([&] { return chipText(window, text).contains(QStringLiteral("👍")); }, 30000))
        return fail("the thumbs-up reaction did not come back from the homeserver");
    idle(window);
    shot(window, out, QStringLiteral("react-chip"));

    if (!openReactionBar(window, text))
        return false;
    if (!clickItem(window, find(window, QStringLiteral("openEmojiPicker"))))
        return fail("the quick bar has no picker button");
    if (!spin([&] { return find(window, QStringLiteral("emojiPicker")) != nullptr; }))
        return fail("the emoji picker did not open");
    idle(window);
    shot(window, out, QStringLiteral("react-picker"));
    clickItem(window, find(window, QStringLiteral("emojiSearchButton")));
    typeText(window, QStringLiteral("fire"));
    if (!spin([&] { return find(window, QStringLiteral("emoji_🔥")) != nullptr; }))
        return fail("searching the picker for fire found no fire");
    idle(window);
    shot(window, out, QStringLiteral("react-picker-fire"));
    clickItem(window, find(window, QStringLiteral("emoji_🔥")));
    if (!spin([&] { return chipText(window, text).contains(QStringLiteral("🔥")); }, 30000))
        return fail("the fire reaction did not come back from the homeserver");
    idle(window);
    shot(window, out, QStringLiteral("react-picker-chip"));

    if (!clickItem(window, findUnder(rowReading(window, text), QStringLiteral("messageReactionChip"))))
        return fail("no reaction chip to open");
    if (!spin([&] { return find(window, QStringLiteral("reactionEntry_0")) != nullptr; }))
        return fail("the chip's menu did not open");
    shot(window, out, QStringLiteral("reaction-menu"));
    QQuickItem* own = nullptr;
    for (int i = 0; i < 10 && !own; ++i) {
        QQuickItem* entry = find(window, QStringLiteral("reactionEntry_%1").arg(i));
        QQuickItem* detail = findUnder(entry, QStringLiteral("reactionDetail"));
        if (detail && detail->property("text").toString() == QLatin1String("Tap to remove"))
            own = entry;
    }
    if (!clickItem(window, own))
        return fail("the chip's menu offers none of the user's own reactions to remove");
    if (!spin([&] { return !chipText(window, text).contains(QStringLiteral("👍")); }, 30000))
        return fail("the removed reaction stayed on the chip");
    idle(window);
    shot(window, out, QStringLiteral("reaction-removed"));
    return true;
}

//! A tap on a picture opens the media viewer over the window; its close button closes it.
bool viewMedia(QQuickWindow* window, const QDir& out)
{
    // A picture that shows (the fixture also holds one that the media server refuses).
    QQuickItem* picture = scrollTo(window, [&]() -> QQuickItem* {
        for (QQuickItem* slot : visibleNamed(window, QStringLiteral("imageSlot"))) {
            QList<QQuickItem*> images;
            visibleNamed(slot, QStringLiteral("matrixImage"), images);
            if (!images.isEmpty() && images.front()->property("mode").toString() == QLatin1String("picture"))
                return slot;
        }
        return nullptr;
    });
    if (!picture)
        picture = scrollTo(window, [&] { return firstVisible(window, QStringLiteral("imageSlot")); });
    if (!picture)
        return fail("no picture came into view");
    click(window, picture);
    QQuickItem* pages = nullptr;
    if (!spin([&] { return (pages = firstVisible(window, QStringLiteral("mediaViewerPages"))) != nullptr; }, 20000))
        return fail("a tap on the picture did not open the media viewer");
    spin([&] { return mediaSettled(window); }, 20000); // the picture is read
    shot(window, out, QStringLiteral("media-viewer")); // which lets the viewer's fade end
    QQuickItem* close = firstVisible(window, QStringLiteral("mediaViewerClose"));
    if (!close)
        return fail("the media viewer has no close button");
    click(window, close);
    if (!spin([&] { return firstVisible(window, QStringLiteral("mediaViewerPages")) == nullptr; }))
        return fail("the media viewer did not close");
    return true;
}

//! The item under \a root that is a visible, laid-out item named \a name.
QQuickItem* shownUnder(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> found;
    if (root)
        visibleNamed(root, name, found);
    for (QQuickItem* item : found)
        if (item->width() > 0 && item->height() > 0)
            return item;
    return nullptr;
}

//! The item \a pick finds paging up from where the list is, else from its newest row.
QQuickItem* inView(QQuickWindow* window, const std::function<QQuickItem*()>& pick)
{
    QQuickItem* item = pageUpTo(window, pick);
    return item ? item : scrollTo(window, pick);
}

//! Prints where the message list stands and the texts of the rows it shows, for a failure
//! to find a message.
void describeList(QQuickWindow* window)
{
    QQuickItem* list = messageList(window);
    if (!list) {
        std::printf("walkthrough: no message list shows\n");
        return;
    }
    QObject* state = listState(window);
    std::printf("walkthrough: the list at contentY %.0f (origin %.0f, top margin %.0f) of %.0f, %.0f high, %d rows;"
                " older pages %s, loading %s\n",
                list->property("contentY").toDouble(), list->property("originY").toDouble(),
                list->property("topMargin").toDouble(), list->property("contentHeight").toDouble(), list->height(),
                list->property("count").toInt(), state && state->property("hasOlder").toBool() ? "yes" : "no",
                state && state->property("loadingPage").toBool() ? "yes" : "no");
    for (QQuickItem* body : visibleNamed(window, QStringLiteral("messageBodyText")))
        std::printf("walkthrough:   at %.0f: %s\n", body->mapToScene(QPointF(0, 0)).y(),
                    qPrintable(body->property("text").toString().left(40).replace(u'\n', u' ')));
}

void dismissMenu(QQuickWindow* window);

//! Right-clicks the message \a locate finds and waits for the message menu's row \a row to show.
bool openMenuOn(QQuickWindow* window, const std::function<QQuickItem*()>& locate, const QString& row)
{
    // Rows above it may still be laid out (a picture read, an estimate replaced by the
    // measured height), moving it: it is clicked once it stands still for two frames. The
    // list may also recycle its row meanwhile (a theme change redraws the delegates); the
    // message is then looked for again, a few times at most.
    QPointer<QQuickItem> target;
    const auto centre = [&] { return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)); };
    // A click that lands while a row settles opens a neighbour's menu: that menu is closed and
    // the message looked for again, twice at most.
    for (int attempt = 0;; ++attempt) {
        QPointF last;
        for (int still = 0, frames = 0, found = 0; still < 2; ++frames) {
            if (frames > 300)
                return fail("the message to open the menu on kept moving");
            if (!target) {
                if (found++ == 5)
                    return fail("the message to open the menu on went away");
                target = locate();
                if (!target) {
                    describeList(window);
                    return fail("no message to open the menu on");
                }
                last = centre();
                still = 0;
            }
            if (!nextFrame(window))
                return false;
            if (!target)
                continue;
            still = centre() == last ? still + 1 : 0;
            last = centre();
        }
        const QPoint at = last.toPoint();
        QTest::mouseMove(window, at);
        QTest::mouseClick(window, Qt::RightButton, {}, at);
        if (spin([&] {
                QQuickItem* entry = find(window, QStringLiteral("messageMenu_") + row);
                return entry && entry->isVisible();
            }, 10000))
            break;
        std::fprintf(stderr, "walkthrough: no menu row %s after a right click at %d,%d\n", qPrintable(row), at.x(), at.y());
        if (attempt == 2)
            return fail("the message's menu did not open with the expected row");
        dismissMenu(window);
        target = nullptr;
    }
    // The popover's opening motion.
    if (!spin([&] {
            QQuickItem* menu = find(window, QStringLiteral("messageActionsMenu"));
            QObject* popover = menu ? menu->findChild<QObject*>(QStringLiteral("messageMenuPopover")) : nullptr;
            if (!popover)
                return false;
            for (QObject* motion : popover->findChildren<QObject*>())
                if (QByteArray(motion->metaObject()->className()).endsWith("PopoverController"))
                    return motion->property("progress").toDouble() >= 1;
            return false;
        }, 10000))
        return fail("the message's menu did not finish opening");
    return true;
}

//! Closes whichever message menu is open.
void dismissMenu(QQuickWindow* window)
{
    if (QQuickItem* menu = find(window, QStringLiteral("messageActionsMenu")))
        if (QObject* popover = menu->findChild<QObject*>(QStringLiteral("messageMenuPopover")))
            QMetaObject::invokeMethod(popover, "dismiss");
    spin([&] { return find(window, QStringLiteral("messageMenu_select")) == nullptr; }, 5000);
    idle(window);
}

//! The row of the single picture that shows.
QQuickItem* shownPicture(QQuickWindow* window)
{
    for (QQuickItem* slot : visibleNamed(window, QStringLiteral("imageSlot"))) {
        QList<QQuickItem*> images;
        visibleNamed(slot, QStringLiteral("matrixImage"), images);
        if (!images.isEmpty() && images.front()->property("mode").toString() == QLatin1String("picture"))
            return slot;
    }
    return nullptr;
}

//! The message menus of an own text, another user's picture and an undecryptable message,
//! light and dark; the picture saved from its menu; three messages selected and forwarded
//! into a second room, where they arrive; an own message deleted, gone once the homeserver
//! echoes the redaction.
bool messageActionsMenus(QQuickWindow* window, const QString& hs, const QString& roomId, const QString& localpart,
                         const QDir& out)
{
    QElapsedTimer took;
    took.start();
    const auto done = qScopeGuard([&] { std::printf("walkthrough: the message menus took %lld ms\n", took.elapsed()); });
    themes::Theme* theme = windowTheme(window);
    const QString ownText = QStringLiteral("Thanks, looks good.");
    struct Menu
    {
        QString name;
        std::function<QQuickItem*()> pick;
        QString row; //!< a row the menu of that message must have
    };
    // Newest first, so that each is reached scrolling further up.
    const std::vector<Menu> menus{
        {QStringLiteral("encrypted"), [&] { return firstVisible(window, QStringLiteral("encryptedBubble")); },
         QStringLiteral("select")},
        {QStringLiteral("image"), [&] { return shownPicture(window); }, QStringLiteral("save")},
        {QStringLiteral("own-text"), [&] { return bodyReading(window, ownText); }, QStringLiteral("edit")},
    };
    for (const bool dark : {false, true}) {
        theme->setDark(dark);
        idle(window);
        for (const auto& [name, pick, row] : menus) {
            if (!openMenuOn(window, [&] { return inView(window, pick); }, row))
                return false;
            shot(window, out, QStringLiteral("actions-menu-%1-%2").arg(name, dark ? "dark" : "light"));
            dismissMenu(window);
        }
    }
    theme->setDark(false);
    idle(window);

    // Saving the picture writes it where the save dialog says.
    QTemporaryDir saves;
    WalkthroughSaveDialogs dialogs(saves.path());
    files::FileDialogs* programDialogs = saveThrough(window, &dialogs);
    const auto restore = qScopeGuard([window, programDialogs] { saveThrough(window, programDialogs); });
    // A choice whose row was made anew while its menu was open is dropped (the row that opened
    // the menu is gone), and the save dialog is never asked: the menu is opened again, twice at most.
    bool asked = false;
    for (int attempt = 1; attempt <= 3 && !asked; ++attempt) {
        if (!openMenuOn(window, [&] { return inView(window, [&] { return shownPicture(window); }); },
                        QStringLiteral("save")))
            return false;
        clickItem(window, find(window, QStringLiteral("messageMenu_save")));
        asked = spin([&] { return !dialogs.asked.isEmpty(); }, 10000);
        if (!asked) {
            std::printf("walkthrough: the save dialog was not asked after save (try %d)\n", attempt);
            dismissMenu(window);
        }
    }
    if (!asked)
        return fail("saving the picture from its menu never asked where to save it");
    const auto saved = [&] { return QDir(saves.path()).filePath(dialogs.asked.front()); };
    if (!spin([&] { return QFileInfo(saved()).size() > 0; }, 30000))
        return fail("saving the picture from its menu wrote no file");
    if (QImage(saved()).isNull())
        return fail("the saved picture is not an image");
    std::printf("walkthrough: the picture was saved from its menu as %s\n", qPrintable(dialogs.asked.join(u',')));

    // Three messages selected and forwarded into a second room arrive there.
    const QJsonObject target = homeserver(
        hs, "POST", QStringLiteral("/_test/rooms"),
        {{QStringLiteral("creator"), QStringLiteral("carol")}, {QStringLiteral("name"), QStringLiteral("Forward target")},
         {QStringLiteral("members"), QJsonArray{localpart}},
         {QStringLiteral("events"), QJsonArray{QJsonObject{{QStringLiteral("kind"), QStringLiteral("text")},
                                                           {QStringLiteral("sender"), QStringLiteral("carol")},
                                                           {QStringLiteral("body"), QStringLiteral("Forward here, please.")}}}}});
    const QString targetId = target.value(QStringLiteral("room_id")).toString();
    if (targetId.isEmpty())
        return fail("the second room could not be seeded");
    auto& service = programChat();
    const auto arrivedTexts = [&] {
        QStringList texts;
        auto page = service.queries().fetchTimeline(targetId, 50, chat::TimelineOptions{});
        spin([&] { return page.isReady(); });
        if (page.isReady() && !page.hasError())
            for (const auto& e : page.result().events)
                if (e.id().startsWith(u'$'))
                    texts << e.content();
        return texts;
    };
    if (!spin([&] { return arrivedTexts().contains(QStringLiteral("Forward here, please.")); }, 60000))
        return fail("the second room did not arrive");
    const QStringList forwarded{QStringLiteral("Replying to the encrypted message"), QStringLiteral("Replying to the link"),
                                QStringLiteral("That is every kind.")};
    restAtBottom(window);
    if (!listSettled(window))
        return false;
    // On a loaded machine the list may take a while to lay the newest rows out again.
    QQuickItem* newest = nullptr;
    const bool laidOut = spin([&] { return (newest = bodyReading(window, forwarded.back())) != nullptr; }, 10000);
    const auto locateNewest = [&, laidOut, first = true]() mutable -> QQuickItem* {
        if (std::exchange(first, false) && laidOut && newest)
            return newest;
        return inView(window, [&] { return bodyReading(window, forwarded.back()); });
    };
    if (!openMenuOn(window, locateNewest, QStringLiteral("select")))
        return false;
    clickItem(window, find(window, QStringLiteral("messageMenu_select")));
    for (const QString& text : forwarded.mid(0, 2)) {
        QQuickItem* row = scrollTo(window, [&] { return bodyReading(window, text); });
        if (!row)
            return fail("a message to forward did not come into view");
        clickItem(window, row);
    }
    QQuickItem* forward = nullptr;
    if (!spin([&] {
            forward = shownUnder(find(window, QStringLiteral("chatSelectionBar")), QStringLiteral("selectionForward"));
            QQuickItem* bar = find(window, QStringLiteral("chatSelectionBar"));
            return forward && bar && bar->property("state").value<QObject*>()
                   && bar->property("state").value<QObject*>()->property("selectedCount").toInt() == 3;
        }, 10000))
        return fail("three messages were not selected");
    shot(window, out, QStringLiteral("actions-three-selected"));
    clickItem(window, forward);
    QQuickItem* room = nullptr;
    if (!spin([&] {
            for (QQuickItem* r : visibleNamed(window, QStringLiteral("forwardRoom")))
                if (r->property("name").toString() == QLatin1String("Forward target"))
                    room = r;
            return room != nullptr;
        }, 20000))
        return fail("the forward menu does not offer the second room");
    clickItem(window, room);
    QQuickItem* send = nullptr;
    if (!spin([&] { return (send = firstVisible(window, QStringLiteral("forwardSend"))) != nullptr; }, 5000))
        return fail("choosing the room offered no send button");
    shot(window, out, QStringLiteral("actions-forward-menu")); // which lets the popover open
    clickItem(window, send);
    if (!spin([&] {
            const QStringList texts = arrivedTexts();
            for (const QString& text : forwarded)
                if (!texts.contains(text))
                    return false;
            return true;
        }, 60000))
        return fail("the forwarded messages did not arrive in the second room");
    std::printf("walkthrough: three messages forwarded into the second room arrived there\n");

    // Deleting an own message removes it once the homeserver echoes the redaction.
    if (!openMenuOn(window, [&] { return inView(window, [&] { return bodyReading(window, ownText); }); },
                    QStringLiteral("delete")))
        return false;
    clickItem(window, find(window, QStringLiteral("messageMenu_delete")));
    QQuickItem* confirm = nullptr;
    if (!spin([&] { return (confirm = firstVisible(window, QStringLiteral("confirmButton"))) != nullptr; }, 10000))
        return fail("deleting asked for no confirmation");
    shot(window, out, QStringLiteral("actions-delete-confirmation"));
    clickItem(window, confirm);
    const auto stored = [&] {
        auto page = service.queries().fetchTimeline(roomId, 100, chat::TimelineOptions{});
        spin([&] { return page.isReady(); });
        if (!page.isReady() || page.hasError())
            return true;
        for (const auto& e : page.result().events)
            if (e.content() == ownText)
                return true;
        return false;
    };
    if (!spin([&] { return !stored() && bodyReading(window, ownText) == nullptr; }, 60000))
        return fail("the deleted message stayed in the timeline");
    idle(window);
    shot(window, out, QStringLiteral("actions-deleted"));
    return true;
}

bool viewerWalk(QQuickWindow* window, const QString& hs, const QString& token, const QString& roomId, const QDir& out);

bool walk(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    // Machines without a sound card play the voice note into ALSA's null device.
    QTemporaryDir sound;
    if (qEnvironmentVariableIsEmpty("ALSA_CONFIG_PATH") && QFileInfo::exists(QStringLiteral("/usr/share/alsa/alsa.conf"))) {
        QFile config(sound.filePath(QStringLiteral("asound.conf")));
        if (config.open(QIODevice::WriteOnly)) {
            config.write("</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n");
            config.close();
            qputenv("ALSA_CONFIG_PATH", config.fileName().toLocal8Bit());
        }
    }
    // Maps draw the loopback fixture's tiles, never a public tile server.
    test::TileFixture tiles;
    QSettings settings;
    settings.setValue(QStringLiteral("map/standardTiles"), tiles.urlTemplate(test::TileFixture::Source::Standard));
    settings.setValue(QStringLiteral("map/terrainTiles"), tiles.urlTemplate(test::TileFixture::Source::Terrain));
    if (!newUserToChatHome(window, program, base, QStringLiteral("erin.views@example.com"), QStringLiteral("erin views"),
                           QStringLiteral("erin_views")))
        return false;
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    const QString me = programChat().userId().value_or(QString());
    const QString localpart = me.mid(1).section(QLatin1Char(':'), 0, 0);

    for (const auto* name : {"carol", "dave"})
        homeserver(hs, "POST", QStringLiteral("/_test/users"),
                   {{QStringLiteral("username"), QString::fromLatin1(name)},
                    {QStringLiteral("password"), QString::fromLatin1(name) + QStringLiteral("-pw")},
                    {QStringLiteral("displayname"), QString::fromLatin1(name).replace(0, 1, QChar::fromLatin1(name[0]).toUpper())}});
    const QJsonObject login = homeserver(
        hs, "POST", QStringLiteral("/_matrix/client/v3/login"),
        {{QStringLiteral("type"), QStringLiteral("m.login.password")},
         {QStringLiteral("identifier"), QJsonObject{{QStringLiteral("type"), QStringLiteral("m.id.user")},
                                                    {QStringLiteral("user"), QStringLiteral("carol")}}},
         {QStringLiteral("password"), QStringLiteral("carol-pw")}});
    const QString token = login.value(QStringLiteral("access_token")).toString();
    if (token.isEmpty())
        return fail("Carol could not sign in to the homeserver");
    QTemporaryDir scratch;
    std::map<QString, QString> media;
    for (const auto& [name, made] : makeMedia(QDir(scratch.path())))
        if (const QString uri = upload(hs, token, made.first, made.second); !uri.isEmpty())
            media[name] = uri;
    std::printf("walkthrough: %zu media files made with ffmpeg and uploaded\n", media.size());

    // The media server holds the pictures back until they are shown loading, and refuses
    // one picture for good: from before the room exists, so that nothing fetched them yet.
    const QString downloads = QStringLiteral("/_matrix/client/v1/media/download/");
    const QString refused = downloads + media[QStringLiteral("refused")].mid(6);
    const auto refuse = [&] {
        homeserver(hs, "POST", QStringLiteral("/_test/script"),
                   {{QStringLiteral("method"), QStringLiteral("GET")}, {QStringLiteral("path"), refused},
                    {QStringLiteral("status"), 404}, {QStringLiteral("count"), -1},
                    {QStringLiteral("body"), QJsonObject{{QStringLiteral("errcode"), QStringLiteral("M_NOT_FOUND")}}}});
    };
    refuse();
    // Only the pictures' one file is held: a held request keeps one of the program's few
    // connections to the homeserver, and the timeline's own requests need the others.
    homeserver(hs, "POST", QStringLiteral("/_test/script"),
               {{QStringLiteral("method"), QStringLiteral("GET")}, {QStringLiteral("path"), downloads + media[QStringLiteral("image")].mid(6)},
                {QStringLiteral("hold"), true}, {QStringLiteral("count"), -1}});

    const QJsonObject room = fixture(localpart, media);
    if (room.isEmpty())
        return fail("the fixture room could not be read");
    const QJsonObject seeded = homeserver(hs, "POST", QStringLiteral("/_test/rooms"), room);
    const QString roomId = seeded.value(QStringLiteral("room_id")).toString();
    if (roomId.isEmpty())
        return fail("the fixture room could not be seeded");
    if (!linkSimulatedPhone(hs))
        return false;
    if (!spin([&] { return find(window, QStringLiteral("chatLayout")) != nullptr; }))
        return fail("a linked account did not bring the chat layout");

    // The room is opened once its events are stored here: a room opened before its first
    // sync shows the newest page and fetches older ones only as the list is scrolled.
    bool olderToFetch = false;
    const auto storedEvents = [&] {
        auto page = programChat().queries().fetchTimeline(roomId, 100, chat::TimelineOptions{});
        spin([&] { return page.isReady(); });
        olderToFetch = page.isReady() && !page.hasError() && page.result().hasMore;
        return page.isReady() && !page.hasError() ? int(page.result().events.size()) : 0;
    };
    if (!spin([&] { return storedEvents() > 40; }, 60000))
        return fail("the fixture room's events did not arrive");
    std::printf("walkthrough: %d events of the fixture room stored%s\n", storedEvents(),
                olderToFetch ? ", older ones still on the server" : "");
    program.router().go(QStringLiteral("/home/chat/") + QString::fromUtf8(QUrl::toPercentEncoding(roomId)));
    if (!spin([&] { return messageList(window) && messageList(window)->property("count").toInt() > 40; }, 60000))
        return std::printf("walkthrough: the list shows %d rows of %d events stored (older ones on the server: %d)\n",
                           messageList(window) ? messageList(window)->property("count").toInt() : -1, storedEvents(),
                           int(olderToFetch)),
               fail("the fixture room did not open with its messages");
    idle(window);
    if (!scrollTo(window, [&]() -> QQuickItem* {
            for (QQuickItem* image : visibleNamed(window, QStringLiteral("matrixImage")))
                if (image->property("mode").toString() == QLatin1String("loading"))
                    return image;
            return nullptr;
        }))
        return fail("no picture came into view while the media server held it back");
    shot(window, out, QStringLiteral("media-loading"));
    // The held answers go out and later requests are answered at once; the refusal stays.
    homeserver(hs, "DELETE", QStringLiteral("/_test/script"), {});
    refuse();
    // The refusal may come back after the list was paged past the picture: it is paged
    // again until the tile shows.
    const auto errorTile = [&]() -> QQuickItem* {
        QQuickItem* tile = firstVisible(window, QStringLiteral("mediaErrorTile"));
        return tile && tile->width() > 0 ? tile : nullptr;
    };
    if (!spin([&] { return scrollTo(window, errorTile) != nullptr; }, 60000))
        return fail("the refused picture did not show its error tile");
    idle(window);
    shot(window, out, QStringLiteral("media-failed"));

    themes::Theme* theme = windowTheme(window);
    for (const auto& [width, size] : std::vector<std::pair<int, const char*>>{{1280, "lg"}, {420, "xs"}}) {
        window->resize(width, 900);
        if (width < 600 && !spin([&] { return find(window, QStringLiteral("chatRoomPage")) != nullptr; }))
            return fail("the narrow window did not show the room page");
        idle(window);
        for (const bool dark : {false, true}) {
            theme->setDark(dark);
            idle(window);
            if (!shootTimeline(window, out, QStringLiteral("timeline-%1-%2").arg(QLatin1String(size), dark ? "dark" : "light")))
                return false;
        }
    }
    theme->setDark(false);
    window->resize(1280, 900);
    idle(window);
    if (!mediaActions(window, hs, roomId, out))
        return false;

    // A row dragged sideways becomes the composer's reply; the list rests at the bottom,
    // the newest row above the composer.
    restAtBottom(window);
    if (!listSettled(window))
        return false;
    if (!swipe(window, QStringLiteral("That is every kind.")))
        return false;
    if (!spin([&] {
            QQuickItem* composer = find(window, QStringLiteral("composer"));
            auto* host = composer ? composer->property("host").value<QObject*>() : nullptr;
            auto* controller = host ? host->property("controller").value<QObject*>() : nullptr;
            return controller
                   && controller->property("replyTo").value<chatui::ComposerEventRef>().text
                          == QLatin1String("That is every kind.");
        }))
        return fail("the swiped row did not become the composer's reply");
    shot(window, out, QStringLiteral("swipe-reply"));
    if (!react(window, out))
        return false;
    if (!messageActionsMenus(window, hs, roomId, localpart, out))
        return false;
    return viewMedia(window, out) && viewerWalk(window, hs, token, roomId, out);
}

} // namespace

int main(int argc, char* argv[])
{
    return chatWalkthroughMain(argc, argv, {{walk, 900000}});
}

namespace {

// The media viewer: the album pages with the arrow keys, zooms on a double click, shows a
// reaction that arrives while it is open, offers the message's actions in its app bar and
// selects in its grid; then the video plays streamed with its controls.

//! The viewer's actions (MediaViewerActions) while it is open.
QObject* viewerActions(QQuickWindow* window)
{
    QQuickItem* bar = firstVisible(window, QStringLiteral("mediaViewerAppBar"));
    return bar ? bar->property("actions").value<QObject*>() : nullptr;
}

QPoint centreOf(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

//! The window shows \a wanted (within a small tolerance) at \a local in \a item, as drawn now.
bool drawsColour(QQuickWindow* window, QQuickItem* item, QPointF local, const QColor& wanted)
{
    const QImage frame = window->grabWindow();
    const QPoint at = (item->mapToScene(local) * window->effectiveDevicePixelRatio()).toPoint();
    if (frame.isNull() || !frame.rect().contains(at))
        return false;
    const QColor drawn = frame.pixelColor(at);
    return std::abs(drawn.red() - wanted.red()) < 24 && std::abs(drawn.green() - wanted.green()) < 24
           && std::abs(drawn.blue() - wanted.blue()) < 24;
}

//! The picture that \a pages shows in its middle, as its image item.
QQuickItem* shownPicture(QQuickWindow* window, QQuickItem* pages)
{
    for (QQuickItem* candidate : visibleNamed(window, QStringLiteral("picture")))
        if (pages->isAncestorOf(candidate)
            && candidate->mapRectToScene(QRectF(0, 0, candidate->width(), candidate->height())).contains(centreOf(pages)))
            return candidate;
    return nullptr;
}

bool viewerClosed(QQuickWindow* window)
{
    return spin([&] { return firstVisible(window, QStringLiteral("mediaViewerPages")) == nullptr
                             && firstVisible(window, QStringLiteral("media-selection-grid")) == nullptr; });
}

//! The colours of the album's four pictures, in the order they are sent.
const QList<QColor>& albumColours()
{
    static const QList<QColor> colours{QColor(0xd9, 0x4f, 0x3d), QColor(0x3d, 0x8f, 0xd9), QColor(0x4f, 0xb0, 0x5a),
                                       QColor(0xe0, 0xa8, 0x2e)};
    return colours;
}

//! The colour of the album's picture at \a index of its bubble and its pages, which run
//! newest first.
QColor albumColourAt(int index)
{
    return albumColours()[int(albumColours().size()) - 1 - index];
}

//! Carol sends four pictures one after the other, which the room shows as one album.
bool viewerSendAlbum(const QString& hs, const QString& token, const QString& roomId)
{
    QTemporaryDir scratch;
    const QList<QColor>& colours = albumColours();
    for (int i = 0; i < int(colours.size()); ++i) {
        QImage image(480, 360, QImage::Format_RGB32);
        image.fill(colours[i]);
        QPainter painter(&image);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(160);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(image.rect(), Qt::AlignCenter, QString::number(i + 1));
        painter.end();
        const QString path = scratch.filePath(QStringLiteral("album-%1.png").arg(i + 1));
        if (!image.save(path))
            return false;
        const QString uri = upload(hs, token, path, QStringLiteral("image/png"));
        const QJsonObject sent = homeserver(
            hs, "PUT",
            QStringLiteral("/_matrix/client/v3/rooms/%1/send/m.room.message/viewer-album-%2")
                .arg(QString::fromUtf8(QUrl::toPercentEncoding(roomId)))
                .arg(i),
            {{QStringLiteral("msgtype"), QStringLiteral("m.image")},
             {QStringLiteral("body"), QFileInfo(path).fileName()},
             {QStringLiteral("url"), uri},
             {QStringLiteral("info"), QJsonObject{{QStringLiteral("mimetype"), QStringLiteral("image/png")}, {QStringLiteral("w"), 480},
                                                  {QStringLiteral("h"), 360}, {QStringLiteral("size"), QFileInfo(path).size()}}}},
            token);
        if (uri.isEmpty() || sent.value(QStringLiteral("event_id")).toString().isEmpty())
            return false;
    }
    return true;
}

//! The album opens on its first picture, pages with the arrow keys and zooms on a double click.
bool viewerAlbumPages(QQuickWindow* window, const QString& hs, const QString& token, const QString& roomId, const QDir& out)
{
    if (!viewerSendAlbum(hs, token, roomId))
        return fail("Carol could not send the album");
    // The newest message, the album, lies at the bottom once the list rests there.
    QQuickItem* cell = nullptr;
    if (!spin([&] {
            restAtBottom(window);
            cell = firstVisible(window, QStringLiteral("albumTap0"));
            return cell != nullptr;
        }, 30000))
        return fail("Carol's album did not show at the bottom of the room");
    idle(window);
    spin([&] { return mediaSettled(window); }, 20000);
    // Every cell shows its picture: its colour, away from the number in its middle.
    for (int index = 0; index < int(albumColours().size()); ++index) {
        QQuickItem* shown = firstVisible(window, QStringLiteral("albumCell%1").arg(index));
        if (!shown
            || !spin([&] { return drawsColour(window, shown, {shown->width() * 0.15, shown->height() * 0.15},
                                              albumColourAt(index)); }, 20000)) {
            shot(window, out, QStringLiteral("viewer-album-bubble-failed"));
            return fail("a picture of the album did not draw in its bubble");
        }
    }
    shot(window, out, QStringLiteral("viewer-album-bubble"));
    click(window, cell);
    QQuickItem* pages = nullptr;
    if (!spin([&] { return (pages = firstVisible(window, QStringLiteral("mediaViewerPages"))) != nullptr; }, 20000))
        return fail("a tap on the album did not open the media viewer");
    if (!firstVisible(window, QStringLiteral("viewer-thumbnails")))
        return fail("the album's viewer has no thumbnail strip");
    const auto pageIs = [&](int index) {
        return spin([&] { return pages->property("currentIndex").toInt() == index && !pages->property("moving").toBool(); });
    };
    if (!pageIs(0))
        return fail("the album did not open on its first picture");
    const auto pageDraws = [&](int index) {
        return spin([&] {
            QQuickItem* picture = shownPicture(window, pages);
            if (!picture)
                return false;
            // Near the painted picture's top-start corner, clear of the number.
            const double w = picture->property("paintedWidth").toDouble(), h = picture->property("paintedHeight").toDouble();
            const QPointF at(picture->width() / 2 - w * 0.4, picture->height() / 2 - h * 0.4);
            return w > 0 && drawsColour(window, picture, at, albumColourAt(index));
        }, 20000);
    };
    if (!pageDraws(0))
        return fail("the album's first picture did not draw in the viewer");
    for (const auto& [key, index] : std::vector<std::pair<Qt::Key, int>>{{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1}}) {
        QTest::keyClick(window, key);
        if (!pageIs(index) || !pageDraws(index))
            return fail("the arrow keys did not page through the album's pictures");
        idle(window);
    }
    std::printf("walkthrough: the album paged right, right and left with the arrow keys\n");

    QQuickItem* page = nullptr;
    for (QQuickItem* candidate : visibleNamed(window, QStringLiteral("mediaViewerImagePage")))
        if (candidate->mapRectToScene(QRectF(0, 0, candidate->width(), candidate->height())).contains(centreOf(pages)))
            page = candidate;
    if (!page)
        return fail("the current album page is not an image page");
    QTest::mouseDClick(window, Qt::LeftButton, {}, centreOf(pages) + QPoint(40, 30));
    if (!spin([&] { return !pages->property("interactive").toBool(); }))
        return fail("a double click did not zoom the picture");
    shot(window, out, QStringLiteral("viewer-zoomed")); // which lets the 260 ms zoom run
    QTest::mouseDClick(window, Qt::LeftButton, {}, centreOf(pages) + QPoint(40, 30));
    if (!spin([&] { return pages->property("interactive").toBool(); }))
        return fail("a second double click did not zoom back out");
    std::printf("walkthrough: a double click zoomed the picture and a second one zoomed back\n");

    // Carol reacts to the picture on screen: the pill shows it without reopening.
    QObject* actions = viewerActions(window);
    const QString shownId = actions ? actions->property("pillEventId").toString() : QString();
    if (shownId.isEmpty())
        return fail("the viewer tells no current event");
    homeserver(hs, "PUT",
               QStringLiteral("/_matrix/client/v3/rooms/%1/send/m.reaction/viewer-pill")
                   .arg(QString::fromUtf8(QUrl::toPercentEncoding(roomId))),
               {{QStringLiteral("m.relates_to"), QJsonObject{{QStringLiteral("rel_type"), QStringLiteral("m.annotation")},
                                                             {QStringLiteral("event_id"), shownId},
                                                             {QStringLiteral("key"), QStringLiteral("🎉")}}}},
               token);
    if (!spin([&] { return firstVisible(window, QStringLiteral("reaction-pill-") + shownId) != nullptr; }, 30000))
        return fail("Carol's reaction did not show in the viewer's pill");
    std::printf("walkthrough: Carol's reaction showed in the open viewer's pill\n");
    return true;
}

//! The app bar and the selection grid, light and dark; then the close button closes.
bool viewerBarAndGrid(QQuickWindow* window, const QDir& out)
{
    themes::Theme* theme = windowTheme(window);
    for (const char* name : {"askAi", "react", "reply", "more"})
        if (!firstVisible(window, QStringLiteral("mediaViewerAction_") + QLatin1String(name)))
            return fail("the viewer's app bar lacks an action button");
    spin([&] { return mediaSettled(window); }, 20000);
    for (const bool dark : {false, true}) {
        theme->setDark(dark);
        idle(window);
        shot(window, out, QStringLiteral("viewer-app-bar-%1").arg(dark ? "dark" : "light"));
    }
    theme->setDark(false);

    // The actions menu's select entry ticks the picture: the grid replaces the pages.
    QObject* actions = viewerActions(window);
    const QString shownId = actions->property("pillEventId").toString();
    QMetaObject::invokeMethod(actions, "toggleGridSelection", Q_ARG(QString, shownId));
    QQuickItem* grid = nullptr;
    if (!spin([&] { return (grid = firstVisible(window, QStringLiteral("media-selection-grid"))) != nullptr; }))
        return fail("selecting the picture did not bring the selection grid");
    if (firstVisible(window, QStringLiteral("mediaViewerAction_more")))
        return fail("the grid still shows the action buttons");
    const QString firstId = actions->property("selectedIds").toStringList().value(0);
    QQuickItem* first = firstVisible(window, QStringLiteral("gridCell_") + firstId);
    QQuickItem* other = nullptr;
    QList<QQuickItem*> boxes;
    visibleNamed(grid, QStringLiteral("selectionCheckbox"), boxes);
    for (QQuickItem* box : boxes)
        if (box->parentItem() && box->parentItem()->parentItem() != first)
            other = box->parentItem()->parentItem();
    if (!first || !other)
        return fail("the grid does not show the album's cells");
    click(window, other);
    if (!spin([&] { return actions->property("selectedIds").toStringList().size() == 2; }))
        return fail("a tap on a grid cell did not select it");
    spin([&] { return mediaSettled(window); }, 20000);
    // Each cell shows its picture, clear of the checkbox and the number.
    for (QQuickItem* cell : {first, other}) {
        const QPointF at(cell->width() * 0.85, cell->height() * 0.85);
        if (!spin([&] { return std::any_of(albumColours().begin(), albumColours().end(),
                                           [&](const QColor& c) { return drawsColour(window, cell, at, c); }); }, 20000))
            return fail("a cell of the selection grid does not show its picture");
    }
    for (const bool dark : {false, true}) {
        theme->setDark(dark);
        shot(window, out, QStringLiteral("viewer-grid-%1").arg(dark ? "dark" : "light"));
    }
    theme->setDark(false);
    click(window, other);
    click(window, first);
    if (!spin([&] { return firstVisible(window, QStringLiteral("media-selection-grid")) == nullptr
                           && firstVisible(window, QStringLiteral("mediaViewerPages")) != nullptr; }))
        return fail("unticking the last cell did not return to the pages");
    std::printf("walkthrough: the grid selected two pictures and unticking them returned to the pages\n");

    // A downward drag on the picture closes the viewer, as a pointer would make it.
    QQuickItem* pages = firstVisible(window, QStringLiteral("mediaViewerPages"));
    spin([&] { return pages->opacity() == 1; });
    const QPoint start = centreOf(pages);
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int dy = 6; dy <= 210; dy += 6)
        QTest::mouseMove(window, start + QPoint(0, dy), 10);
    // The viewer is a popup: its state is on the popup, above the items' parents.
    QObject* viewer = nullptr;
    for (QObject* item = pages; item && !viewer; item = item->parent())
        viewer = item->property("viewer").value<QObject*>();
    const double dragged = viewer ? viewer->property("dragOffset").toDouble() : -1;
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(0, 210), 10);
    if (!viewerClosed(window))
        return std::printf("walkthrough: the viewer was dragged %.0f px, zoomed %d\n", dragged,
                           viewer ? int(viewer->property("zoomed").toBool()) : -1),
               fail("a downward drag did not close the viewer");
    std::printf("walkthrough: a downward drag closed the album's viewer\n");
    return true;
}

//! The video of \a slot opens in the viewer and plays with its controls.
bool viewerPlay(QQuickWindow* window, QQuickItem* slot, const QDir& out, const QString& name)
{
    click(window, slot);
    if (!spin([&] { return firstVisible(window, QStringLiteral("videoFrame")) != nullptr; }, 20000))
        return fail("a tap on the video did not open its page in the viewer");
    QObject* video = firstVisible(window, QStringLiteral("videoFrame"))->parentItem()->property("video").value<QObject*>();
    if (!video)
        return fail("the video page has no player state");
    if (!spin([&] { return video->property("hasPlayer").toBool() || !video->property("error").toString().isEmpty(); }, 60000)
        || !video->property("error").toString().isEmpty()) {
        std::printf("walkthrough: the video page shows \"%s\", loading %d\n", qPrintable(video->property("error").toString()),
                    video->property("loading").toBool());
        return fail("the video did not get a player");
    }
    QMetaObject::invokeMethod(video, "togglePlayback");
    if (!spin([&] { return video->property("playing").toBool() && video->property("seekValue").toLongLong() > 0; }, 30000))
        return fail("the video did not play");
    if (!video->property("controlsVisible").toBool())
        QMetaObject::invokeMethod(video, "toggleControls");
    idle(window);
    themes::Theme* theme = windowTheme(window);
    for (const bool dark : {false, true}) {
        theme->setDark(dark);
        idle(window);
        if (!video->property("controlsVisible").toBool())
            QMetaObject::invokeMethod(video, "toggleControls");
        idle(window);
        shot(window, out, name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
    }
    theme->setDark(false);
    std::printf("walkthrough: %s played at %s of %s\n", qPrintable(name), qPrintable(video->property("positionText").toString()),
                qPrintable(video->property("lengthText").toString()));
    QQuickItem* close = firstVisible(window, QStringLiteral("mediaViewerClose"));
    if (!close)
        return fail("the video's viewer has no close button");
    click(window, close);
    return viewerClosed(window) || fail("the video's viewer did not close");
}

//! Carol sends a video encrypted as attachments are: the homeserver holds only its
//! ciphertext, and the event carries the key. The media server answers its download late,
//! so that the viewer shows its progress. Its event id, or empty.
QString viewerSendEncryptedVideo(const QString& hs, const QString& token, const QString& roomId)
{
    QTemporaryDir scratch;
    const QString clip = scratch.filePath(QStringLiteral("sealed.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("smptebars=size=320x240:rate=10"), QStringLiteral("-t"),
                                            QStringLiteral("3"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                                            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip});
    QFile plain(clip);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0 || !plain.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = plain.readAll();
    auto sealing = programNativeCore().api().encryptAttachmentBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if (!spin([&] { return sealing.isReady(); }) || sealing.hasError())
        return {};
    const auto sealed = sealing.result();
    const QString cipherPath = scratch.filePath(QStringLiteral("sealed.bin"));
    QFile cipher(cipherPath);
    if (!cipher.open(QIODevice::WriteOnly)
        || cipher.write(reinterpret_cast<const char*>(sealed.bytes.data()), qint64(sealed.bytes.size())) != qint64(sealed.bytes.size()))
        return {};
    cipher.close();
    const QString uri = upload(hs, token, cipherPath, QStringLiteral("application/octet-stream"));
    if (uri.isEmpty())
        return {};
    homeserver(hs, "POST", QStringLiteral("/_test/script"),
               {{QStringLiteral("method"), QStringLiteral("GET")},
                {QStringLiteral("path"), QStringLiteral("/_matrix/client/v1/media/download/") + uri.mid(int(std::strlen("mxc://")))},
                {QStringLiteral("delay_ms"), 2500}, {QStringLiteral("count"), 1}});
    // A line of text first, so that the video does not join Carol's album above it.
    homeserver(hs, "PUT",
               QStringLiteral("/_matrix/client/v3/rooms/%1/send/m.room.message/viewer-sealed-intro")
                   .arg(QString::fromUtf8(QUrl::toPercentEncoding(roomId))),
               {{QStringLiteral("msgtype"), QStringLiteral("m.text")}, {QStringLiteral("body"), QStringLiteral("And the clip, sealed:")}},
               token);
    QJsonObject file = QJsonDocument::fromJson(QByteArray::fromStdString(sealed.fileJson)).object();
    file.insert(QStringLiteral("url"), uri);
    const QJsonObject sent = homeserver(
        hs, "PUT",
        QStringLiteral("/_matrix/client/v3/rooms/%1/send/m.room.message/viewer-sealed-video")
            .arg(QString::fromUtf8(QUrl::toPercentEncoding(roomId))),
        {{QStringLiteral("msgtype"), QStringLiteral("m.video")},
         {QStringLiteral("body"), QStringLiteral("sealed.mp4")},
         {QStringLiteral("file"), file},
         {QStringLiteral("info"), QJsonObject{{QStringLiteral("mimetype"), QStringLiteral("video/mp4")}, {QStringLiteral("w"), 320},
                                              {QStringLiteral("h"), 240}, {QStringLiteral("duration"), 3000},
                                              {QStringLiteral("size"), qint64(bytes.size())}}}},
        token);
    return sent.value(QStringLiteral("event_id")).toString();
}

bool viewerVideos(QQuickWindow* window, const QString& hs, const QString& token, const QString& roomId, const QDir& out)
{
    QQuickItem* streamed = scrollTo(window, [&] { return firstVisible(window, QStringLiteral("videoSlot")); });
    if (!streamed)
        return fail("the video did not come into view");
    if (!viewerPlay(window, streamed, out, QStringLiteral("viewer-video-streamed")))
        return false;

    // The encrypted video, the newest message, lies at the bottom once the list rests there.
    if (viewerSendEncryptedVideo(hs, token, roomId).isEmpty())
        return fail("Carol could not send the encrypted video");
    QQuickItem* sealed = nullptr;
    if (!spin([&] {
            restAtBottom(window);
            sealed = nullptr;
            for (QQuickItem* slot : visibleNamed(window, QStringLiteral("videoSlot"))) {
                QList<QQuickItem*> views;
                visibleNamed(slot, QStringLiteral("matrixVideo"), views);
                for (QQuickItem* view : views)
                    if (view->property("encrypted").toBool() && view->property("fileName").toString() == QLatin1String("sealed.mp4"))
                        sealed = slot;
            }
            return sealed != nullptr;
        }, 30000))
        return fail("the encrypted video did not show as a video in the room");
    idle(window);
    // Its row can still grow while its poster comes in, leaving its middle under the
    // window's edge: it is clicked once the list rests with that middle in view.
    if (!spin([&] {
            restAtBottom(window);
            const QPointF middle = sealed->mapToScene(QPointF(sealed->width() / 2, sealed->height() / 2));
            return QRectF(0, 0, window->width(), window->height()).contains(middle);
        }, 10000))
        return fail("the encrypted video did not come to rest in view");
    click(window, sealed);
    if (!spin([&] { return firstVisible(window, QStringLiteral("videoLoading")) != nullptr; }, 20000))
        return fail("the encrypted video's page did not show its download");
    shot(window, out, QStringLiteral("viewer-video-encrypted-loading"));
    std::printf("walkthrough: the encrypted video's page showed its download\n");
    QQuickItem* close = firstVisible(window, QStringLiteral("mediaViewerClose"));
    if (!close)
        return fail("the encrypted video's viewer has no close button");
    click(window, close);
    if (!viewerClosed(window))
        return fail("the encrypted video's viewer did not close");
    return viewerPlay(window, sealed, out, QStringLiteral("viewer-video-encrypted"));
}

bool viewerWalk(QQuickWindow* window, const QString& hs, const QString& token, const QString& roomId, const QDir& out)
{
    window->resize(1280, 900);
    idle(window);
    return viewerAlbumPages(window, hs, token, roomId, out) && viewerBarAndGrid(window, out)
           && viewerVideos(window, hs, token, roomId, out);
}

} // namespace
