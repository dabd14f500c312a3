#include "services/analytics/models/AnalyticsEvent.h"

#include <gtest/gtest.h>

#include <set>

using namespace pellum::analytics;

namespace {

// The catalogue's wire names, in its order.
const char* const kWireNames[] = {
    "sign_in_code_requested",
    "user_sign_in_failed",
    "user_signed_in",
    "user_signed_up",
    "user_sign_up_failed",
    "user_signed_out",
    "user_sign_out_finished",
    "account_deleted",
    "account_delete_failed",
    "account_delete_cancelled",
    "profile_updated",
    "settings_section_viewed",
    "legal_document_opened",
    "permission_requested",
    "notification_opened",
    "update_gate_shown",
    "update_gate_acted",
    "workspace_created",
    "workspace_updated",
    "workspace_deleted",
    "workspace_delete_cancelled",
    "workspace_switched",
    "workspace_invite_sent",
    "workspace_invite_revoked",
    "workspace_invite_accepted",
    "workspace_invite_declined",
    "workspace_invite_dismissed",
    "chat_network_requested",
    "chat_network_connected",
    "chat_network_connect_failed",
    "chat_network_code_refreshed",
    "chat_network_code_copied",
    "chat_network_method_switched",
    "chat_network_instructions_switched",
    "chat_network_disconnected",
    "chat_network_disconnect_failed",
    "chat_network_disconnect_cancelled",
    "chat_network_state_changed",
    "chat_network_first_room_received",
    "chat_network_sync_completed",
    "chat_network_activity_summarized",
    "recovery_key_revealed",
    "recovery_key_copied",
    "recovery_key_downloaded",
    "recovery_key_confirmed",
    "recovery_key_confirm_dismissed",
    "device_verification_requested",
    "device_verification_emojis_compared",
    "device_verified",
    "device_verification_failed",
    "device_approval_received",
    "device_approval_answered",
    "device_approval_completed",
    "chat_devices_viewed",
    "chat_rooms_first_received",
    "chat_sync_failed",
    "chat_started",
    "chat_start_failed",
    "chat_first_opened",
    "chat_message_first_sent",
    "chat_message_send_failed",
    "voice_send",
    "chat_draft_rewritten",
    "chat_usage_summarized",
    "collection_created",
    "collection_create_failed",
    "collection_deleted",
    "collection_delete_failed",
    "collection_delete_cancelled",
    "collection_field_added",
    "collection_field_deleted",
    "records_exported",
    "records_export_failed",
    "collection_usage_summarized",
    "collections_summarized",
    "record_first_saved",
    "record_draft_reviewed",
    "draft_decline_reason",
    "ai_record_edited",
    "update_fields_rejected",
    "review_decision_synced",
    "record_push_refused",
    "record_sent",
    "record_send_failed",
    "autopilot_enabled",
    "autopilot_updated",
    "autopilot_disabled",
    "autopilot_settings_opened",
    "autopilot_details_opened",
    "autopilot_tab_viewed",
    "autopilot_run_requested",
    "autopilot_run_completed",
    "autopilot_run_skipped",
    "ai_chat_opened",
    "ai_turn_ended",
    "ai_response_rated",
    "ai_conversation_reset",
    "ai_result_opened",
    "ai_terms_answered",
    "collection_plan_shown",
    "collection_plan_answered",
    "records_offer_answered",
    "$ai_trace",
    "$ai_span",
    "flow_started",
    "flow_step_viewed",
    "flow_cancelled",
};

} // namespace

TEST(AnalyticsEvent, EveryMemberHasItsCatalogueWireName)
{
    ASSERT_EQ(std::size(kWireNames), kAnalyticsEventCount);
    std::set<QString> seen;
    for (std::size_t i = 0; i < kAnalyticsEventCount; ++i) {
        const AnalyticsEvent event = allAnalyticsEvents()[i];
        EXPECT_EQ(wireName(event), QString::fromLatin1(kWireNames[i])) << i;
        EXPECT_EQ(analyticsEventNamed(wireName(event)), event) << i;
        seen.insert(wireName(event));
    }
    EXPECT_EQ(seen.size(), kAnalyticsEventCount);
}

TEST(AnalyticsEvent, TheTraceEventsKeepTheirDollarAndTheTextFormNamesTheMember)
{
    EXPECT_EQ(wireName(AnalyticsEvent::aiTrace), "$ai_trace");
    EXPECT_EQ(wireName(AnalyticsEvent::aiSpan), "$ai_span");
    EXPECT_EQ(toString(AnalyticsEvent::aiSpan), "AnalyticsEvent.aiSpan");
    EXPECT_EQ(toString(AnalyticsEvent::chatUsageSummarized), "AnalyticsEvent.chatUsageSummarized");
    EXPECT_EQ(wireName(AnalyticsEvent::chatUsageSummarized), "chat_usage_summarized");
    EXPECT_EQ(analyticsEventNamed(u"collectionCreated"), std::nullopt);
    EXPECT_EQ(analyticsEventNamed(u""), std::nullopt);
}
