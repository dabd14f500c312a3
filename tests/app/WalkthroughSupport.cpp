#include "tests/app/WalkthroughSupport.h"

#include "core/themes/Theme.h"
#include "core/ui/QmlTypes.h"

#include "tests/support/AsyncTestUtils.h"
#include "tests/support/CrashReport.h"
#include "tests/support/QuickItems.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaProperty>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QStyleHints>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpSocket>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <cstdio>
#include <map>
#include <set>
#include <memory>
#include <vector>

namespace pellum::test::walkthrough {

bool spin(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        // What the program has queued, for up to 20 ms; then a pause of at most 5 ms that
        // the program's next event ends.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        waitForEvents(std::chrono::milliseconds(5));
    }
    return true;
}

namespace {

//! What a window's frames did since a wait began; shared with the connections, which a
//! frame swapped on the render thread reaches later.
struct FrameWatch
{
    int swapped = 0;
    QElapsedTimer sinceActivity;
    //! Turns of the event loop since the last frame activity: a stillness the walkthrough
    //! slept through (a loaded machine) is no stillness.
    int turnsSinceActivity = 0;
    void active()
    {
        sinceActivity.start();
        turnsSinceActivity = 0;
    }
};

//! Connects \a watch to the frames of \a window until the returned guard goes.
auto watchFrames(QQuickWindow* window, const std::shared_ptr<FrameWatch>& watch)
{
    watch->active();
    const QMetaObject::Connection begun =
        QObject::connect(window, &QQuickWindow::afterAnimating, window, [watch] { watch->active(); });
    const QMetaObject::Connection swapped = QObject::connect(window, &QQuickWindow::frameSwapped, window, [watch] {
        ++watch->swapped;
        watch->active();
    });
    return qScopeGuard([begun, swapped] {
        QObject::disconnect(begun);
        QObject::disconnect(swapped);
    });
}

// The items whose own properties differ from one frame to the next, for a window that draws
// on with no animation or timer running (a binding fed by what it changes, a layout that
// never settles, an item that asks for an update while it paints).
void printWhatChanges(QQuickWindow* window)
{
    using Snapshot = std::map<const QQuickItem*, std::map<QByteArray, QVariant>>;
    const auto take = [window] {
        Snapshot snapshot;
        const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (!item->isVisible())
                return;
            const QMetaObject* meta = item->metaObject();
            auto& values = snapshot[item];
            for (int i = 0; i < meta->propertyCount(); ++i) {
                const QMetaProperty property = meta->property(i);
                const int type = property.metaType().id();
                if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::Bool
                    || type == QMetaType::QString || type == QMetaType::Float || type == QMetaType::QReal)
                    values[property.name()] = property.read(item);
            }
            for (QQuickItem* child : item->childItems())
                visit(child);
        };
        if (QQuickItem* content = window->contentItem())
            visit(content->parentItem() ? content->parentItem() : content);
        return snapshot;
    };
    const Snapshot before = take();
    const auto watch = std::make_shared<FrameWatch>();
    const auto stop = watchFrames(window, watch);
    spin([&] { return watch->swapped > 1; }, 500);
    const Snapshot after = take();
    int shown = 0;
    for (const auto& [item, values] : after) {
        const auto was = before.find(item);
        if (was == before.end())
            continue;
        QStringList changed;
        for (const auto& [name, value] : values) {
            const auto old = was->second.find(name);
            if (old != was->second.end() && old->second != value)
                changed << QString::fromLatin1(name) + QLatin1Char('=') + value.toString();
        }
        if (changed.isEmpty() || ++shown > 12)
            continue;
        const QQmlContext* context = qmlContext(item);
        // An item of no file (a view's content) is named by the nearest item it lies in that
        // has one.
        QString where = QStringLiteral("?");
        if (context)
            where = context->baseUrl().toString().section(u'/', -1);
        else
            for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem())
                if (const QQmlContext* upContext = qmlContext(up)) {
                    where = QStringLiteral("%1 %2 of %3").arg(QString::fromLatin1(up->metaObject()->className()),
                                                              up->objectName(),
                                                              upContext->baseUrl().toString().section(u'/', -1));
                    break;
                }
        std::fprintf(stderr, "walkthrough:   changes each frame: %s %s in %s: %s\n", item->metaObject()->className(),
                     qPrintable(item->objectName()), qPrintable(where), qPrintable(changed.join(QStringLiteral(", ")).left(200)));
    }
}

// What keeps a window drawing: the running animations and repeating timers under its
// items, each with the QML file that declares it, so a walkthrough that waits in vain for
// a still window names what moved.
//! Calls \a each for every object under the window's root item: its items, the objects
//! they hold (animations, timers) and the delegates of its views, each once.
void forEachObjectIn(QQuickWindow* window, const std::function<void(QObject*)>& each)
{
    std::set<const QObject*> seen;
    const std::function<void(QObject*)> visit = [&](QObject* object) {
        each(object);
        // A view's delegates have the view's content as their visual parent only.
        for (QObject* child : object->children())
            if (seen.insert(child).second)
                visit(child);
        if (const auto* item = qobject_cast<const QQuickItem*>(object))
            for (QQuickItem* child : item->childItems())
                if (seen.insert(child).second)
                    visit(child);
    };
    // The root item holds the content and the overlay of popups and sheets beside it.
    if (QQuickItem* content = window->contentItem())
        visit(content->parentItem() ? content->parentItem() : content);
}

void printWhatMoves(QQuickWindow* window)
{
    std::map<QString, int> moving;
    // A timer draws nothing itself: only animations, playing images, moving views and
    // items that tick (a mascot) explain the frames.
    bool drawing = false;
    forEachObjectIn(window, [&](QObject* object) {
        const QMetaObject* meta = object->metaObject();
        const QByteArray kind(meta->className());
        const bool animation = kind.contains("Animation") || kind.contains("Animator");
        const bool timer = kind.contains("QQmlTimer");
        const auto* cppTimer = qobject_cast<const QTimer*>(object);
        const bool playing = (kind.contains("AnimatedImage") || kind.contains("AnimatedSprite"))
            && object->property("playing").toBool() && !object->property("paused").toBool();
        if (((animation || timer) && object->property("running").toBool() && !object->property("paused").toBool()
             && (!timer || object->property("repeat").toBool()))
            || (cppTimer && cppTimer->isActive() && !cppTimer->isSingleShot()) || playing
            || (qobject_cast<const QQuickItem*>(object)
                && (object->property("moving").toBool() || object->property("ticking").toBool()))) {
            drawing = drawing || !(timer || cppTimer);
            const QQmlContext* context = qmlContext(object);
            QString where = context ? context->baseUrl().toString() : QStringLiteral("?");
            where = where.section(u'/', -1);
            const QQuickItem* owner = nullptr;
            for (QObject* up = object->parent(); up && !owner; up = up->parent())
                owner = qobject_cast<QQuickItem*>(up);
            if (owner && !owner->isVisible())
                where += QStringLiteral(" (hidden item)");
            ++moving[QString::fromLatin1(meta->className()) + QStringLiteral(" in ") + where];
        }
    });
    for (const auto& [what, count] : moving)
        std::fprintf(stderr, "walkthrough:   still moving: %s x%d\n", qPrintable(what), count);
    if (!drawing)
        printWhatChanges(window);
}

//! The running animations of a window that loop for ever (a busy indicator, a progress
//! bar's sweep): they never end, so a walkthrough that waits for the window to be still
//! holds them until the wait is over, and waits for everything else. An animation is
//! paused; an animator (which a pause leaves drawing on the render thread) is stopped and
//! started again afterwards when what it turns is still shown.
struct LoopsHeld
{
    int looks = 0;
    std::vector<QPointer<QObject>> paused;
    std::vector<QPointer<QObject>> stopped;

    void lookIn(QQuickWindow* window)
    {
        ++looks;
        forEachObjectIn(window, [this](QObject* object) {
            // Only a group's outermost animation can be held; Animation.Infinite is -1.
            if (!object->inherits("QQuickAbstractAnimation") || !object->property("running").toBool()
                || object->property("paused").toBool() || object->property("loops").toInt() >= 0
                || (object->parent() && object->parent()->inherits("QQuickAbstractAnimation")))
                return;
            if (object->inherits("QQuickAnimator")) {
                object->setProperty("running", false);
                stopped.emplace_back(object);
            } else {
                object->setProperty("paused", true);
                paused.emplace_back(object);
            }
        });
    }
    ~LoopsHeld()
    {
        for (const QPointer<QObject>& object : paused)
            if (object && object->property("running").toBool() && object->property("paused").toBool())
                object->setProperty("paused", false);
        for (const QPointer<QObject>& object : stopped) {
            const auto* turned = object ? qobject_cast<const QQuickItem*>(object->parent()) : nullptr;
            if (turned && turned->isVisible() && !object->property("running").toBool())
                object->setProperty("running", true);
        }
    }
};

} // namespace

bool nextFrame(QQuickWindow* window, int limitMs)
{
    const auto watch = std::make_shared<FrameWatch>();
    const auto stop = watchFrames(window, watch);
    window->update();
    if (!spin([&] { return watch->swapped > 0; }, limitMs))
        return fail("the window drew no frame");
    return true;
}

bool idle(QQuickWindow* window, int limitMs)
{
    // A frame begins with the animations' step and ends swapped. While an animation runs or
    // a change waits to be drawn, the next frame follows within a frame's time of the last
    // one; a window that stays still for several frame times after a swap draws no more.
    constexpr qint64 kStillMs = 100;
    constexpr int kStillTurns = 5;
    // A window that is not still by then is looked through for animations that loop for
    // ever (LoopsHeld), once more a little later for those begun since.
    constexpr qint64 kFirstLookMs = 150;
    constexpr qint64 kSecondLookMs = 400;
    const auto watch = std::make_shared<FrameWatch>();
    const auto stop = watchFrames(window, watch);
    QElapsedTimer waited;
    waited.start();
    LoopsHeld loops;
    window->update();
    const bool still = spin([&] {
        if (loops.looks < 2 && waited.elapsed() >= (loops.looks == 0 ? kFirstLookMs : kSecondLookMs))
            loops.lookIn(window);
        return watch->swapped > 0 && ++watch->turnsSinceActivity > kStillTurns && watch->sinceActivity.elapsed() >= kStillMs;
    }, limitMs);
    if (!still) {
        std::fprintf(stderr, "walkthrough: the window still draws after %d ms (%d frames)\n", limitMs, watch->swapped);
        // Looking for what moved takes a while on a large window: the first few waits of a
        // run say it, the rest only that they ended.
        constexpr int kNamedWaits = 5;
        static int named = 0;
        if (named++ < kNamedWaits)
            printWhatMoves(window);
    }
    return still;
}

bool drawsNothingOnceStill(QQuickWindow* window, const char* screen)
{
    QElapsedTimer took;
    took.start();
    // What a screen loads may take some seconds to lay out on a loaded machine.
    if (!idle(window, 15000))
        return fail("the screen did not settle");
    // The caret blinks at the platform's rate until the user has not typed for some
    // seconds; the count is of everything else.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flashTime = hints->cursorFlashTime();
    hints->setCursorFlashTime(0);
    const auto blinkAgain = qScopeGuard([hints, flashTime] { hints->setCursorFlashTime(flashTime); });
    // A change that came late (a picture, a row from the network) is drawn once; a screen
    // that draws in each of five seconds keeps drawing.
    for (int second = 0; second < 5; ++second) {
        idle(window, 1000);
        const int frames = framesDrawnIn(window, std::chrono::seconds(1));
        std::printf("walkthrough: %s, still: %d frames in 1 s (%lld ms with the wait)\n", screen, frames,
                    static_cast<long long>(took.elapsed()));
        if (frames == 0)
            return true;
    }
    printWhatMoves(window);
    return fail("a settled screen kept drawing");
}

void typeText(QWindow* window, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

QQuickItem* find(QQuickWindow* window, const QString& name)
{
    return findItem(window->contentItem(), name);
}

bool appears(QQuickWindow* window, const QString& name)
{
    return spin([&] { return find(window, name) != nullptr; });
}

QQuickItem* shareSheetRow(QQuickWindow* window, const QString& roomId)
{
    QQuickItem* list = find(window, QStringLiteral("shareRooms"));
    QQuickItem* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!content)
        return nullptr;
    for (QQuickItem* item : content->childItems())
        if (item->objectName() == QLatin1String("shareRoom") && item->property("roomId").toString() == roomId)
            return item;
    return nullptr;
}

QQuickItem* shownUnder(QQuickItem* item, const char* name)
{
    for (QQuickItem* child : item->findChildren<QQuickItem*>())
        if (child->objectName() == QLatin1String(name) && child->isVisible())
            return child;
    return nullptr;
}

QQuickItem* menuRow(QQuickItem* under, const QString& text)
{
    for (QQuickItem* child : under->childItems()) {
        if (child->isVisible() && child->inherits("QQuickMenuItem") && child->property("text").toString() == text)
            return child;
        if (QQuickItem* found = menuRow(child, text))
            return found;
    }
    return nullptr;
}

bool fail(const char* what)
{
    std::fprintf(stderr, "walkthrough: %s\n", what);
    return false;
}

namespace {

// Where the walkthrough was, for a crash report: written here, read in a signal handler.
char g_lastShot[400];

bool saveShot(QQuickWindow* window, const QDir& out, const QString& name)
{
    const QString path = out.filePath(name + QStringLiteral(".png"));
    if (!window->grabWindow().save(path))
        return fail("could not write a screenshot");
    std::printf("%s\n", qPrintable(path));
    std::snprintf(g_lastShot, sizeof g_lastShot, "the walkthrough, after the screenshot %s", qPrintable(name));
    return true;
}

//! Waits until the colours of \a window's theme have arrived and a frame shows them.
bool themeDrawn(QQuickWindow* window)
{
    themes::Theme* theme = windowTheme(window);
    if (theme && !spin([theme] { return !theme->changing(); }, 5000))
        return fail("the change of theme did not end");
    return nextFrame(window);
}

bool themedShots(QQuickWindow* window, const QDir& out, const QString& name, bool moving)
{
    themes::Theme* theme = windowTheme(window);
    bool ok = true;
    for (const bool dark : {false, true}) {
        theme->setDark(dark);
        const QString themed = name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
        ok = (moving ? shotWhileMoving(window, out, themed) : shot(window, out, themed)) && ok;
    }
    theme->setDark(false);
    if (moving)
        return themeDrawn(window) && ok;
    idle(window);
    return ok;
}

} // namespace

bool shot(QQuickWindow* window, const QDir& out, const QString& name)
{
    idle(window);
    return saveShot(window, out, name);
}

bool shotWhileMoving(QQuickWindow* window, const QDir& out, const QString& name)
{
    return themeDrawn(window) && saveShot(window, out, name);
}

themes::Theme* windowTheme(QQuickWindow* window)
{
    // A window QML made knows its engine; one a view made only knows it through its items.
    QQmlEngine* engine = qmlEngine(window);
    if (!engine && window->contentItem())
        for (QQuickItem* item : window->contentItem()->childItems())
            if ((engine = qmlEngine(item)))
                break;
    return ui::ThemeForeign::create(engine, engine);
}

bool shotsBothThemes(QQuickWindow* window, const QDir& out, const QString& name)
{
    // Each shot waits for the window to be still after the theme's change.
    return themedShots(window, out, name, false);
}

bool shotsBothThemesWhileMoving(QQuickWindow* window, const QDir& out, const QString& name)
{
    return themedShots(window, out, name, true);
}

void reportCrashes()
{
    // Each line as it comes, so that a walk's own lines stay in order with the program's log
    // (ctest reads both through pipes, where stdout would otherwise wait for a full buffer).
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    installCrashReport([] { return g_lastShot[0] ? static_cast<const char*>(g_lastShot) : "the walkthrough"; });
}

int runTool(const QString& program, const QStringList& args, QByteArray* output, int limitMs)
{
    QProcess tool;
    tool.start(program, args);
    if (!spin([&] { return tool.state() == QProcess::NotRunning; }, limitMs)) {
        tool.kill();
        tool.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

QString clipboardText(const char** how)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        *how = "xclip";
        QByteArray read;
        return runTool(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")},
                       &read) == 0
                   ? QString::fromUtf8(read)
                   : QString();
    }
    *how = "the program's clipboard";
    return QGuiApplication::clipboard()->text();
}

OwnXDisplay::OwnXDisplay()
{
    // -displayfd 1: the server takes the first free display number and prints it once it
    // accepts clients, so walkthroughs running side by side never share one.
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1920x1200x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp")});
    QByteArray printed;
    spin([&] {
        printed += m_server.readAllStandardOutput();
        return printed.contains('\n') || m_server.state() == QProcess::NotRunning;
    }, 30000);
    bool number = false;
    const int display = printed.trimmed().toInt(&number);
    if (number && m_server.state() == QProcess::Running)
        m_display = QLatin1Char(':') + QString::number(display);
    else
        fail("Xvfb did not start");
}

OwnXDisplay::~OwnXDisplay()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

QProcessEnvironment OwnXDisplay::environment() const
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

QString startStandIn(QProcess& process, const QString& program, const QStringList& arguments)
{
    // Port 0: the stand-in takes a free port itself and names it, so stand-ins started side
    // by side never race for one.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments + QStringList{QStringLiteral("--port"), QStringLiteral("0")});
    QByteArray out;
    QString url;
    spin([&] {
        process.waitForReadyRead(50);
        out += process.readAllStandardOutput();
        const auto at = out.indexOf("listening on ");
        const auto end = at < 0 ? -1 : out.indexOf('\n', at);
        if (end > 0)
            url = QString::fromUtf8(out.mid(at + 13, end - at - 13).trimmed());
        return !url.isEmpty() || process.state() == QProcess::NotRunning;
    }, 30000);
    return url;
}

StandInBackend::StandInBackend(const QString& modelUrl)
{
    QStringList arguments{QStringLiteral("--memory"), QStringLiteral("--test-endpoints")};
    if (!modelUrl.isEmpty())
        arguments << QStringLiteral("--model-url") << modelUrl;
    m_url = startStandIn(m_process, QStringLiteral(PELLUM_BACKEND_BIN), arguments);
    m_up = !m_url.isEmpty();
}

StandInModel::StandInModel()
{
    m_url = startStandIn(m_process, QStringLiteral(PELLUM_MODEL_BIN),
                         {QStringLiteral("--test-endpoints"), QStringLiteral("--demo-pace-ms"), QStringLiteral("30")});
}

StandInModel::~StandInModel()
{
    m_process.terminate();
    m_process.waitForFinished(3000);
}

StandInBackend::~StandInBackend()
{
    m_process.terminate();
    m_process.waitForFinished(3000);
}

QString codeFor(const QString& base, const QString& email)
{
    QNetworkAccessManager network;
    QUrl url(base + QStringLiteral("/__test/otp"));
    url.setQuery(QUrlQuery{{QStringLiteral("email"), email}});
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    spin([reply] { return reply->isFinished(); });
    const QString code = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("code")).toString();
    reply->deleteLater();
    return code;
}

QJsonArray modelRequests(const QString& model, const QString& span)
{
    // What each stand-in's log held at the last call; a program run is one process, and
    // the stand-in's log lives as long as the walkthrough.
    static std::map<QString, QJsonArray> known;
    QJsonArray& log = known[model];
    QUrl url(model + QStringLiteral("/_test/requests"));
    url.setQuery(QUrlQuery{{QStringLiteral("from"), QString::number(log.size())}});
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    spin([reply] { return reply->isFinished(); }, 60000);
    for (const QJsonValue& entry : QJsonDocument::fromJson(reply->readAll()).array())
        log.append(entry);
    reply->deleteLater();
    if (span.isEmpty())
        return log;
    QJsonArray out;
    for (const QJsonValue& entry : log)
        if (entry.toObject().value(QStringLiteral("span_name")).toString() == span)
            out.append(entry);
    return out;
}

QJsonArray requestLog(const QString& base)
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(base + QStringLiteral("/__test/requests"))));
    spin([reply] { return reply->isFinished(); }, 120000);
    const QJsonArray log = QJsonDocument::fromJson(reply->readAll()).array();
    reply->deleteLater();
    return log;
}

QStringList recordPushesIn(const QJsonArray& log)
{
    QStringList bodies;
    for (const QJsonValue& entry : log)
        if (entry.toObject().value(QStringLiteral("path")).toString().contains(QLatin1String("v1_records_push")))
            bodies << entry.toObject().value(QStringLiteral("body")).toString();
    return bodies;
}

QStringList recordPushes(const QString& base)
{
    return recordPushesIn(requestLog(base));
}

QJsonObject fieldValueIn(const QJsonValue& json, const QString& field)
{
    if (json.isObject()) {
        const QJsonObject object = json.toObject();
        if (object.value(QStringLiteral("field")).toString() == field)
            return object;
        for (const QJsonValue& inner : object)
            if (QJsonObject found = fieldValueIn(inner, field); !found.isEmpty())
                return found;
    } else if (json.isArray()) {
        for (const QJsonValue& inner : json.toArray())
            if (QJsonObject found = fieldValueIn(inner, field); !found.isEmpty())
                return found;
    }
    return {};
}

QJsonObject postToStandIn(const QString& url, const QJsonObject& body)
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson());
    spin([reply] { return reply->isFinished(); }, 120000);
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

QByteArray labelledPng(int width, int height, Qt::GlobalColor colour, const QString& label)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(height / 8);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, label);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool signInWithCode(QQuickWindow* window, const QString& base, const QString& email,
                    const std::function<bool()>& beforeSending)
{
    if (!appears(window, QStringLiteral("getStartedButton")))
        return fail("no e-mail screen");
    idle(window);
    QMetaObject::invokeMethod(find(window, QStringLiteral("emailField")), "forceFieldFocus");
    typeText(window, email);
    if (beforeSending && !beforeSending())
        return false;
    QMetaObject::invokeMethod(find(window, QStringLiteral("getStartedButton")), "press");
    if (!appears(window, QStringLiteral("otpField")))
        return fail("the code screen did not open");
    const QString code = codeFor(base, email);
    if (code.size() != 6)
        return fail("the stand-in has no code for the address");
    typeText(window, code);
    return true;
}

Future<std::optional<std::string>> SessionFile::read(const std::string& key)
{
    const QJsonObject all = load();
    if (!all.contains(QString::fromStdString(key)))
        return Future<std::optional<std::string>>::ready(std::nullopt);
    return Future<std::optional<std::string>>::ready(all.value(QString::fromStdString(key)).toString().toStdString());
}

Future<void> SessionFile::write(const std::string& key, const std::string& value)
{
    QJsonObject all = load();
    all.insert(QString::fromStdString(key), QString::fromStdString(value));
    save(all);
    return Future<void>::ready();
}

Future<void> SessionFile::remove(const std::string& key)
{
    QJsonObject all = load();
    all.remove(QString::fromStdString(key));
    save(all);
    return Future<void>::ready();
}

QJsonObject SessionFile::load() const
{
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

void SessionFile::save(const QJsonObject& all) const
{
    QFile file(m_path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
    }
}

} // namespace pellum::test::walkthrough
