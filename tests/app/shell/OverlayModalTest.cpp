/*
 * Drives the shell overlay, which shows one thing at a time: a device approval or the modal for
 * pending workspace invitations. Faked accounts, hooks and a test router stand around it and
 * record what it asks for. A test sets up the fakes, calls the overlay or the modal, lets settle()
 * run the asynchronous steps to their end, then compares the recorded calls, the tracked events
 * and the current route. Without settle() between an action and its check, the check would read
 * the state too early.
 */
#include "app/shell/InviteModalModel.h"
#include "app/shell/ShellOverlay.h"
#include "tests/app/shell/ShellFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace pellum::test {

using app::InviteModalModel;
using app::ShellOverlay;

// The overlay is built in SetUp() but not started, so that a test can first fill the pending
// invitations or send a request and have both waiting when start() runs.
struct OverlayFixture : ::testing::Test
{
    std::shared_ptr<FakeAccounts> accounts = std::make_shared<FakeAccounts>();
    QStringList tracked;
    analytics::AnalyticsProperties lastTracked;
    QStringList approvals;
    // One entry per openDeviceApproval call, in step with approvals: completing entry 0 answers
    // approvals[0]. An approval stays open until the test completes its entry.
    std::deque<Completer<bool>> approvalResults;
    bool failProfileRefresh = false;
    // Declared above the overlay, as is nav, because the overlay is given a reference to the host
    // and a pointer to the router and must be destroyed before them.
    std::unique_ptr<app::ShellHost> host;
    TestRouter nav;
    std::unique_ptr<ShellOverlay> overlay;

    void SetUp() override
    {
        app::ShellHooks hooks;
        hooks.track = [this](analytics::AnalyticsEvent e, const analytics::AnalyticsProperties& p) {
            // Each event becomes its wire name, a space and the workspace uid, as in
            // "workspace_invite_dismissed w1". Without an org_uid the trailing space stays.
            tracked << analytics::wireName(e) + QLatin1Char(' ') + p.value(QStringLiteral("org_uid")).text().value_or(QString());
            lastTracked = p;
        };
        // The account that approval requests are matched against; a request for another user id is
        // ignored.
        hooks.chatUserId = [] { return QStringLiteral("@me:example.org"); };
        hooks.openDeviceApproval = [this](const QString& flow, const QString&) {
            approvals << flow;
            approvalResults.emplace_back();
            return approvalResults.back().future();
        };
        hooks.syncCurrentUser = [this] {
            // The flag is read at each call, so a test may set it after SetUp() has installed the
            // hook.
            return failProfileRefresh ? Future<void>::failed(std::make_exception_ptr(BackendError("profile down")))
                                      : Future<void>::ready();
        };
        host = shellHost(accounts, hooks);
        nav.router.go(QStringLiteral("/home/chat"));
        overlay = std::make_unique<ShellOverlay>(*host);
        overlay->setRouter(&nav.router);
    }
    void TearDown() override
    {
        // Lets work already under way finish while the overlay still exists; the second settle()
        // runs what its destruction leaves queued, while the fakes are still alive.
        settle();
        overlay.reset();
        settle();
    }
    // Null while no modal is shown. The modal can go away during settle(), so tests that use it
    // across one hold it in a QPointer or ask again.
    InviteModalModel* modal() { return overlay->inviteModal(); }
    void start()
    {
        overlay->start();
        settle();
    }
};

TEST_F(OverlayFixture, NothingPendingShowsNothing)
{
    start();
    EXPECT_EQ(modal(), nullptr);
    EXPECT_FALSE(overlay->busy());
}

TEST_F(OverlayFixture, ApprovalComesBeforeTheInvitationModal)
{
    accounts->pending = {invite(1, QStringLiteral("w1"), QStringLiteral("Acme"))};
    // Sent before start(), so the invitation and the request compete for the first turn. The modal
    // has to stay null until the approval is answered.
    overlay->verificationRequested(QStringLiteral("@me:example.org"), QStringLiteral("flow-1"));
    start();
    EXPECT_EQ(approvals, QStringList{QStringLiteral("flow-1")});
    EXPECT_EQ(modal(), nullptr);
    QSignalSpy connected(overlay.get(), &ShellOverlay::deviceConnected);
    approvalResults[0].complete(true);
    settle();
    EXPECT_EQ(connected.count(), 1);
    ASSERT_NE(modal(), nullptr);
    EXPECT_EQ(modal()->workspaceName(), QStringLiteral("Acme"));
}

TEST_F(OverlayFixture, AFailedOrCancelledApprovalShowsNoSnackbar)
{
    start();
    overlay->verificationRequested(QStringLiteral("@me:example.org"), QStringLiteral("flow-1"));
    QSignalSpy connected(overlay.get(), &ShellOverlay::deviceConnected);
    // False stands for an approval that ended without a connected device: no deviceConnected
    // signal, yet the overlay must be free again.
    approvalResults[0].complete(false);
    settle();
    EXPECT_EQ(connected.count(), 0);
    EXPECT_FALSE(overlay->busy());
}

TEST_F(OverlayFixture, OnlyTheLatestRequestAfterTheModalIsShown)
{
    accounts->pending = {invite(1, QStringLiteral("w1"), QStringLiteral("Acme"))};
    start();
    ASSERT_NE(modal(), nullptr);
    overlay->verificationRequested(QStringLiteral("@me:example.org"), QStringLiteral("flow-1"));
    // The modal is open, so requests wait, and there is room for one only: flow-2 replaces flow-1
    // and is the one opened after the modal closes.
    overlay->verificationRequested(QStringLiteral("@me:example.org"), QStringLiteral("flow-2"));
    EXPECT_TRUE(approvals.isEmpty());
    modal()->decline();
    settle();
    EXPECT_EQ(approvals, QStringList{QStringLiteral("flow-2")});
}

TEST_F(OverlayFixture, ARequestCancelledBeforeItShowsIsDropped)
{
    accounts->pending = {invite(1, QStringLiteral("w1"), QStringLiteral("Acme"))};
    start();
    overlay->verificationRequested(QStringLiteral("@me:example.org"), QStringLiteral("flow-1"));
    // A cancellation carries a flow id: this one names a flow that is not waiting, the next one
    // the flow that is.
    overlay->verificationCancelled(QStringLiteral("@me:example.org"), QStringLiteral("other-flow"));
    overlay->verificationCancelled(QStringLiteral("@me:example.org"), QStringLiteral("flow-1"));
    // Emptied so that closing the modal leaves nothing to show; otherwise busy() below could be
    // true because of the invitation.
    accounts->pending.clear();
    modal()->decline();
    settle();
    EXPECT_TRUE(approvals.isEmpty());
    EXPECT_FALSE(overlay->busy());
}

TEST_F(OverlayFixture, RequestsForAnotherAccountAreNotOffered)
{
    start();
    LogCapture log;
    overlay->verificationRequested(QStringLiteral("@someone-else:example.org"), QStringLiteral("flow-1"));
    settle();
    EXPECT_TRUE(approvals.isEmpty());
    EXPECT_TRUE(log.contains("APP SHELL: ignoring a device approval request for another account"));
}

TEST_F(OverlayFixture, AfterAChatInitFailureApprovalsAreNotOfferedButInvitesAre)
{
    start();
    // Approvals depend on chat, invitations do not: after this call a request is dropped, while a
    // change in the invitations still opens the modal.
    overlay->chatInitFailed();
    overlay->verificationRequested(QStringLiteral("@me:example.org"), QStringLiteral("flow-1"));
    accounts->changeInvites({invite(1, QStringLiteral("w1"), QStringLiteral("Acme"))});
    settle();
    EXPECT_TRUE(approvals.isEmpty());
    EXPECT_NE(modal(), nullptr);
}

TEST_F(OverlayFixture, ADismissedModalWaitsUntilTheInvitationsChange)
{
    accounts->pending = {invite(1, QStringLiteral("w1"), QStringLiteral("Acme"))};
    start();
    ASSERT_NE(modal(), nullptr);
    modal()->dismiss();
    settle();
    EXPECT_EQ(modal(), nullptr);
    EXPECT_EQ(tracked, QStringList{QStringLiteral("workspace_invite_dismissed w1")});
    accounts->notify(); // the same list again: held back
    settle();
    EXPECT_EQ(modal(), nullptr);
    // A second invitation makes the list differ from the dismissed one, so the modal returns with
    // both: the dismissed invitation is shown again, hence a count of 2.
    accounts->changeInvites({invite(1, QStringLiteral("w1"), QStringLiteral("Acme")), invite(2, QStringLiteral("w2"))});
    settle();
    ASSERT_NE(modal(), nullptr);
    EXPECT_EQ(modal()->count(), 2);
}

struct ModalFixture : OverlayFixture
{
    // A failed ASSERT leaves only this helper, not the test that called it. Callers that must stop
    // there wrap the call in ASSERT_NO_FATAL_FAILURE.
    void openWith(std::vector<app::InviteEntry> invites)
    {
        accounts->pending = std::move(invites);
        start();
        ASSERT_NE(modal(), nullptr);
    }
    //! A fresh overlay showing one invitation to "w1" (not listed yet) while "w0" is the
    //! current workspace; leaving it would keep \a unsent changes unsent.
    void openAnInvitationAwayFromW0(int unsent)
    {
        // The old overlay goes first, so that it cannot react while the accounts are rearranged.
        // The host and the fakes are reused, which is why the recorded calls are cleared; tracked
        // is not, so it adds up over several uses in one test.
        overlay.reset();
        settle();
        accounts->workspaces = {{QStringLiteral("w0"), QStringLiteral("Home"), {}}};
        // What a fetch can find, apart from the workspaces already listed. Joining w1 therefore
        // needs a "fetch:w1" before the switch.
        accounts->remote = {{QStringLiteral("w1"), QStringLiteral("Acme"), {}}};
        accounts->currentUid = QStringLiteral("w0");
        accounts->calls.clear();
        accounts->unsentOnLeaving = unsent;
        nav.router.go(QStringLiteral("/home/chat"));
        overlay = std::make_unique<ShellOverlay>(*host);
        overlay->setRouter(&nav.router);
        openWith({invite(1, QStringLiteral("w1"), QStringLiteral("Acme"))});
    }
};

TEST_F(ModalFixture, OneInvitationJoinSwitchesAndRestarts)
{
    accounts->remote = {{QStringLiteral("w1"), QStringLiteral("Acme"), {}}};
    openWith({invite(1, QStringLiteral("w1"), QStringLiteral("Acme"))});
    EXPECT_EQ(modal()->count(), 1);
    QPointer<InviteModalModel> m = modal();
    // The list is emptied before the last answer, so that the overlay has no invitation to show
    // once this modal closes.
    accounts->pending.clear();
    m->accept();
    settle();
    // The order matters: accept the invitation, fetch the workspace because it is not listed yet,
    // then switch to it. The restart shows as the route /splash.
    EXPECT_EQ(accounts->calls, (QStringList{QStringLiteral("accept:1"), QStringLiteral("fetch:w1"), QStringLiteral("switch:w1")}));
    EXPECT_EQ(tracked, QStringList{QStringLiteral("workspace_invite_accepted w1")});
    EXPECT_EQ(lastTracked, (analytics::AnalyticsProperties{{QStringLiteral("org_uid"), "w1"},
                                                          {QStringLiteral("org_name"), "Acme"},
                                                          {QStringLiteral("surface"), "invite_modal"}}));
    EXPECT_EQ(nav.router.location(), QStringLiteral("/splash"));
    EXPECT_EQ(modal(), nullptr);
}

TEST_F(ModalFixture, JoinFirstDeclineTheRestSwitchesToTheJoined)
{
    // Already listed, so the calls below hold no "fetch:w1", unlike in the test above.
    accounts->workspaces = {{QStringLiteral("w1"), QStringLiteral("Acme"), {}}};
    openWith({invite(1, QStringLiteral("w1"), QStringLiteral("Acme")), invite(2, QStringLiteral("w2"), QStringLiteral("B")),
              invite(3, QStringLiteral("w3"), QStringLiteral("C"))});
    QPointer<InviteModalModel> m = modal();
    QStringList counters;
    // currentIndex() starts at 0 and count() keeps the answered invitations, so the three readings
    // are 1/3, 2/3 and 3/3.
    counters << QStringLiteral("%1/%2").arg(m->currentIndex() + 1).arg(m->count());
    m->accept();
    settle();
    counters << QStringLiteral("%1/%2").arg(m->currentIndex() + 1).arg(m->count());
    m->decline();
    settle();
    counters << QStringLiteral("%1/%2").arg(m->currentIndex() + 1).arg(m->count());
    // Joined w1 two answers ago, but the switch waits for the last invitation; switching at once
    // would cut off the remaining ones.
    EXPECT_EQ(nav.router.location(), QStringLiteral("/home/chat"));
    accounts->pending.clear();
    m->decline();
    settle();
    EXPECT_EQ(counters, (QStringList{QStringLiteral("1/3"), QStringLiteral("2/3"), QStringLiteral("3/3")}));
    EXPECT_EQ(accounts->calls, (QStringList{QStringLiteral("accept:1"), QStringLiteral("decline:2"),
                                            QStringLiteral("decline:3"), QStringLiteral("switch:w1")}));
    EXPECT_EQ(nav.router.location(), QStringLiteral("/splash"));
}

TEST_F(ModalFixture, DecliningEverythingStaysWhereItWas)
{
    openWith({invite(1, QStringLiteral("w1"), QStringLiteral("Acme")), invite(2, QStringLiteral("w2"), QStringLiteral("B"))});
    QPointer<InviteModalModel> m = modal();
    m->decline();
    settle();
    accounts->pending.clear();
    m->decline();
    settle();
    // With nothing joined there is no switch, so the calls end at the declines and the route
    // stays.
    EXPECT_EQ(accounts->calls, (QStringList{QStringLiteral("decline:1"), QStringLiteral("decline:2")}));
    EXPECT_EQ(nav.router.location(), QStringLiteral("/home/chat"));
    EXPECT_EQ(modal(), nullptr);
    EXPECT_EQ(tracked, (QStringList{QStringLiteral("workspace_invite_declined w1"), QStringLiteral("workspace_invite_declined w2")}));
}

TEST_F(ModalFixture, AFailedAnswerStaysOnTheInvitationWithTheError)
{
    accounts->failAccept = true;
    openWith({invite(1, QStringLiteral("w1"), QStringLiteral("Acme")), invite(2, QStringLiteral("w2"), QStringLiteral("B"))});
    QSignalSpy failed(modal(), &InviteModalModel::failed);
    modal()->accept();
    settle();
    ASSERT_EQ(failed.count(), 1);
    // The signal carries the key of the text to show, then the backend's own message.
    EXPECT_EQ(failed[0][0].toString(), QStringLiteral("auth.invitation.error_join_failed"));
    EXPECT_EQ(failed[0][1].toString(), QStringLiteral("invite expired"));
    // The modal must be usable again after the failure: same invitation, not marked as answered,
    // no action in progress. The decline below relies on this.
    EXPECT_EQ(modal()->currentIndex(), 0);
    EXPECT_FALSE(modal()->answered());
    EXPECT_TRUE(modal()->busyAction().isEmpty());
    accounts->failDecline = true;
    modal()->decline();
    settle();
    ASSERT_EQ(failed.count(), 2);
    EXPECT_EQ(failed[1][0].toString(), QStringLiteral("auth.invitation.error_decline_failed"));
    // Events are tracked for answers that succeeded, and both failed here.
    EXPECT_TRUE(tracked.isEmpty());
}

TEST_F(ModalFixture, AJoinWhoseProfileRefreshFailsStillMovesOn)
{
    // The join itself succeeds and only the refresh after it fails. That is logged and not
    // reported as a failed answer, since the user is already a member of w1.
    failProfileRefresh = true;
    openWith({invite(1, QStringLiteral("w1"), QStringLiteral("Acme")), invite(2, QStringLiteral("w2"), QStringLiteral("B"))});
    QSignalSpy failed(modal(), &InviteModalModel::failed);
    LogCapture log;
    modal()->accept();
    settle();
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(modal()->currentIndex(), 1);
    EXPECT_EQ(modal()->joinedWorkspaceUid(), QStringLiteral("w1"));
    EXPECT_TRUE(log.contains("APP SHELL: profile refresh after joining failed"));
}

TEST_F(ModalFixture, ALateWorkspaceNameForAPassedInvitationIsIgnored)
{
    // Set before opening, because an invitation without a workspace name starts its fetch as soon
    // as it is shown. Held fetches stay open until the test completes them.
    accounts->holdFetches = true;
    openWith({invite(1, QStringLiteral("w1")), invite(2, QStringLiteral("w2"))});
    EXPECT_TRUE(modal()->workspaceName().isEmpty()); // reads as the loading text
    ASSERT_EQ(accounts->heldFetches.size(), 1u);
    modal()->decline();
    settle();
    EXPECT_EQ(modal()->currentIndex(), 1);
    // Answers the fetch for w1 while w2 is shown. Applying it would put "Late" on the wrong
    // invitation, so the name has to stay empty until the fetch for w2 ends.
    accounts->heldFetches[0].second.complete(app::WorkspaceEntry{QStringLiteral("w1"), QStringLiteral("Late"), {}});
    settle();
    EXPECT_TRUE(modal()->workspaceName().isEmpty());
    ASSERT_EQ(accounts->heldFetches.size(), 2u);
    accounts->heldFetches[1].second.complete(app::WorkspaceEntry{QStringLiteral("w2"), QStringLiteral("Globex"), {}});
    settle();
    EXPECT_EQ(modal()->workspaceName(), QStringLiteral("Globex"));
}

TEST_F(ModalFixture, AJoinThatWouldLeaveChangesUnsentWaitsForTheUsersAnswer)
{
    struct Row
    {
        const char* name;
        int unsent;
        bool leave;
        QStringList calls;
        QString current;
        QString location;
    };
    const QStringList joined{QStringLiteral("accept:1"), QStringLiteral("fetch:w1")};
    // Each row gives the number of unsent changes, the user's answer, and the calls, workspace and
    // route expected. With 0 unsent no question is asked, so the answer in the first row is not
    // used.
    const Row rows[] = {
        {"nothing left: no question", 0, false, joined + QStringList{QStringLiteral("switch:w1")}, QStringLiteral("w1"),
         QStringLiteral("/splash")},
        {"staying keeps the workspace", 3, false, joined + QStringList{QStringLiteral("ask:3")}, QStringLiteral("w0"),
         QStringLiteral("/home/chat")},
        {"leaving anyway switches", 3, true, joined + QStringList{QStringLiteral("ask:3"), QStringLiteral("switch:w1")},
         QStringLiteral("w1"), QStringLiteral("/splash")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(openAnInvitationAwayFromW0(row.unsent));
        QPointer<InviteModalModel> m = modal();
        QSignalSpy asked(m.data(), &InviteModalModel::unsentChanged);
        accounts->pending.clear();

        m->accept();
        settle();
        if (row.unsent > 0) {
            // The modal must survive the accept here, as it carries the question; the calls on m
            // below would otherwise go through a null pointer.
            ASSERT_FALSE(m.isNull());
            EXPECT_EQ(m->unsentCount(), row.unsent);
            EXPECT_TRUE(m->isOpen()) << "the modal waits with the question";
            EXPECT_EQ(accounts->currentUid, QStringLiteral("w0")) << "nothing switched while the question is open";
            EXPECT_EQ(nav.router.location(), QStringLiteral("/home/chat"));
            // False keeps w0 current although w1 has been joined; true goes on to the switch.
            m->answerUnsent(row.leave);
            settle();
        }
        // The count changes twice when there is a question: from 0 to 3 as it is asked and back as
        // it is answered.
        EXPECT_EQ(asked.count(), row.unsent > 0 ? 2 : 0) << "asked once and answered, or not at all";
        EXPECT_EQ(accounts->calls, row.calls);
        EXPECT_EQ(accounts->currentUid, row.current);
        EXPECT_EQ(nav.router.location(), row.location);
        EXPECT_EQ(modal(), nullptr) << "the modal closes either way";
    }
}

TEST_F(ModalFixture, AModalClosedOrRemovedWithAnOpenQuestionStays)
{
    // Both ways of ending the modal without an answer count as staying: the calls stop at "ask:1"
    // and no "switch:w1" follows.
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed with the shell" : "dismissed");
        ASSERT_NO_FATAL_FAILURE(openAnInvitationAwayFromW0(1));
        QPointer<InviteModalModel> m = modal();
        m->accept();
        settle();
        ASSERT_FALSE(m.isNull());
        ASSERT_EQ(m->unsentCount(), 1);
        if (removed)
            overlay.reset();
        else
            m->dismiss();
        settle();
        // Checked only while the overlay exists: modal() goes through the overlay pointer, which
        // is null after the reset.
        if (!removed) {
            EXPECT_EQ(modal(), nullptr) << "the overlay lets go of the closed modal";
        }
        EXPECT_EQ(accounts->currentUid, QStringLiteral("w0"));
        EXPECT_EQ(accounts->calls, (QStringList{QStringLiteral("accept:1"), QStringLiteral("fetch:w1"), QStringLiteral("ask:1")}));
        EXPECT_EQ(nav.router.location(), QStringLiteral("/home/chat"));
    }
}

TEST_F(ModalFixture, DismissingAfterAnAnswerTracksOnlyTheShownOne)
{
    openWith({invite(1, QStringLiteral("w1"), QStringLiteral("Acme")), invite(2, QStringLiteral("w2"), QStringLiteral("B"))});
    modal()->decline();
    settle();
    modal()->dismiss();
    settle();
    // w1 was answered and has its declined event; the dismissal is recorded for w2 alone, the
    // invitation on screen at that moment.
    EXPECT_EQ(tracked, (QStringList{QStringLiteral("workspace_invite_declined w1"),
                                    QStringLiteral("workspace_invite_dismissed w2")}));
}

} // namespace pellum::test
