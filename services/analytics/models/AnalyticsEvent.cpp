/*
 * Maps analytics events to their names through one constant table, indexed by the value of the
 * enum. Going from an event to a name is a direct index, while going from a name to an event
 * searches the table from the top. The index is only right if row i holds the event of value i, so
 * two compile-time checks hold the table to the enum's count and order. A new event therefore
 * needs its row at the same position as its enumerator. No state changes at run time apart from
 * the list of all events, which is built on first use.
 */
#include "services/analytics/models/AnalyticsEvent.h"

#include <utility>

namespace pellum::analytics {

namespace analytics_event_local {

// One row of the table: the event and its two spellings. The names are string literals, so the
// pointers stay valid for the whole run and the table can be a compile-time constant.
struct Entry
{
    // Not needed for the look-up by index, but it lets the compiler check the row's position, and
    // it is the result of the search by name.
    AnalyticsEvent event;
    // The name the event is sent and searched under. It is spelled out instead of being derived
    // from the member name, because the two do not always follow one pattern: aiTrace is
    // "$ai_trace", with a leading dollar sign.
    const char* wire;
    // The enumerator's own spelling, used by toString(). The compiler does not compare it with the
    // enumerator, so renaming one means editing this text by hand.
    const char* member;
};

// In catalogue order; the enum's values are the indexes.
constexpr Entry kEntries[] = {
    {AnalyticsEvent::signInCodeRequested, "sign_in_code_requested", "signInCodeRequested"},
    {AnalyticsEvent::userSignInFailed, "user_sign_in_failed", "userSignInFailed"},
    {AnalyticsEvent::userSignedIn, "user_signed_in", "userSignedIn"},
    {AnalyticsEvent::userSignedUp, "user_signed_up", "userSignedUp"},
    {AnalyticsEvent::userSignUpFailed, "user_sign_up_failed", "userSignUpFailed"},
    {AnalyticsEvent::userSignedOut, "user_signed_out", "userSignedOut"},
    {AnalyticsEvent::userSignOutFinished, "user_sign_out_finished", "userSignOutFinished"},
    {AnalyticsEvent::accountDeleted, "account_deleted", "accountDeleted"},
    {AnalyticsEvent::accountDeleteFailed, "account_delete_failed", "accountDeleteFailed"},
    {AnalyticsEvent::accountDeleteCancelled, "account_delete_cancelled", "accountDeleteCancelled"},
    {AnalyticsEvent::profileUpdated, "profile_updated", "profileUpdated"},
    {AnalyticsEvent::settingsSectionViewed, "settings_section_viewed", "settingsSectionViewed"},
    {AnalyticsEvent::legalDocumentOpened, "legal_document_opened", "legalDocumentOpened"},
    {AnalyticsEvent::permissionRequested, "permission_requested", "permissionRequested"},
    {AnalyticsEvent::notificationOpened, "notification_opened", "notificationOpened"},
    {AnalyticsEvent::updateGateShown, "update_gate_shown", "updateGateShown"},
    {AnalyticsEvent::updateGateActed, "update_gate_acted", "updateGateActed"},
    {AnalyticsEvent::workspaceCreated, "workspace_created", "workspaceCreated"},
    {AnalyticsEvent::workspaceUpdated, "workspace_updated", "workspaceUpdated"},
    {AnalyticsEvent::workspaceDeleted, "workspace_deleted", "workspaceDeleted"},
    {AnalyticsEvent::workspaceDeleteCancelled, "workspace_delete_cancelled", "workspaceDeleteCancelled"},
    {AnalyticsEvent::workspaceSwitched, "workspace_switched", "workspaceSwitched"},
    {AnalyticsEvent::workspaceInviteSent, "workspace_invite_sent", "workspaceInviteSent"},
    {AnalyticsEvent::workspaceInviteRevoked, "workspace_invite_revoked", "workspaceInviteRevoked"},
    {AnalyticsEvent::workspaceInviteAccepted, "workspace_invite_accepted", "workspaceInviteAccepted"},
    {AnalyticsEvent::workspaceInviteDeclined, "workspace_invite_declined", "workspaceInviteDeclined"},
    {AnalyticsEvent::workspaceInviteDismissed, "workspace_invite_dismissed", "workspaceInviteDismissed"},
    {AnalyticsEvent::chatNetworkRequested, "chat_network_requested", "chatNetworkRequested"},
    {AnalyticsEvent::chatNetworkConnected, "chat_network_connected", "chatNetworkConnected"},
    {AnalyticsEvent::chatNetworkConnectFailed, "chat_network_connect_failed", "chatNetworkConnectFailed"},
    {AnalyticsEvent::chatNetworkCodeRefreshed, "chat_network_code_refreshed", "chatNetworkCodeRefreshed"},
    {AnalyticsEvent::chatNetworkCodeCopied, "chat_network_code_copied", "chatNetworkCodeCopied"},
    {AnalyticsEvent::chatNetworkMethodSwitched, "chat_network_method_switched", "chatNetworkMethodSwitched"},
    {AnalyticsEvent::chatNetworkInstructionsSwitched, "chat_network_instructions_switched", "chatNetworkInstructionsSwitched"},
    {AnalyticsEvent::chatNetworkDisconnected, "chat_network_disconnected", "chatNetworkDisconnected"},
    {AnalyticsEvent::chatNetworkDisconnectFailed, "chat_network_disconnect_failed", "chatNetworkDisconnectFailed"},
    {AnalyticsEvent::chatNetworkDisconnectCancelled, "chat_network_disconnect_cancelled", "chatNetworkDisconnectCancelled"},
    {AnalyticsEvent::chatNetworkStateChanged, "chat_network_state_changed", "chatNetworkStateChanged"},
    {AnalyticsEvent::chatNetworkFirstRoomReceived, "chat_network_first_room_received", "chatNetworkFirstRoomReceived"},
    {AnalyticsEvent::chatNetworkSyncCompleted, "chat_network_sync_completed", "chatNetworkSyncCompleted"},
    {AnalyticsEvent::chatNetworkActivitySummarized, "chat_network_activity_summarized", "chatNetworkActivitySummarized"},
    {AnalyticsEvent::recoveryKeyRevealed, "recovery_key_revealed", "recoveryKeyRevealed"},
    {AnalyticsEvent::recoveryKeyCopied, "recovery_key_copied", "recoveryKeyCopied"},
    {AnalyticsEvent::recoveryKeyDownloaded, "recovery_key_downloaded", "recoveryKeyDownloaded"},
    {AnalyticsEvent::recoveryKeyConfirmed, "recovery_key_confirmed", "recoveryKeyConfirmed"},
    {AnalyticsEvent::recoveryKeyConfirmDismissed, "recovery_key_confirm_dismissed", "recoveryKeyConfirmDismissed"},
    {AnalyticsEvent::deviceVerificationRequested, "device_verification_requested", "deviceVerificationRequested"},
    {AnalyticsEvent::deviceVerificationEmojisCompared, "device_verification_emojis_compared", "deviceVerificationEmojisCompared"},
    {AnalyticsEvent::deviceVerified, "device_verified", "deviceVerified"},
    {AnalyticsEvent::deviceVerificationFailed, "device_verification_failed", "deviceVerificationFailed"},
    {AnalyticsEvent::deviceApprovalReceived, "device_approval_received", "deviceApprovalReceived"},
    {AnalyticsEvent::deviceApprovalAnswered, "device_approval_answered", "deviceApprovalAnswered"},
    {AnalyticsEvent::deviceApprovalCompleted, "device_approval_completed", "deviceApprovalCompleted"},
    {AnalyticsEvent::chatDevicesViewed, "chat_devices_viewed", "chatDevicesViewed"},
    {AnalyticsEvent::chatRoomsFirstReceived, "chat_rooms_first_received", "chatRoomsFirstReceived"},
    {AnalyticsEvent::chatSyncFailed, "chat_sync_failed", "chatSyncFailed"},
    {AnalyticsEvent::chatStarted, "chat_started", "chatStarted"},
    {AnalyticsEvent::chatStartFailed, "chat_start_failed", "chatStartFailed"},
    {AnalyticsEvent::chatFirstOpened, "chat_first_opened", "chatFirstOpened"},
    {AnalyticsEvent::chatMessageFirstSent, "chat_message_first_sent", "chatMessageFirstSent"},
    {AnalyticsEvent::chatMessageSendFailed, "chat_message_send_failed", "chatMessageSendFailed"},
    {AnalyticsEvent::voiceSend, "voice_send", "voiceSend"},
    {AnalyticsEvent::chatDraftRewritten, "chat_draft_rewritten", "chatDraftRewritten"},
    {AnalyticsEvent::chatUsageSummarized, "chat_usage_summarized", "chatUsageSummarized"},
    {AnalyticsEvent::collectionCreated, "collection_created", "collectionCreated"},
    {AnalyticsEvent::collectionCreateFailed, "collection_create_failed", "collectionCreateFailed"},
    {AnalyticsEvent::collectionDeleted, "collection_deleted", "collectionDeleted"},
    {AnalyticsEvent::collectionDeleteFailed, "collection_delete_failed", "collectionDeleteFailed"},
    {AnalyticsEvent::collectionDeleteCancelled, "collection_delete_cancelled", "collectionDeleteCancelled"},
    {AnalyticsEvent::collectionFieldAdded, "collection_field_added", "collectionFieldAdded"},
    {AnalyticsEvent::collectionFieldDeleted, "collection_field_deleted", "collectionFieldDeleted"},
    {AnalyticsEvent::recordsExported, "records_exported", "recordsExported"},
    {AnalyticsEvent::recordsExportFailed, "records_export_failed", "recordsExportFailed"},
    {AnalyticsEvent::collectionUsageSummarized, "collection_usage_summarized", "collectionUsageSummarized"},
    {AnalyticsEvent::collectionsSummarized, "collections_summarized", "collectionsSummarized"},
    {AnalyticsEvent::recordFirstSaved, "record_first_saved", "recordFirstSaved"},
    {AnalyticsEvent::recordDraftReviewed, "record_draft_reviewed", "recordDraftReviewed"},
    {AnalyticsEvent::draftDeclineReason, "draft_decline_reason", "draftDeclineReason"},
    {AnalyticsEvent::aiRecordEdited, "ai_record_edited", "aiRecordEdited"},
    {AnalyticsEvent::updateFieldsRejected, "update_fields_rejected", "updateFieldsRejected"},
    {AnalyticsEvent::reviewDecisionSynced, "review_decision_synced", "reviewDecisionSynced"},
    {AnalyticsEvent::recordPushRefused, "record_push_refused", "recordPushRefused"},
    {AnalyticsEvent::recordSent, "record_sent", "recordSent"},
    {AnalyticsEvent::recordSendFailed, "record_send_failed", "recordSendFailed"},
    {AnalyticsEvent::autopilotEnabled, "autopilot_enabled", "autopilotEnabled"},
    {AnalyticsEvent::autopilotUpdated, "autopilot_updated", "autopilotUpdated"},
    {AnalyticsEvent::autopilotDisabled, "autopilot_disabled", "autopilotDisabled"},
    {AnalyticsEvent::autopilotSettingsOpened, "autopilot_settings_opened", "autopilotSettingsOpened"},
    {AnalyticsEvent::autopilotDetailsOpened, "autopilot_details_opened", "autopilotDetailsOpened"},
    {AnalyticsEvent::autopilotTabViewed, "autopilot_tab_viewed", "autopilotTabViewed"},
    {AnalyticsEvent::autopilotRunRequested, "autopilot_run_requested", "autopilotRunRequested"},
    {AnalyticsEvent::autopilotRunCompleted, "autopilot_run_completed", "autopilotRunCompleted"},
    {AnalyticsEvent::autopilotRunSkipped, "autopilot_run_skipped", "autopilotRunSkipped"},
    {AnalyticsEvent::aiChatOpened, "ai_chat_opened", "aiChatOpened"},
    {AnalyticsEvent::aiTurnEnded, "ai_turn_ended", "aiTurnEnded"},
    {AnalyticsEvent::aiResponseRated, "ai_response_rated", "aiResponseRated"},
    {AnalyticsEvent::aiConversationReset, "ai_conversation_reset", "aiConversationReset"},
    {AnalyticsEvent::aiResultOpened, "ai_result_opened", "aiResultOpened"},
    {AnalyticsEvent::aiTermsAnswered, "ai_terms_answered", "aiTermsAnswered"},
    {AnalyticsEvent::collectionPlanShown, "collection_plan_shown", "collectionPlanShown"},
    {AnalyticsEvent::collectionPlanAnswered, "collection_plan_answered", "collectionPlanAnswered"},
    {AnalyticsEvent::recordsOfferAnswered, "records_offer_answered", "recordsOfferAnswered"},
    {AnalyticsEvent::aiTrace, "$ai_trace", "aiTrace"},
    {AnalyticsEvent::aiSpan, "$ai_span", "aiSpan"},
    {AnalyticsEvent::flowStarted, "flow_started", "flowStarted"},
    {AnalyticsEvent::flowStepViewed, "flow_step_viewed", "flowStepViewed"},
    {AnalyticsEvent::flowCancelled, "flow_cancelled", "flowCancelled"},
};

// Catches a row that was added or removed without the count changing to match. Together with the
// order check below it means that each value from 0 to the count minus one has exactly one row,
// with no duplicates.
static_assert(std::size(kEntries) == kAnalyticsEventCount);

// Tells whether row i holds the event of value i for the whole table. If the first two rows were
// swapped, row 0 would hold userSignInFailed, whose value is 1, and the result would be false. It
// is constexpr so that the check costs nothing at run time.
constexpr bool inOrder()
{
    for (std::size_t i = 0; i < std::size(kEntries); ++i)
        if (static_cast<std::size_t>(kEntries[i].event) != i)
            return false;
    return true;
}
// Without this, a row in the wrong place would still compile, and the events between the right and
// the wrong position would silently go out under each other's names.
static_assert(inOrder(), "the table follows the enum's order");

// Finds the row of an event in constant time. The event must be one of the enumerators, as the
// index is not checked at run time. The reference points into the constant table and does not
// expire.
const Entry& entry(AnalyticsEvent event)
{
    return kEntries[static_cast<std::size_t>(event)];
}

} // namespace analytics_event_local

// Gives the name to send for an event, such as "$ai_trace" for aiTrace. The names are plain ASCII,
// so reading them as Latin-1 is exact. A new string is made on each call.
QString wireName(AnalyticsEvent event)
{
    return QString::fromLatin1(analytics_event_local::entry(event).wire);
}

// Gives the event as it is written in code, such as "AnalyticsEvent.aiTrace". This text does not
// work with analyticsEventNamed(), which compares wire names only.
QString toString(AnalyticsEvent event)
{
    return QStringLiteral("AnalyticsEvent.") + QString::fromLatin1(analytics_event_local::entry(event).member);
}

// The reverse of wireName(), found by comparing the rows in turn. The match is exact and respects
// case: "voice_send" gives voiceSend, while "voiceSend" or "Voice_Send" gives none. The round trip
// depends on the wire names being distinct, which the compile-time checks do not cover: of two
// rows with the same name only the first could be found.
std::optional<AnalyticsEvent> analyticsEventNamed(QStringView name)
{
    for (const auto& e : analytics_event_local::kEntries)
        if (name == QLatin1String(e.wire))
            return e.event;
    // An unknown name is an ordinary result, not an error, and an empty one ends here too, since
    // no row has an empty wire name.
    return std::nullopt;
}

// Lists the events in the order of the enum, so the element at index i has the value i. The caller
// gets a reference to one shared constant array, not a copy, and may keep it until the program
// shuts down.
const std::array<AnalyticsEvent, kAnalyticsEventCount>& allAnalyticsEvents()
{
    // Built by the lambda on the first call and reused afterwards. The language runs the
    // initialiser of a local static once, even if several threads make the first call together.
    static const std::array<AnalyticsEvent, kAnalyticsEventCount> all = [] {
        std::array<AnalyticsEvent, kAnalyticsEventCount> out{};
        // Uses the enum's count as its bound for both arrays, which is within the table because
        // the size check above makes the two equal.
        for (std::size_t i = 0; i < kAnalyticsEventCount; ++i)
            out[i] = analytics_event_local::kEntries[i].event;
        return out;
    }();
    return all;
}

} // namespace pellum::analytics
