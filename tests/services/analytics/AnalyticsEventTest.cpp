/*
 * Checks the analytics event catalogue against a second, hand-written copy of it, so a renamed,
 * reordered, added or dropped event fails here before it reaches the wire. The table is indexed by
 * position: row i describes the event whose enum value is i, and the first test walks both in
 * step. For each event it goes from enum to wire name, from enum to text form, and from wire name
 * back to enum. The second test spells out a few of the same facts as literals, independent of the
 * table.
 */
#include "services/analytics/models/AnalyticsEvent.h"

#include <gtest/gtest.h>

#include <set>

using namespace pellum::analytics;

namespace {

// One row of the expected catalogue. The row's index is part of the expectation, because the first
// test compares it with the enum value; a new event therefore needs its row at the matching
// position, not simply at the end.
struct Member
{
    // The text that goes out with the event and the one form that analyticsEventNamed accepts. Two
    // rows start with a dollar sign, which belongs to the name and must be kept.
    const char* wire;
    // The enum member's identifier in camel case. It appears after "AnalyticsEvent." in the text
    // form, and it must not be accepted as a wire name.
    const char* name;
};

// The catalogue in its order: each member's wire name and the member's own name, written
// out rather than derived so that a slip in either shows.
const Member kMembers[] = {
    {"sign_in_code_requested", "signInCodeRequested"},
    {"user_sign_in_failed", "userSignInFailed"},
    {"user_signed_in", "userSignedIn"},
    {"user_signed_up", "userSignedUp"},
    {"user_sign_up_failed", "userSignUpFailed"},
    {"user_signed_out", "userSignedOut"},
    {"user_sign_out_finished", "userSignOutFinished"},
    {"account_deleted", "accountDeleted"},
    {"account_delete_failed", "accountDeleteFailed"},
    {"account_delete_cancelled", "accountDeleteCancelled"},
    {"profile_updated", "profileUpdated"},
    {"settings_section_viewed", "settingsSectionViewed"},
    {"legal_document_opened", "legalDocumentOpened"},
    {"permission_requested", "permissionRequested"},
    {"notification_opened", "notificationOpened"},
    {"update_gate_shown", "updateGateShown"},
    {"update_gate_acted", "updateGateActed"},
    {"workspace_created", "workspaceCreated"},
    {"workspace_updated", "workspaceUpdated"},
    {"workspace_deleted", "workspaceDeleted"},
    {"workspace_delete_cancelled", "workspaceDeleteCancelled"},
    {"workspace_switched", "workspaceSwitched"},
    {"workspace_invite_sent", "workspaceInviteSent"},
    {"workspace_invite_revoked", "workspaceInviteRevoked"},
    {"workspace_invite_accepted", "workspaceInviteAccepted"},
    {"workspace_invite_declined", "workspaceInviteDeclined"},
    {"workspace_invite_dismissed", "workspaceInviteDismissed"},
    {"chat_network_requested", "chatNetworkRequested"},
    {"chat_network_connected", "chatNetworkConnected"},
    {"chat_network_connect_failed", "chatNetworkConnectFailed"},
    {"chat_network_code_refreshed", "chatNetworkCodeRefreshed"},
    {"chat_network_code_copied", "chatNetworkCodeCopied"},
    {"chat_network_method_switched", "chatNetworkMethodSwitched"},
    {"chat_network_instructions_switched", "chatNetworkInstructionsSwitched"},
    {"chat_network_disconnected", "chatNetworkDisconnected"},
    {"chat_network_disconnect_failed", "chatNetworkDisconnectFailed"},
    {"chat_network_disconnect_cancelled", "chatNetworkDisconnectCancelled"},
    {"chat_network_state_changed", "chatNetworkStateChanged"},
    {"chat_network_first_room_received", "chatNetworkFirstRoomReceived"},
    {"chat_network_sync_completed", "chatNetworkSyncCompleted"},
    {"chat_network_activity_summarized", "chatNetworkActivitySummarized"},
    {"recovery_key_revealed", "recoveryKeyRevealed"},
    {"recovery_key_copied", "recoveryKeyCopied"},
    {"recovery_key_downloaded", "recoveryKeyDownloaded"},
    {"recovery_key_confirmed", "recoveryKeyConfirmed"},
    {"recovery_key_confirm_dismissed", "recoveryKeyConfirmDismissed"},
    {"device_verification_requested", "deviceVerificationRequested"},
    {"device_verification_emojis_compared", "deviceVerificationEmojisCompared"},
    {"device_verified", "deviceVerified"},
    {"device_verification_failed", "deviceVerificationFailed"},
    {"device_approval_received", "deviceApprovalReceived"},
    {"device_approval_answered", "deviceApprovalAnswered"},
    {"device_approval_completed", "deviceApprovalCompleted"},
    {"chat_devices_viewed", "chatDevicesViewed"},
    {"chat_rooms_first_received", "chatRoomsFirstReceived"},
    {"chat_sync_failed", "chatSyncFailed"},
    {"chat_started", "chatStarted"},
    {"chat_start_failed", "chatStartFailed"},
    {"chat_first_opened", "chatFirstOpened"},
    {"chat_message_first_sent", "chatMessageFirstSent"},
    {"chat_message_send_failed", "chatMessageSendFailed"},
    {"voice_send", "voiceSend"},
    {"chat_draft_rewritten", "chatDraftRewritten"},
    {"chat_usage_summarized", "chatUsageSummarized"},
    {"collection_created", "collectionCreated"},
    {"collection_create_failed", "collectionCreateFailed"},
    {"collection_deleted", "collectionDeleted"},
    {"collection_delete_failed", "collectionDeleteFailed"},
    {"collection_delete_cancelled", "collectionDeleteCancelled"},
    {"collection_field_added", "collectionFieldAdded"},
    {"collection_field_deleted", "collectionFieldDeleted"},
    {"records_exported", "recordsExported"},
    {"records_export_failed", "recordsExportFailed"},
    {"collection_usage_summarized", "collectionUsageSummarized"},
    {"collections_summarized", "collectionsSummarized"},
    {"record_first_saved", "recordFirstSaved"},
    {"record_draft_reviewed", "recordDraftReviewed"},
    {"draft_decline_reason", "draftDeclineReason"},
    {"ai_record_edited", "aiRecordEdited"},
    {"update_fields_rejected", "updateFieldsRejected"},
    {"review_decision_synced", "reviewDecisionSynced"},
    {"record_push_refused", "recordPushRefused"},
    {"record_sent", "recordSent"},
    {"record_send_failed", "recordSendFailed"},
    {"autopilot_enabled", "autopilotEnabled"},
    {"autopilot_updated", "autopilotUpdated"},
    {"autopilot_disabled", "autopilotDisabled"},
    {"autopilot_settings_opened", "autopilotSettingsOpened"},
    {"autopilot_details_opened", "autopilotDetailsOpened"},
    {"autopilot_tab_viewed", "autopilotTabViewed"},
    {"autopilot_run_requested", "autopilotRunRequested"},
    {"autopilot_run_completed", "autopilotRunCompleted"},
    {"autopilot_run_skipped", "autopilotRunSkipped"},
    {"ai_chat_opened", "aiChatOpened"},
    {"ai_turn_ended", "aiTurnEnded"},
    {"ai_response_rated", "aiResponseRated"},
    {"ai_conversation_reset", "aiConversationReset"},
    {"ai_result_opened", "aiResultOpened"},
    {"ai_terms_answered", "aiTermsAnswered"},
    {"collection_plan_shown", "collectionPlanShown"},
    {"collection_plan_answered", "collectionPlanAnswered"},
    {"records_offer_answered", "recordsOfferAnswered"},
    {"$ai_trace", "aiTrace"},
    {"$ai_span", "aiSpan"},
    {"flow_started", "flowStarted"},
    {"flow_step_viewed", "flowStepViewed"},
    {"flow_cancelled", "flowCancelled"},
};

} // namespace

// Ties four things together for each event: its enum value, its wire name, its text form and the
// reverse lookup. The checks inside the loop are EXPECTs, so one run reports every row that is
// off, and the streamed index tells which one.
TEST(AnalyticsEvent, EveryMemberHasItsWireNameAndTextForm)
{
    // This has to be an ASSERT: the loop below runs to kAnalyticsEventCount and indexes kMembers
    // with the same i, so a table shorter than the catalogue would be read past its end.
    ASSERT_EQ(std::size(kMembers), kAnalyticsEventCount);
    // Collects the wire names to find duplicates. A set keeps one copy of equal names, so its
    // final size falls below the event count as soon as two events share one.
    std::set<QString> seen;
    for (std::size_t i = 0; i < kAnalyticsEventCount; ++i) {
        const AnalyticsEvent event = allAnalyticsEvents()[i];
        // The enum value must equal the position in the list. For example, signInCodeRequested is
        // row 0 and must have value 0; inserting an event in the middle shifts all later rows and
        // has to be done in the table too.
        EXPECT_EQ(static_cast<std::size_t>(event), i) << "the members keep the catalogue's order";
        EXPECT_EQ(wireName(event), QString::fromLatin1(kMembers[i].wire)) << i;
        EXPECT_EQ(toString(event), QStringLiteral("AnalyticsEvent.") + QString::fromLatin1(kMembers[i].name)) << i;
        // The round trip: the name produced from an event must find that same event again. With
        // two events on one wire name, at least one of them would fail here.
        EXPECT_EQ(analyticsEventNamed(wireName(event)), event) << i;
        // The lookup knows wire names alone: "voice_send" finds its event, "voiceSend" finds
        // nothing. This relies on the two columns differing in every row, which holds because each
        // wire name has an underscore. An event named by a single lower-case word would have equal
        // texts and could not pass both this check and the one above.
        EXPECT_EQ(analyticsEventNamed(QString::fromLatin1(kMembers[i].name)), std::nullopt)
            << "a member's own name is no wire name: " << kMembers[i].name;
        seen.insert(wireName(event));
    }
    EXPECT_EQ(seen.size(), kAnalyticsEventCount) << "no two members share a wire name";
}

// Literal spot checks that do not go through kMembers, so a mistake copied into both the catalogue
// and the table is still caught for these events.
TEST(AnalyticsEvent, TheTraceEventsKeepTheirDollarAndTheTextFormNamesTheMember)
{
    // The dollar sign is in the wire name but not in the enum member, so the wire name cannot be
    // derived from the member by changing its case alone.
    EXPECT_EQ(wireName(AnalyticsEvent::aiTrace), "$ai_trace");
    EXPECT_EQ(wireName(AnalyticsEvent::aiSpan), "$ai_span");
    // The text form carries the member's name and therefore shows no dollar sign, although the
    // wire name of the same event has one.
    EXPECT_EQ(toString(AnalyticsEvent::aiSpan), "AnalyticsEvent.aiSpan");
    EXPECT_EQ(toString(AnalyticsEvent::chatUsageSummarized), "AnalyticsEvent.chatUsageSummarized");
    EXPECT_EQ(wireName(AnalyticsEvent::chatUsageSummarized), "chat_usage_summarized");
    EXPECT_EQ(analyticsEventNamed(u"collectionCreated"), std::nullopt);
    EXPECT_EQ(analyticsEventNamed(u""), std::nullopt);
}
