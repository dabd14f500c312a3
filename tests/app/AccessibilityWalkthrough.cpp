// The new-user road driven through the accessibility tree only, as a screen reader user
// would: an outside client on the accessibility bus finds the sign-in's e-mail field and
// button by role and name, types the address and the code the backend stand-in sent, presses
// through the profile and the first workspace by accessible actions, and reads the sidebar's
// destinations; once a phone with a few chats is linked, it reads the chat list's rows by
// name. The tree of each main screen is written to accessibility-<screen>.txt; Tab goes once
// around the sign-in, the chats and the collections, in reading order (focus-order-<screen>.txt).
// Usage: accessibility_walkthrough [out-dir]
//
// The program runs over the chat walkthroughs' stand-ins, on an X display of this test's own
// and the session bus it was started on (dbus-run-session), with the platform's
// accessibility on; the client (tests/app/accessibility/drive.py) runs beside it.
#include "app/startup/Program.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTextStream>
#include <QtGui/QAccessible>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <functional>

#include "tests/app/ProgramPlugins.h"
#include "tests/support/TabCycle.h"

using namespace pellum;
using namespace pellum::test::walkthrough;

namespace {

const QString kEmail = QStringLiteral("screen.reader@example.com");

//! Runs the client's \a phase on the program's accessibility tree until it ends; true when
//! it passed.
bool drive(const QString& phase, const QString& base, const QDir& out)
{
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    // Debian's own Python, which has the accessibility client.
    client.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(PELLUM_A11Y_DRIVER), phase, base, kEmail, out.path()});
    if (!client.waitForStarted(10000))
        return fail("/usr/bin/python3 did not start");
    // The client talks to this process's accessibility bridge: the event loop must run.
    if (!spin([&] { return client.state() == QProcess::NotRunning; }, 240000)) {
        client.kill();
        client.waitForFinished(5000);
        return fail("the accessibility client did not end");
    }
    return client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
}

//! Whether \a item lies inside \a area.
bool within(const QQuickItem* item, const QQuickItem* area)
{
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (at == area)
            return true;
    return false;
}

//! Whether the keyboard's place shows on \a item: its focus ring, or a text field's own
//! focused frame and caret.
bool focusShows(QQuickItem* item)
{
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
        return true;
    for (QQuickItem* child : item->childItems())
        if (child->objectName() == QLatin1String("focusRing") && child->isVisible())
            return true;
    return false;
}

//! Tabs from the window's root through every control the keyboard reaches until it comes
//! back to the first, into \a cycle; each stop must show where the keyboard is and have a
//! name to read. The stops are written to focus-order-<screen>.txt, each with the part of
//! the window \a partOf names.
bool tabAround(QQuickWindow* window, const QDir& out, const QString& screen,
               const std::function<QString(QQuickItem*)>& partOf, QList<QQuickItem*>& cycle)
{
    window->contentItem()->forceActiveFocus();
    QFile file(out.filePath(QStringLiteral("focus-order-") + screen + QStringLiteral(".txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail("the focus order could not be written");
    QTextStream lines(&file);
    bool ok = true;
    for (int step = 0; step < 120; ++step) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem* now = window->activeFocusItem();
        if (!now || (!cycle.isEmpty() && now == cycle.last()))
            return fail("Tab stopped on a control");
        if (!cycle.isEmpty() && now == cycle.first())
            return ok;
        cycle << now;
        const QPointF at = now->mapToScene(QPointF(0, 0));
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(now);
        const QString name = node ? node->text(QAccessible::Name) : QString();
        lines << partOf(now) << ' ' << at.x() << ',' << at.y() << ' ' << now->metaObject()->className() << ' '
              << now->objectName() << " \"" << name << "\"\n";
        lines.flush();
        if (!focusShows(now)) {
            qWarning().noquote() << "the focus does not show on" << now->metaObject()->className() << now->objectName() << name;
            ok = false;
        }
        if (name.trimmed().isEmpty()) {
            qWarning().noquote() << "the keyboard reaches an unnamed" << now->metaObject()->className() << now->objectName();
            ok = false;
        }
    }
    return fail("Tab did not come back to the first control within 120 steps");
}

//! Whether going from \a a to \b b by Tab goes up the window.
bool goesUp(const QQuickItem* a, const QQuickItem* b)
{
    return b->mapToScene(QPointF(0, 0)).y() < a->mapToScene(QPointF(0, 0)).y() - 1;
}

//! A page of one column: around the cycle Tab goes down it and once, from the last
//! control, back up to the first (wherever the cycle was entered).
bool tabsDownThePage(QQuickWindow* window, const QDir& out, const QString& screen)
{
    QList<QQuickItem*> cycle;
    if (!tabAround(window, out, screen, [](QQuickItem*) { return QStringLiteral("page"); }, cycle))
        return false;
    int ups = 0;
    for (qsizetype i = 0; i < cycle.size(); ++i)
        ups += goesUp(cycle[i], cycle[(i + 1) % cycle.size()]) ? 1 : 0;
    if (ups > 1)
        return fail("the page's focus order is not its reading order: Tab goes up more than once around it");
    return true;
}

//! The shell: the first Tab on the sidebar, its entries in one run top to bottom, then the
//! screen's content in one run.
bool tabsInReadingOrder(QQuickWindow* window, const QDir& out, const QString& screen)
{
    QQuickItem* sidebar = find(window, QStringLiteral("sidebar"));
    QQuickItem* content = find(window, QStringLiteral("shellContent"));
    if (!sidebar || !content)
        return fail("the shell's sidebar or content is not shown");
    QList<QQuickItem*> cycle;
    const auto partOf = [&](QQuickItem* item) {
        return within(item, sidebar) ? QStringLiteral("sidebar") : within(item, content) ? QStringLiteral("content")
                                                                                        : QStringLiteral("other");
    };
    if (!tabAround(window, out, screen, partOf, cycle))
        return false;
    bool ok = true;
    if (!within(cycle.first(), sidebar)) {
        qWarning().noquote() << "the first Tab went to" << cycle.first()->objectName() << "instead of the sidebar";
        ok = false;
    }
    int changes = 0;
    for (qsizetype i = 0; i < cycle.size(); ++i) {
        QQuickItem* a = cycle[i];
        QQuickItem* b = cycle[(i + 1) % cycle.size()];
        if (within(a, sidebar) != within(b, sidebar))
            ++changes;
        else if (within(a, sidebar) && goesUp(a, b)) {
            qWarning().noquote() << "Tab went up the sidebar from" << a->objectName() << "to" << b->objectName();
            ok = false;
        }
    }
    if (changes != 2) {
        qWarning() << "Tab went between the sidebar and the content" << changes << "times in one cycle";
        ok = false;
    }
    if (const int against = pellum::test::stepsAgainstReadingOrder(cycle); against != 1) {
        qWarning() << "Tab went against the reading order" << against << "times in one cycle";
        ok = false;
    }
    return ok || fail("the shell's focus order is not its reading order");
}

bool walk(QQuickWindow* window, const QString& base, const QString& hs, const QDir& out)
{
    // The client types on the keyboard: the keys go to the window that has the X focus.
    window->requestActivate();
    if (!spin([&] { return window->isActive(); }))
        return fail("the window did not take the keyboard");
    if (!appears(window, QStringLiteral("getStartedButton")) || !tabsDownThePage(window, out, QStringLiteral("sign-in")))
        return false;
    if (!drive(QStringLiteral("onboarding"), base, out))
        return false;
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    if (!linkSimulatedPhone(hs, {{QStringLiteral("contacts"), 5}, {QStringLiteral("chats"), 3},
                                 {QStringLiteral("seed"), 7}, {QStringLiteral("messages"), 2}}))
        return false;
    if (!drive(QStringLiteral("chats"), base, out))
        return false;
    if (!tabsInReadingOrder(window, out, QStringLiteral("chats")))
        return false;
    // The collections by the keyboard alone: the sidebar's entry opens them on Enter.
    QQuickItem* collections = find(window, QStringLiteral("navCollections"));
    if (!collections)
        return fail("the sidebar has no collections entry");
    collections->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Return);
    if (!appears(window, QStringLiteral("collectionListAdd")))
        return fail("Enter on the collections entry did not open the collections");
    return tabsInReadingOrder(window, out, QStringLiteral("collections"));
}

} // namespace

int main(int argc, char* argv[])
{
    const auto app = programApplication(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 7 && args[1] == QLatin1String("--run")) {
        const QString base = args[3];
        const QString hs = args[4];
        const QDir out(args[6]);
        return runProgram(base, args[5],
                          [&](QQuickWindow* window, app::Program&) { return walk(window, base, hs, out); });
    }
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return fail("no session bus: run under dbus-run-session"), 1;
    const ChatStandIns standIns(args);
    if (!standIns.isUp())
        return 1;
    OwnXDisplay display;
    if (!display.isUp())
        return 1;
    QProcessEnvironment env = display.environment();
    // The accessibility bus and its registry start on demand from the session bus; the
    // registry types the client's keys on this display.
    if (runTool(QStringLiteral("dbus-update-activation-environment"),
                {QStringLiteral("DISPLAY=") + env.value(QStringLiteral("DISPLAY"))}) != 0)
        return fail("the session bus did not take the display"), 1;
    // The platform's accessibility on, without a screen reader's settings on the bus.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return standIns.runChild({QStringLiteral("--run"), QStringLiteral("0")}, 300000, env) ? 0 : 1;
}
