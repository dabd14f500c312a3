// Chat encryption through the real program against the local stand-ins: a new user
// reaches the chat home and links a phone, and the chat list's banner offers to set
// encryption up; the chat set-up opened from the chat home shows the new recovery key
// and confirms it was saved after the countdown, then the network list, and the banner
// goes. The next run on the same machine (on an X display of its own) finds encryption ready
// and shows no banner, its settings' chat networks pass their gate with the phone connected,
// and its chat security shows the key masked, then shown, and copied for xclip to read. A
// run on another machine (a home of its own) signs in as the same user: the banner
// finds the keys elsewhere and opens the recovery by itself, and the saved key restores
// encryption there, lists both devices, and links the phone anew from its settings with
// scripts/phone.sh scanning the code. Usage: chat_encryption_walkthrough [out-dir]
#include "app/bindings/ChatScreenHosts.h"
#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "features/chat/configuration/ChatNetworkFlow.h"
#include "features/chat/configuration/ChatNetworkList.h"
#include "features/chat/configuration/ChatSetupHost.h"
#include "features/chat/encryption/ChatEncryptionFlow.h"
#include "features/chat/encryption/ChatEncryptionHost.h"
#include "features/chat/encryption/ChatEncryptionScope.h"
#include "services/chat/service/ChatEncryption.h"
#include "services/chat/service/ChatService.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <cstdio>

#include "tests/app/ProgramPlugins.h"

using namespace pellum;

namespace {

using namespace test::walkthrough;
using chat::ChatEncryptionFlow;

const QString kEmail = QStringLiteral("kit.keys@example.com");

//! The banner as drawn, once it shows.
QQuickItem* shownBanner(QQuickWindow* window)
{
    QQuickItem* banner = nullptr;
    spin([&] {
        banner = find(window, QStringLiteral("chatEncryptionBanner"));
        return banner && banner->isVisible() && banner->width() > 0;
    }, 60000);
    return banner && banner->isVisible() ? banner : nullptr;
}

ChatEncryptionFlow* openedFlow()
{
    auto& host = *programChatHosts().encryption;
    spin([&] { return host.flow() != nullptr; }, 20000);
    return host.flow();
}

bool flowClosed()
{
    return spin([] { return programChatHosts().encryption->flow() == nullptr; }, 20000);
}

//! The encryption state behind the chat list's banner.
chat::ChatEncryptionScope* bannerScope(QQuickWindow* window)
{
    QQuickItem* view = find(window, QStringLiteral("chatEncryptionBanner"));
    return view && view->parentItem()
               ? qobject_cast<chat::ChatEncryptionScope*>(view->parentItem()->property("bannerModel").value<QObject*>())
               : nullptr;
}

//! First machine: set-up from the banner, the key shown, saved and confirmed.
bool setUpAndSave(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs,
                  const QString& keyFile, const QDir& out)
{
    if (!newUserToChatHome(window, program, base, kEmail, QStringLiteral("kit keys"), QStringLiteral("kit_keys")))
        return false;
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    // A linked phone brings chats, so the chat home shows its list rather than the welcome.
    if (!linkSimulatedPhone(hs, {{QStringLiteral("contacts"), 4}, {QStringLiteral("chats"), 2},
                                 {QStringLiteral("seed"), 5}, {QStringLiteral("messages"), 1}}))
        return false;
    QQuickItem* banner = shownBanner(window);
    if (!banner) {
        shot(window, out, QStringLiteral("encryption-no-banner"));
        return fail("a fresh account shows no set-up banner");
    }
    idle(window);
    shot(window, out, QStringLiteral("encryption-1-setup-banner"));
    // The chat set-up from the chat home, not the banner: the banner learns of it all the same.
    auto& setup = *programChatHosts().setup;
    setup.openOnboarding(QStringLiteral("welcome_panel"));
    ChatEncryptionFlow* flow = openedFlow();
    if (!flow || flow->page() != ChatEncryptionFlow::Intro)
        return fail("the chat set-up did not open encryption on its intro");
    idle(window);
    shot(window, out, QStringLiteral("encryption-2-intro"));
    flow->goTo(ChatEncryptionFlow::SaveKey);
    const QString key = flow->recoveryKey();
    if (key.size() != 59)
        return fail("the save-key page shows no recovery key in its display form");
    flow->copyKey();
    idle(window);
    if (!shot(window, out, QStringLiteral("encryption-3-save-key")))
        return false;
    flow->confirmSaved();
    idle(window);
    shot(window, out, QStringLiteral("encryption-4-countdown"));
    if (flow->countdown() <= 0)
        return fail("the confirmation opened without its countdown");
    if (!spin([&] { return flow->countdown() == 0; }, 20000))
        return fail("the countdown did not end");
    idle(window);
    shot(window, out, QStringLiteral("encryption-5-confirm-ready"));
    flow->answerConfirm(true);
    if (!flowClosed())
        return fail("confirming did not close the flow");
    if (programChat().encryption().recoveryKeyNeedsConfirmation())
        return fail("the key still waits for its confirmation");
    if (!spin([&] { return setup.networks() && setup.networks()->loaded(); }, 20000))
        return fail("the confirmed key did not lead to the network list");
    setup.networksClosed();
    if (!spin([&] { return !setup.networks(); }, 10000))
        return fail("the network list did not close");
    if (!spin([&] { return !banner->isVisible(); }, 20000))
        return fail("the banner stayed after the key was saved");
    chat::ChatEncryptionScope* state = bannerScope(window);
    if (!state || state->status() != chat::ChatEncryptionStatus::ready)
        return fail("the banner's status is not ready after the key was saved");
    idle(window);
    shot(window, out, QStringLiteral("encryption-6-saved"));
    // The user's saved copy, for the other machine.
    QFile saved(keyFile);
    if (!saved.open(QIODevice::WriteOnly) || saved.write(key.toUtf8()) != key.size())
        return fail("could not keep the key for the second machine");
    std::printf("walkthrough: the recovery key was confirmed as saved\n");
    return true;
}

//! The same machine again: the confirmed key stays confirmed, encryption is ready and
//! the chat list shows no banner.
bool restartReady(QQuickWindow* window, app::Program& program, const QDir& out)
{
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }, 30000))
        return fail("the restart did not lead to the chat home");
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    auto& service = programChat();
    if (!spin([&] { return service.encryption().e2eeInitialized().value() && service.encryption().localKeysReady(); }, 30000))
        return fail("encryption did not come up after the restart");
    if (service.encryption().recoveryKeyNeedsConfirmation())
        return fail("the restart asks to confirm the saved key again");
    chat::ChatEncryptionScope* state = nullptr;
    if (!spin([&] {
            state = bannerScope(window);
            return state && state->status() != chat::ChatEncryptionStatus::loading;
        }, 30000))
        return fail("the chat list's banner read no encryption status after the restart");
    if (state->status() != chat::ChatEncryptionStatus::ready)
        return fail("the banner's status after the restart is not ready");
    QQuickItem* banner = find(window, QStringLiteral("chatEncryptionBanner"));
    if (banner && banner->isVisible())
        return fail("the banner shows after the restart");
    if (programChatHosts().encryption->flow())
        return fail("the restart opened the encryption flow");
    idle(window);
    shot(window, out, QStringLiteral("encryption-6b-restarted"));
    std::printf("walkthrough: encryption is ready after the restart\n");

    // With the keys here the settings' chat networks pass their gate and show the section,
    // with the phone linked by its scan connected.
    program.router().push(QStringLiteral("/settings?section=chat-networks"));
    if (!appears(window, QStringLiteral("chatNetworksSection")))
        return fail("the settings' chat networks stay behind the gate once encryption is ready");
    if (QQuickItem* gate = find(window, QStringLiteral("chatEncryptionGateCard")); gate && gate->isVisible())
        return fail("the settings' chat networks still show the gate's card");
    if (!appears(window, QStringLiteral("chatNetworkAccount")) || find(window, QStringLiteral("chatNetworkConnect"))->isVisible())
        return fail("the settings' chat networks do not show the scanned phone connected");
    idle(window);
    shot(window, out, QStringLiteral("encryption-6c-settings-networks"));
    QMetaObject::invokeMethod(find(window, QStringLiteral("settingsClose")), "press");
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }))
        return fail("the settings window did not close");
    return true;
}

//! The settings' chat devices: \a count of them, one marked as this device, all verified.
bool listsDevices(QQuickWindow* window, int count)
{
    const bool listed = spin([&] {
        return find(window, QStringLiteral("chatDeviceRow_%1").arg(count - 1))
               && !find(window, QStringLiteral("chatDeviceRow_%1").arg(count));
    }, 20000);
    if (!listed)
        return fail("the settings do not list the chat devices");
    int current = 0;
    for (int i = 0; i < count; ++i) {
        QQuickItem* row = find(window, QStringLiteral("chatDeviceRow_%1").arg(i));
        current += row->findChild<QQuickItem*>(QStringLiteral("chatDeviceCurrent"))->isVisible();
        if (row->findChild<QQuickItem*>(QStringLiteral("chatDeviceName"))->property("text").toString().isEmpty())
            return fail("a chat device shows no name");
    }
    return current == 1 || fail("not exactly one chat device is marked as this one");
}

//! The settings' chat security with the key saved here: masked, one bullet per character
//! of its display form, shown on request, and copied as shown, which another program reads
//! from the clipboard; this device is the only one listed.
bool chatSecurityShowsKey(QQuickWindow* window, app::Program& program, const QString& keyFile, const QDir& out)
{
    QFile saved(keyFile);
    if (!saved.open(QIODevice::ReadOnly))
        return fail("the set-up kept no key");
    const QString key = QString::fromUtf8(saved.readAll());
    program.router().push(QStringLiteral("/settings?section=chat-security"));
    if (!appears(window, QStringLiteral("recoveryKeyText")))
        return fail("the settings' chat security shows no recovery key");
    QQuickItem* text = find(window, QStringLiteral("recoveryKeyText"));
    if (!spin([&] { return text->property("text").toString() == QString(key.size(), QChar(0x2022)); }))
        return fail("the recovery key is not masked one bullet per character");
    if (!listsDevices(window, 1))
        return false;
    idle(window);
    shot(window, out, QStringLiteral("encryption-6d-chat-security"));
    QMetaObject::invokeMethod(find(window, QStringLiteral("recoveryKeyToggle")), "press");
    if (!spin([&] { return text->property("text").toString() == key; }))
        return fail("showing the recovery key did not show it");
    QMetaObject::invokeMethod(find(window, QStringLiteral("recoveryKeyCopy")), "press");
    const char* how = "";
    QString copied;
    spin([&] { return (copied = clipboardText(&how)) == key; }, 10000);
    if (copied != key)
        return std::printf("walkthrough: %s read \"%s\"\n", how, qPrintable(copied)), fail("the copied key is not the shown one");
    if (QByteArray(how) != "xclip")
        return fail("the copied key was not read by another program");
    std::printf("walkthrough: %s read the copied recovery key with its spaces\n", how);
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("encryption-6e-key-shown")))
        return false;
    window->resize(560, 800);
    // An X window draws only when it changed, so a still one may draw nothing more here.
    spin([&] { return window->width() == 560; });
    idle(window);
    const bool narrow = shot(window, out, QStringLiteral("encryption-6e-key-shown-560"));
    window->resize(1280, 800);
    if (!narrow)
        return false;
    QMetaObject::invokeMethod(find(window, QStringLiteral("settingsClose")), "press");
    return spin([&] { return program.router().location() == QStringLiteral("/home/chat"); })
           || fail("the settings window did not close");
}

bool relinkByScript(QQuickWindow* window, const QString& hs, const QDir& out);

//! Second machine: the same user; recovery opens by itself and the saved key restores.
bool restoreWithKey(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs,
                    const QString& keyFile, const QDir& out)
{
    if (!signInWithCode(window, base, kEmail))
        return false;
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }, 30000))
        return fail("the known user did not reach the chat home");
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    ChatEncryptionFlow* flow = openedFlow();
    if (!flow || flow->page() != ChatEncryptionFlow::EnterKey)
        return fail("the banner did not open the recovery by itself");
    QFile saved(keyFile);
    if (!saved.open(QIODevice::ReadOnly))
        return fail("the first machine kept no key");
    const QString key = QString::fromUtf8(saved.readAll());
    // A wrong key first: its line shows and the field keeps what was typed.
    flow->setKeyText(QStringLiteral("AAAA BBBB CCCC DDDD EEEE FFFF GGGG HHHH JJJJ KKKK LLLL MMMM"));
    flow->restore();
    if (!spin([&] { return !flow->working() && !flow->errorKey().isEmpty(); }, 20000))
        return fail("a wrong key did not show its error");
    idle(window);
    shot(window, out, QStringLiteral("encryption-7-wrong-key"));
    flow->setKeyText(key);
    idle(window);
    shot(window, out, QStringLiteral("encryption-8-enter-key"));
    // The banner that opened the recovery tells of the verified device (its success message).
    QQuickItem* bannerView = find(window, QStringLiteral("chatEncryptionBanner"));
    QObject* bannerState = bannerView && bannerView->parentItem()
                               ? bannerView->parentItem()->property("bannerModel").value<QObject*>()
                               : nullptr;
    if (!bannerState)
        return fail("the chat list has no encryption banner");
    int verified = 0;
    QObject::connect(qobject_cast<chat::ChatEncryptionScope*>(bannerState), &chat::ChatEncryptionScope::verified, window,
                     [&verified] { ++verified; });
    flow->restore();
    if (!flowClosed())
        return fail("the saved key did not restore encryption");
    if (!spin([] { return programChat().encryption().localKeysReady(); }, 20000))
        return fail("the keys are not ready after the restore");
    QQuickItem* banner = find(window, QStringLiteral("chatEncryptionBanner"));
    if (!spin([&] { return !banner || !banner->isVisible(); }, 20000))
        return fail("the banner stayed after the restore");
    if (!spin([&] { return verified == 1; }, 10000))
        return fail("the restore told nothing of the verified device");
    idle(window);
    shot(window, out, QStringLiteral("encryption-9-restored"));
    std::printf("walkthrough: the saved key restored encryption on the second machine\n");
    // Both machines are the user's devices now, this one marked.
    program.router().push(QStringLiteral("/settings?section=chat-security"));
    if (!listsDevices(window, 2))
        return false;
    idle(window);
    if (!shot(window, out, QStringLiteral("encryption-9b-two-devices")))
        return false;
    // The phone the first machine linked is the account's: this machine's chat networks,
    // past their gate now that this device is verified, show it connected.
    QObject* navigation = find(window, QStringLiteral("settingsScreen"))->property("navigation").value<QObject*>();
    QMetaObject::invokeMethod(navigation, "select", Q_ARG(QString, QStringLiteral("chat-networks")));
    if (!appears(window, QStringLiteral("chatNetworksSection")) || !appears(window, QStringLiteral("chatNetworkAccount")))
        return fail("the second machine's chat networks do not show the linked phone");
    if (QQuickItem* connect = find(window, QStringLiteral("chatNetworkConnect")); connect && connect->isVisible())
        return fail("the second machine's chat networks offer to connect the linked phone again");
    std::printf("walkthrough: the second machine's chat networks show the phone the first one linked as connected\n");
    return relinkByScript(window, hs, out);
}

//! Runs scripts/phone.sh with \a arguments against the homeserver stand-in at \a hs; its
//! exit code (-1 when it did not end in time).
int phoneScript(const QString& hs, const QStringList& arguments)
{
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLUM_HOMESERVER_URL"), hs);
    script.setProcessEnvironment(env);
    script.start(QStringLiteral("bash"), QStringList{QStringLiteral(PELLUM_PHONE_SCRIPT)} + arguments);
    if (!spin([&] { return script.state() == QProcess::NotRunning; }, 30000)) {
        script.kill();
        script.waitForFinished(5000);
        return -1;
    }
    std::printf("walkthrough: phone.sh %s: %s\n", qPrintable(arguments.join(u' ')),
                script.readAllStandardOutput().trimmed().constData());
    return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
}

//! The second machine links the phone anew from its settings: the account logged out there
//! (confirmed in its dialog), its connect row shows a QR code that scripts/phone.sh scans,
//! and the chat networks show the phone connected again.
bool relinkByScript(QQuickWindow* window, const QString& hs, const QDir& out)
{
    QQuickItem* logout = find(window, QStringLiteral("chatNetworkLogout"));
    if (!logout)
        return fail("the linked phone offers no log-out");
    QMetaObject::invokeMethod(logout, "press");
    if (!appears(window, QStringLiteral("confirmButton")))
        return fail("the log-out asks nothing");
    QMetaObject::invokeMethod(find(window, QStringLiteral("confirmButton")), "press");
    QQuickItem* connect = nullptr;
    if (!spin([&] { return (connect = find(window, QStringLiteral("chatNetworkConnect"))) && connect->isVisible()
                           && !find(window, QStringLiteral("chatNetworkAccount")); }, 30000))
        return fail("the logged-out phone left no connect row");
    QMetaObject::invokeMethod(connect, "press");
    auto& setup = *programChatHosts().setup;
    if (!spin([&] { return setup.flow() != nullptr; }, 10000))
        return fail("connecting from the settings opened no login flow");
    chat::ChatNetworkFlow* flow = setup.flow();
    flow->start();
    if (!spin([&] { return flow->page() == chat::ChatNetworkFlow::Qr && !flow->shownData().isEmpty(); }, 20000))
        return fail("the settings' login shows no QR code");
    idle(window);
    shot(window, out, QStringLiteral("encryption-9c-relink-qr"));
    if (phoneScript(hs, {QStringLiteral("scan")}) != 0)
        return fail("phone.sh scan failed");
    if (!spin([&] { return flow->page() == chat::ChatNetworkFlow::Done; }, 30000))
        return fail("the scan did not finish the login");
    flow->close(true);
    if (!spin([&] { return setup.flow() == nullptr; }, 20000))
        return fail("the login flow did not close");
    if (!spin([&] { QQuickItem* c = find(window, QStringLiteral("chatNetworkConnect"));
                    return find(window, QStringLiteral("chatNetworkAccount")) && (!c || !c->isVisible()); }, 30000))
        return fail("after phone.sh scan the chat networks do not show the phone connected");
    idle(window);
    std::printf("walkthrough: after phone.sh scan the second machine's chat networks show the phone connected\n");
    return shot(window, out, QStringLiteral("encryption-9d-relinked"));
}

} // namespace

int main(int argc, char* argv[])
{
    const auto app = programApplication(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 8 && args[1] == QLatin1String("--phase")) {
        const QString phase = args[2];
        const QString keyFile = args[3];
        const QString base = args[4];
        const QString hs = args[5];
        const QDir out(args[7]);
        return runProgram(base, args[6], [&](QQuickWindow* window, app::Program& program) {
            if (phase == QLatin1String("setup"))
                return setUpAndSave(window, program, base, hs, keyFile, out);
            if (phase == QLatin1String("restart"))
                return restartReady(window, program, out) && chatSecurityShowsKey(window, program, keyFile, out);
            return restoreWithKey(window, program, base, hs, keyFile, out);
        });
    }

    const ChatStandIns standIns(args);
    if (!standIns.isUp())
        return 1;
    const QString keyFile = QDir(standIns.home.path()).filePath(QStringLiteral("saved-key.txt"));
    if (!standIns.runChild({QStringLiteral("--phase"), QStringLiteral("setup"), keyFile}, 240000))
        return 1;
    // On a display of its own, so that another program reads what it copies.
    const OwnXDisplay display;
    if (!display.isUp() || !standIns.runChild({QStringLiteral("--phase"), QStringLiteral("restart"), keyFile}, 240000,
                                              display.environment()))
        return 1;
    // The other machine: a home of its own, the same stand-ins.
    QTemporaryDir otherHome;
    QProcessEnvironment homeserverSetting;
    homeserverSetting.insert(QStringLiteral("PELLUM_HOMESERVER_URL"), standIns.homeserver.url());
    const bool restored = runChild({QStringLiteral("--phase"), QStringLiteral("restore"), keyFile, standIns.backend.url(),
                                    standIns.homeserver.url(), otherHome.path(), standIns.out.path()},
                                   otherHome.path(), homeserverSetting, 240000);
    return restored ? 0 : 1;
}
