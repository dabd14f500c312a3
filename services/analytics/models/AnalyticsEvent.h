#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace pellum::analytics {

//! \brief The closed list of product events. Each member's wire name is what reaches the
//! analytics service: the member's name in lower snake case ("chat_usage_summarized" for
//! `chatUsageSummarized`), except `aiTrace` ("$ai_trace") and `aiSpan` ("$ai_span").
enum class AnalyticsEvent {
    signInCodeRequested,
    userSignInFailed,
    userSignedIn,
    userSignedUp,
    userSignUpFailed,
    userSignedOut,
    userSignOutFinished,
    accountDeleted,
    accountDeleteFailed,
    accountDeleteCancelled,
    profileUpdated,
    settingsSectionViewed,
    legalDocumentOpened,
    permissionRequested,
    notificationOpened,
    updateGateShown,
    updateGateActed,
    workspaceCreated,
    workspaceUpdated,
    workspaceDeleted,
    workspaceDeleteCancelled,
    workspaceSwitched,
    workspaceInviteSent,
    workspaceInviteRevoked,
    workspaceInviteAccepted,
    workspaceInviteDeclined,
    workspaceInviteDismissed,
    chatNetworkRequested,
    chatNetworkConnected,
    chatNetworkConnectFailed,
    chatNetworkCodeRefreshed,
    chatNetworkCodeCopied,
    chatNetworkMethodSwitched,
    chatNetworkInstructionsSwitched,
    chatNetworkDisconnected,
    chatNetworkDisconnectFailed,
    chatNetworkDisconnectCancelled,
    chatNetworkStateChanged,
    chatNetworkFirstRoomReceived,
    chatNetworkSyncCompleted,
    chatNetworkActivitySummarized,
    recoveryKeyRevealed,
    recoveryKeyCopied,
    recoveryKeyDownloaded,
    recoveryKeyConfirmed,
    recoveryKeyConfirmDismissed,
    deviceVerificationRequested,
    deviceVerificationEmojisCompared,
    deviceVerified,
    deviceVerificationFailed,
    deviceApprovalReceived,
    deviceApprovalAnswered,
    deviceApprovalCompleted,
    chatDevicesViewed,
    chatRoomsFirstReceived,
    chatSyncFailed,
    chatStarted,
    chatStartFailed,
    chatFirstOpened,
    chatMessageFirstSent,
    chatMessageSendFailed,
    voiceSend,
    chatDraftRewritten,
    chatUsageSummarized,
    collectionCreated,
    collectionCreateFailed,
    collectionDeleted,
    collectionDeleteFailed,
    collectionDeleteCancelled,
    collectionFieldAdded,
    collectionFieldDeleted,
    recordsExported,
    recordsExportFailed,
    collectionUsageSummarized,
    collectionsSummarized,
    recordFirstSaved,
    recordDraftReviewed,
    draftDeclineReason,
    aiRecordEdited,
    updateFieldsRejected,
    reviewDecisionSynced,
    recordPushRefused,
    recordSent,
    recordSendFailed,
    autopilotEnabled,
    autopilotUpdated,
    autopilotDisabled,
    autopilotSettingsOpened,
    autopilotDetailsOpened,
    autopilotTabViewed,
    autopilotRunRequested,
    autopilotRunCompleted,
    autopilotRunSkipped,
    aiChatOpened,
    aiTurnEnded,
    aiResponseRated,
    aiConversationReset,
    aiResultOpened,
    aiTermsAnswered,
    collectionPlanShown,
    collectionPlanAnswered,
    recordsOfferAnswered,
    aiTrace,
    aiSpan,
    flowStarted,
    flowStepViewed,
    flowCancelled,
};

inline constexpr std::size_t kAnalyticsEventCount = 107;

//! The text sent to the analytics service.
QString wireName(AnalyticsEvent event);
//! "AnalyticsEvent." followed by the member's name, for logs.
QString toString(AnalyticsEvent event);
//! The member whose wire name is \a name; none for any other text.
std::optional<AnalyticsEvent> analyticsEventNamed(QStringView name);
//! Every member, in catalogue order.
const std::array<AnalyticsEvent, kAnalyticsEventCount>& allAnalyticsEvents();

} // namespace pellum::analytics
