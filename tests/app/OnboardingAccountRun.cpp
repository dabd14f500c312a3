/*
 * Drives the settings window's account section in the running program and compares what it shows
 * with what the backend holds. accountInSettings() runs the scenes in a fixed order: invites from
 * a second account, profile edits, a picture, the deletion notice and the privacy link. Changes
 * are typically made through the interface, then awaited on the backend and again on screen, so a
 * scene fails if either side lags for too long. The second account works with its own access
 * token, while the program stays signed in as the first. The functions outside the unnamed
 * namespace can be used by other walkthroughs as well.
 */
#include "tests/app/OnboardingAccountRun.h"

#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "tests/app/FileDialogSupport.h"
#include "tests/app/OpenedUrls.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/supabase/SupabaseService.h"
#include "tests/app/PostgrestJs.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAccessible>
#include <QtGui/QImage>
#include <QtQml/QJSValue>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace pellum::test::walkthrough {

namespace {

const QString kInviter = QStringLiteral("otto.inviter@example.com");
// Must be the address the program is signed in with: invites are sent to it, and userRowWhen()
// finds the backend row by it.
const QString kSignedIn = QStringLiteral("ada.new@example.com");

// Waits for a new frame first, so the picture shows the current state. "8e-account-invites" is
// saved as "onboarding-8e-account-invites".
bool step(QQuickWindow* window, const QDir& out, const QString& name)
{
    return nextFrame(window) && shot(window, out, QStringLiteral("onboarding-") + name);
}

//! Every item named \a name under \a under, in tree order.
void collect(QQuickItem* under, const QString& name, QList<QQuickItem*>& into)
{
    // Goes on below matches and hidden items too, and puts a parent before its children. \a into
    // is added to, not cleared, so pass a fresh list for each search.
    for (QQuickItem* child : under->childItems()) {
        if (child->objectName() == name && child->isVisible())
            into << child;
        collect(child, name, into);
    }
}

// A real mouse click at the item's centre in the window, so whatever lies on top there receives
// it. \a item must not be null.
void clickCentre(QQuickWindow* window, QQuickItem* item)
{
    QTest::mouseClick(window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// The query part of the route picks the section; the function returns once that section is on
// screen.
bool openAccount(QQuickWindow* window, app::Program& program)
{
    program.router().push(QStringLiteral("/settings?section=account"));
    return appears(window, QStringLiteral("accountSection")) || fail("the account section did not open");
}

bool closeSettings(QQuickWindow* window, app::Program& program)
{
    // Calls the button's own press method, so no pointer position is involved. The window must
    // have been opened over the chat home, since that exact route is what counts as closed.
    QMetaObject::invokeMethod(find(window, QStringLiteral("settingsClose")), "press");
    return spin([&] { return program.router().location() == QStringLiteral("/home/chat"); })
           || fail("the settings window did not close");
}

//! The signed-in user's row on the backend once \a wanted holds for it; null when it never did.
nlohmann::json userRowWhen(const QString& base, const std::function<bool(const nlohmann::json&)>& wanted)
{
    // The size is tested before \a wanted is called, so the callback can rely on a row being
    // there. A null from the wait is passed on, not indexed.
    const nlohmann::json rows = backendRowsWhen(base, "users", {{"email", kSignedIn.toStdString()}},
                                                [&](const nlohmann::json& r) { return r.size() == 1 && wanted(r[0]); });
    return rows.is_null() ? rows : rows[0];
}

//! Another account makes two workspaces and invites the signed-in user to both; their uids.
//! \a token is the other account's.
QStringList inviteFromAnotherAccount(const QString& base, QString& token)
{
    // Signs in beside the program, whose own session is left alone. The token is handed back
    // because memberSeesNoTeamInvites() acts as this account later. An empty list reports failure.
    const QJsonObject session = signInByCode(base, kInviter);
    token = session.value(QStringLiteral("access_token")).toString();
    const QString id = session.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
    if (token.isEmpty() || id.isEmpty())
        return fail("the inviting account did not sign in"), QStringList();
    // The profile row is written under the id from the session, so it belongs to the account that
    // the token stands for.
    if (writeByPostgrestJsAs(base, token, "users",
                             {{"uid", id.toStdString()}, {"full_name", "Otto Inviter"}, {"email", kInviter.toStdString()}}, "uid")
            .is_null())
        return {};
    QStringList uids;
    // The order is relied on: uids[0] is the workspace whose invite gets accepted, uids[1] the one
    // whose invite gets declined.
    for (const char* name : {"Otto One", "Otto Two"}) {
        const nlohmann::json made = writeByPostgrestJsAs(base, token, "organisations", {{"name", name}, {"country", "GB"}}, "uid");
        if (!made.is_array() || made.size() != 1)
            return fail("the inviting account made no workspace"), QStringList();
        // The backend assigns the uid, so it is read from the reply and then ties the invite to
        // this workspace.
        const std::string uid = made[0].value("uid", std::string());
        if (writeByPostgrestJsAs(base, token, "user_invites",
                                 {{"organisation_uid", uid}, {"email", kSignedIn.toStdString()}, {"role", "member"}}, "id")
                .is_null())
            return {};
        uids << QString::fromStdString(uid);
    }
    return uids;
}

//! The invite row showing \a workspace; null when none does.
QQuickItem* inviteRow(QQuickWindow* window, const QString& workspace)
{
    // Rows are numbered by position, and positions can shift when an invite is answered, so a row
    // is identified by its workspace name. Indexes 0 to 3 are looked at, which is enough for the
    // two invites made here.
    for (int i = 0; i < 4; ++i)
        if (QQuickItem* row = find(window, QStringLiteral("inviteRow_%1").arg(i)))
            if (auto* name = row->findChild<QQuickItem*>(QStringLiteral("inviteWorkspaceName")))
                if (name->property("text").toString() == workspace)
                    return row;
    return nullptr;
}

//! The workspaces the account menu's switcher lists.
QStringList menuWorkspaces(QQuickWindow* window)
{
    // Reads the menu's model, so the menu need not be open. A missing menu or model gives an empty
    // list, which a polling caller takes as "not yet".
    QQuickItem* menu = find(window, QStringLiteral("accountMenu"));
    QObject* model = menu ? menu->property("model").value<QObject*>() : nullptr;
    QStringList names;
    if (!model)
        return names;
    // Only children of submenus whose id starts with "workspace:" count. A child with id
    // "workspace:42" and label "One" adds "One"; other commands in the same submenu are passed
    // over.
    for (const QVariant& entry : model->property("entries").toList())
        if (entry.toMap().value(QStringLiteral("kind")) == QStringLiteral("submenu"))
            for (const QVariant& child : entry.toMap().value(QStringLiteral("children")).toList())
                if (child.toMap().value(QStringLiteral("id")).toString().startsWith(QStringLiteral("workspace:")))
                    names << child.toMap().value(QStringLiteral("label")).toString();
    return names;
}

//! The shell offers the open invites in a dialog of its own, again whenever they change;
//! a press beside it dismisses it. \a first is the workspace it shows first (any of them when empty).
bool dismissShellOffer(QQuickWindow* window, const QString& first)
{
    // With \a first empty, a name starting with "Otto" will do, since either of the two invites
    // may be offered first. Once one is answered, the caller names the remaining workspace and the
    // match is exact.
    if (!spin([&] {
            QQuickItem* shown = find(window, QStringLiteral("inviteWorkspace"));
            return shown && (first.isEmpty() ? shown->property("text").toString().startsWith(QStringLiteral("Otto"))
                                             : shown->property("text").toString() == first);
        }))
        return fail("the shell did not offer the open invites");
    // A press on the barrier beside it, in the window's corner.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(4, 4));
    // Waits until the dialog's title has left the tree, so later presses and pictures are not made
    // with the dialog still there.
    return spin([&] { return find(window, QStringLiteral("inviteTitle")) == nullptr; })
           || fail("a press beside the shell's invite dialog did not dismiss it");
}

//! The inviting account, which manages \a workspace, invites someone else; the signed-in
//! user, a plain member of it now, reads none of its team's invites but the own one.
bool memberSeesNoTeamInvites(const QString& base, const QString& inviter, const QString& workspace)
{
    // Has to run after the signed-in user accepted the invite to \a workspace, because the check
    // is about a member and not a stranger. It adds a second invite to that workspace, so code
    // that expects exactly one must come before it.
    const std::string other = "carol.colleague@example.com";
    if (writeByPostgrestJsAs(base, inviter, "user_invites",
                             {{"organisation_uid", workspace.toStdString()}, {"email", other}, {"role", "member"}}, "id")
            .is_null())
        return fail("the manager could not invite a colleague");
    // A list holding a single query. The same query is read under two identities, so a difference
    // in the rows comes from who is asking.
    const nlohmann::json read = {{{"table", "user_invites"}, {"eq", {{"organisation_uid", workspace.toStdString()}}}}};
    const nlohmann::json managed = readByPostgrestJsAs(base, inviter, read);
    const nlohmann::json member = readByPostgrestJs(base, read);
    const auto emails = [](const nlohmann::json& rows) {
        std::vector<std::string> out;
        // Replies hold one row list per query, hence rows[0]. A reply that is no array, or an
        // empty one, becomes an empty list and then fails the comparisons below.
        for (const nlohmann::json& row : rows.is_array() && !rows.empty() ? rows[0] : nlohmann::json::array())
            out.push_back(row.value("email", std::string()));
        std::sort(out.begin(), out.end());
        return out;
    };
    // The expected addresses stand in sorted order, as the lambda returns them. This comparison
    // comes first because it proves that both invites exist; without it, a single row for the
    // member would show nothing.
    if (emails(managed) != std::vector<std::string>{kSignedIn.toStdString(), other})
        return fail("the manager does not read the workspace's invites");
    if (emails(member) != std::vector<std::string>{kSignedIn.toStdString()})
        return fail("a plain member reads the team's invites");
    std::printf("walkthrough: a plain member reads only the own invite of the workspace, its manager both\n");
    return true;
}

//! Both invites listed (the shell's own offer of them dismissed); one accepted, one declined.
bool answersInvites(QQuickWindow* window, app::Program& program, const QString& base, const QDir& out)
{
    // Runs from two open invites to none. The accepting half checks the backend, the account menu
    // and the list, in that order, before the other invite is declined.
    QString inviter;
    const QStringList uids = inviteFromAnotherAccount(base, inviter);
    if (uids.size() != 2)
        return fail("the other account's invites were not written");
    // The program's own pull of the workspaces, as at its start: the invited ones come
    // with the invites and name them.
    Future<bool> pulled = programWorkspaces().sync();
    if (!waitFor(pulled))
        return fail("the workspaces' pull did not end");
    if (!openAccount(window, program))
        return false;
    // Both rows have to be there before either is answered. If they are not, the loop below prints
    // what the rows do show, to help explain the failure.
    if (!spin([&] { return inviteRow(window, QStringLiteral("Otto One")) && inviteRow(window, QStringLiteral("Otto Two")); })) {
        for (int i = 0; i < 4; ++i)
            if (QQuickItem* row = find(window, QStringLiteral("inviteRow_%1").arg(i)))
                std::printf("walkthrough: invite row %d shows %s\n", i,
                            qPrintable(row->findChild<QQuickItem*>(QStringLiteral("inviteWorkspaceName"))->property("text").toString()));
        return fail("the account section does not list both invites");
    }
    // The shell's dialog would cover the section in the picture, so it is dismissed and the window
    // left to settle first.
    if (!dismissShellOffer(window, QString()) || !idle(window) || !step(window, out, QStringLiteral("8e-account-invites")))
        return false;

    // The button is looked up inside the named row, since the other row has an accept button of
    // the same name.
    QMetaObject::invokeMethod(inviteRow(window, QStringLiteral("Otto One"))->findChild<QQuickItem*>(QStringLiteral("inviteAccept")),
                              "press");
    // A missing accepted_at and a null one both count as not accepted. Exactly one row is
    // expected, which holds because the colleague's invite to this workspace is written later.
    if (backendRowsWhen(base, "user_invites", {{"organisation_uid", uids[0].toStdString()}}, [](const nlohmann::json& rows) {
            return rows.size() == 1 && !rows[0].value("accepted_at", nlohmann::json()).is_null();
        }).is_null())
        return fail("the accepted invite is not marked accepted on the backend");
    if (!spin([&] { return menuWorkspaces(window).contains(QStringLiteral("Otto One")); }))
        return fail("the accepted workspace is not in the account menu");
    // The row leaves the list separately from the menu's update, so it gets a wait of its own.
    if (!spin([&] { return inviteRow(window, QStringLiteral("Otto One")) == nullptr; }))
        return fail("the accepted invite is still listed");
    // The shell offers what is left after the answer, so its dialog comes up again with the other
    // workspace and has to go before the next press.
    if (!dismissShellOffer(window, QStringLiteral("Otto Two")) || !memberSeesNoTeamInvites(base, inviter, uids[0]))
        return false;

    QMetaObject::invokeMethod(inviteRow(window, QStringLiteral("Otto Two"))->findChild<QQuickItem*>(QStringLiteral("inviteDecline")),
                              "press");
    // Declining removes the row instead of marking it. The wait then returns an empty array, which
    // is not a JSON null, so is_null() still means that the row never went away.
    if (backendRowsWhen(base, "user_invites", {{"organisation_uid", uids[1].toStdString()}}, [](const nlohmann::json& rows) {
            return rows.empty();
        }).is_null())
        return fail("the declined invite is still on the backend");
    // With no invites left the card may be either removed or just hidden; both count as gone.
    if (!spin([&] { return find(window, QStringLiteral("pendingInvitesCard")) == nullptr
                           || !find(window, QStringLiteral("pendingInvitesCard"))->isVisible(); }))
        return fail("the invites card stays after both answers");
    // Checked once and without waiting, as this is something that must not be there after the
    // decline has gone through.
    if (menuWorkspaces(window).contains(QStringLiteral("Otto Two")))
        return fail("the declined workspace is in the account menu");
    std::printf("walkthrough: one invite accepted (its workspace in the account menu), one declined and gone on the backend\n");
    return true;
}

//! The full name edited, read back on the backend and shown again after the window reopens;
//! a country picked from the select popover.
bool editsProfile(QQuickWindow* window, app::Program& program, const QString& base)
{
    // Each change is awaited on the backend before going on. For the name this comes before the
    // window is closed, so the value shown after reopening is one that had been saved.
    if (!submitEditableRow(window, QStringLiteral("accountFullName"), QStringLiteral("Ada Byron Lovelace")))
        return fail("the full name did not open for editing");
    if (userRowWhen(base, [](const nlohmann::json& row) { return row.value("full_name", std::string()) == "Ada Byron Lovelace"; })
            .is_null())
        return fail("the edited full name was not read back on the backend");
    if (!closeSettings(window, program) || !openAccount(window, program))
        return false;
    // The row is created anew on reopening and may fill later, so its value is polled and a
    // missing row is tolerated.
    if (!spin([&] {
            QQuickItem* row = find(window, QStringLiteral("accountFullName"));
            return row && row->property("value").toString() == QStringLiteral("Ada Byron Lovelace");
        }))
        return fail("the edited full name was not kept after reopening");

    // The chooser is opened with a real click, and the text is then typed as keys to narrow its
    // rows.
    clickCentre(window, find(window, QStringLiteral("accountCountry")));
    if (!appears(window, QStringLiteral("selectContent")))
        return fail("the country row opened no chooser");
    typeText(window, QStringLiteral("germany"));
    QQuickItem* germany = nullptr;
    if (!spin([&] {
            // Collected afresh in each round, because the rows can be replaced while the filter
            // takes effect and an earlier pointer might no longer be valid.
            QList<QQuickItem*> rows;
            collect(window->contentItem(), QStringLiteral("selectRow"), rows);
            // A row's item is a JavaScript object, so its label is read through QJSValue. The
            // match is on the start of the label, which allows for further text after the
            // country's name.
            for (QQuickItem* row : rows)
                if (row->property("item").value<QJSValue>().property(QStringLiteral("label")).toString().startsWith(QStringLiteral("Germany")))
                    germany = row;
            return germany != nullptr;
        }))
        return fail("the chooser did not find Germany");
    clickCentre(window, germany);
    // The backend keeps the two-letter code while the section shows the name: picking Germany
    // stores "DE", and the row's value then contains "Germany".
    if (userRowWhen(base, [](const nlohmann::json& row) { return row.value("country", std::string()) == "DE"; }).is_null())
        return fail("the picked country was not read back on the backend");
    if (!spin([&] { return find(window, QStringLiteral("accountCountry"))->property("value").toString().contains(QStringLiteral("Germany")); }))
        return fail("the account section does not show the picked country");
    return true;
}

//! A 1000 × 800 JPEG picked in the real open dialog; the stored object, fetched with curl,
//! is a PNG of at most 512 px as `file` reads it.
bool picksPicture(QQuickWindow* window, const QString& base)
{
    // A picture counts as stored once profile_pic is an object with a path; null or a plain string
    // does not. The row must have no picture beforehand, or the wait would end at once.
    const auto stored = [](const nlohmann::json& r) {
        return r.contains("profile_pic") && r["profile_pic"].is_object() && r["profile_pic"].contains("path");
    };
    if (!pickImageInOpenDialog(window, QStringLiteral("accountPicture")))
        return false;
    // Picking returns as soon as the dialog is accepted, so the upload is awaited here through the
    // user's row.
    const nlohmann::json row = userRowWhen(base, stored);
    if (row.is_null())
        return fail("the picked picture is not on the user's row");
    return isSmallPng(base, row["profile_pic"]);
}

//! The owner's deletion explains the owned workspace before any request is made.
bool deletionExplainsOwnedWorkspace(QQuickWindow* window, const QString& owned)
{
    // \a owned is the name of a workspace the user owns, and the explanation has to contain it.
    if (!pressDangerButton(window, QStringLiteral("accountDangerZone")))
        return fail("the account section has no delete button");
    if (!appears(window, QStringLiteral("confirmationMessage")))
        return fail("deleting the account explained nothing");
    if (!find(window, QStringLiteral("confirmationMessage"))->property("text").toString().contains(owned))
        return fail("the explanation does not name the owned workspace");
    if (!idle(window)) // the dialog's opening transition
        return false;
    // Confirming is expected to close the explanation, which the wait below checks.
    QMetaObject::invokeMethod(find(window, QStringLiteral("confirmButton")), "press");
    return spin([&] { return find(window, QStringLiteral("confirmationMessage")) == nullptr; })
           || fail("the explanation did not close");
}

//! The privacy card hands the policy's address to the desktop's browser.
bool privacyOpensInBrowser(QQuickWindow* window)
{
    // Has to exist before the button is pressed, since it gathers the addresses that would go to
    // the browser.
    OpenedUrls browser;
    // Switches the section inside the window that is already open, through the screen's navigation
    // object, so settingsScreen must be present.
    QObject* navigation = find(window, QStringLiteral("settingsScreen"))->property("navigation").value<QObject*>();
    QMetaObject::invokeMethod(navigation, "select", Q_ARG(QString, QStringLiteral("privacy")));
    if (!appears(window, QStringLiteral("legalCard_privacy")))
        return fail("the privacy section shows no policy card");
    QMetaObject::invokeMethod(find(window, QStringLiteral("legalCard_privacy"))->findChild<QQuickItem*>(QStringLiteral("legalCardAction")),
                              "press");
    // Exactly one address is expected; a press that opened two would not pass.
    if (!spin([&] { return browser.urls.size() == 1; }))
        return fail("the privacy policy did not reach the browser");
    if (browser.urls[0].scheme() != QStringLiteral("https") || !browser.urls[0].path().contains(QStringLiteral("privacy")))
        return fail("the browser was handed another address");
    std::printf("walkthrough: the browser was handed %s\n", qPrintable(browser.urls[0].toString()));
    return true;
}

} // namespace

bool pickImageInOpenDialog(QQuickWindow* window, const QString& opener)
{
    // Static, so the folder outlives this call: the program may still be reading the file after
    // the dialog is accepted. It is removed when the process ends.
    static QTemporaryDir folder;
    // Larger than 512 px on both sides and saved as JPEG, so a small PNG in storage shows that the
    // picture was both scaled and converted. Fitted to 512 px with its proportions kept, it would
    // be about 512 by 410.
    QImage picture(1000, 800, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // The file is named after the opener, so pictures picked through different items do not
    // overwrite each other.
    const QString path = folder.filePath(opener + QStringLiteral(".jpg"));
    if (!folder.isValid() || !picture.save(path, "JPEG"))
        return fail("could not write the picture to pick");
    // Pressed as assistive technology presses it.
    QList<QQuickItem*> shown;
    collect(window->contentItem(), opener, shown);
    QAccessibleInterface* button = shown.isEmpty() ? nullptr : QAccessible::queryAccessibleInterface(shown.front());
    // An item without an accessible interface, or with one that offers no actions, cannot be
    // pressed this way and is reported as such.
    if (!button || !button->actionInterface())
        return fail("the picture's item cannot be pressed");
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QFileDialog* dialog = nullptr;
    // The dialog may open only after the press has returned, so it is polled for.
    if (!spin([&] { return (dialog = openFileDialog()) != nullptr; }))
        return fail("the picture opened no open dialog");
    // The picture's path typed into the dialog's name field, then Open.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // This is the name field of Qt's own widget dialog; a native dialog of the platform would not
    // have it.
    if (!field)
        return fail("the open dialog has no name field");
    field->setText(path);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object. True
    // is returned once the path is handed over; the caller waits for the effect.
    QMetaObject::invokeMethod(dialog, "accept");
    return true;
}

bool isSmallPng(const QString& base, const nlohmann::json& file)
{
    // The stored value comes from the backend, so its form is checked before the path is read as a
    // string.
    if (!file.is_object() || !file.contains("path") || !file["path"].is_string())
        return fail("the stored picture names no object");
    // Bucket "users" and path "a/b" give "<base>/storage/v1/object/users/a/b"; "users" is also the
    // bucket when none is named.
    const QString object = QStringLiteral("%1/storage/v1/object/%2/%3")
                               .arg(base, QString::fromStdString(file.value("bucket", std::string("users"))),
                                    QString::fromStdString(file["path"].get<std::string>()));
    QTemporaryDir folder;
    const QString fetched = folder.filePath(QStringLiteral("stored"));
    // Fetched as the signed-in user, with the program's current access token; without a session
    // the token is empty.
    const std::optional<supabase::Session> session = programBackend().session();
    const QString token = session ? QString::fromStdString(session->accessToken) : QString();
    // With -f curl ends with an error code when the server answers with an error status, so an
    // error page is not saved and examined as the picture.
    if (runTool(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-o"), fetched, QStringLiteral("-H"),
                                         QStringLiteral("Authorization: Bearer ") + token, object})
        != 0)
        return fail("curl could not fetch the stored picture");
    // With -b the output leaves out the file's name and so begins with the type, which the
    // anchored pattern needs. The type is judged by content: the fetched file has no extension.
    QByteArray kind;
    runTool(QStringLiteral("file"), {QStringLiteral("-b"), fetched}, &kind);
    const QRegularExpressionMatch png
        = QRegularExpression(QStringLiteral("^PNG image data, (\\d+) x (\\d+)")).match(QString::fromUtf8(kind));
    // 512 by 410 passes and 513 by 410 does not. The text from `file` ends in a newline of its
    // own, so neither printf adds one.
    if (!png.hasMatch() || png.captured(1).toInt() > 512 || png.captured(2).toInt() > 512)
        return std::printf("walkthrough: file says %s", kind.constData()), fail("the stored picture is not a PNG of at most 512 px");
    std::printf("walkthrough: the picked JPEG is stored as %s", kind.constData());
    return true;
}

// Looks for the button inside \a zone, so a danger button elsewhere is not pressed. It returns
// false without reporting when the zone or button is missing, which leaves the message to the
// caller.
bool pressDangerButton(QQuickWindow* window, const QString& zone)
{
    QQuickItem* found = find(window, zone);
    QQuickItem* button = found ? found->findChild<QQuickItem*>(QStringLiteral("settingsDangerButton")) : nullptr;
    return button && QMetaObject::invokeMethod(button, "press");
}

// Sets the field's text directly, without key presses. The field is looked up right after
// startEditing, with no wait, and by a name shared between rows, so no other row should be in
// editing. True means submitted, not saved; the caller checks the backend.
bool submitEditableRow(QQuickWindow* window, const QString& row, const QString& text)
{
    QQuickItem* editable = find(window, row);
    QMetaObject::invokeMethod(editable, "startEditing");
    QQuickItem* field = find(window, QStringLiteral("settingsEditableRowField"));
    if (!field)
        return false;
    field->setProperty("text", text);
    QMetaObject::invokeMethod(editable, "submit");
    return true;
}

// Expects the settings window to be open over the chat home with the user signed in, since closing
// it is the first step. answersInvites() opens the account section again, and the scenes after it
// work in that open section.
bool accountInSettings(QQuickWindow* window, app::Program& program, const QString& base, const QString& owned,
                       const QDir& out)
{
    if (!closeSettings(window, program) || !answersInvites(window, program, base, out) || !editsProfile(window, program, base) || !picksPicture(window, base))
        return false;
    // Taken after the edits, so both themes show the changed name, country and picture.
    if (!idle(window) || !shotsBothThemes(window, out, QStringLiteral("onboarding-8f-account")))
        return false;
    // The narrow outcome is stored and the width set back before it is tested, so a failed picture
    // does not leave the window narrow.
    window->resize(560, 800);
    const bool narrow = idle(window) && shot(window, out, QStringLiteral("onboarding-8f-account-560"));
    window->resize(1280, 800);
    // The privacy scene comes last because it leaves the account section, which the deletion scene
    // needs on screen.
    if (!narrow || !deletionExplainsOwnedWorkspace(window, owned) || !privacyOpensInBrowser(window))
        return false;
    return true;
}

} // namespace pellum::test::walkthrough
