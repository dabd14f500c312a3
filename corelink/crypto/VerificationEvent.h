#pragma once

#include <cstddef>
#include <string>
#include <variant>

namespace pellum::corelink::crypto {

//! Another device asks to be approved.
struct VerificationEvent_RequestReceived
{
    std::string userId;
    std::string flowId;
    bool operator==(const VerificationEvent_RequestReceived&) const = default;
};

//! The flow may show its emojis.
struct VerificationEvent_ReadyForEmojis
{
    std::string userId;
    std::string flowId;
    bool operator==(const VerificationEvent_ReadyForEmojis&) const = default;
};

//! The emoji comparison of the flow was confirmed.
struct VerificationEvent_Confirmed
{
    std::string userId;
    std::string flowId;
    bool operator==(const VerificationEvent_Confirmed&) const = default;
};

//! The flow ended without success; \c reason is the core's text.
struct VerificationEvent_Cancelled
{
    std::string userId;
    std::string flowId;
    std::string reason;
    bool operator==(const VerificationEvent_Cancelled&) const = default;
};

//! The device is verified.
struct VerificationEvent_Done
{
    std::string userId;
    std::string flowId;
    bool operator==(const VerificationEvent_Done&) const = default;
};

//! Cross-signing was set up; \c recoveryKey is a secret and never appears in text forms.
struct VerificationEvent_CrossSigningBootstrapped
{
    std::string userId;
    std::string recoveryKey;
    bool operator==(const VerificationEvent_CrossSigningBootstrapped&) const = default;
};

//! \brief An item of the core's verification stream; the alternative's index is its wire tag.
using VerificationEvent =
    std::variant<VerificationEvent_RequestReceived, VerificationEvent_ReadyForEmojis, VerificationEvent_Confirmed,
                 VerificationEvent_Cancelled, VerificationEvent_Done, VerificationEvent_CrossSigningBootstrapped>;

//! "VerificationEvent.done(userId: u, flowId: f)", ...; the recovery key shows as "<redacted>".
std::string toString(const VerificationEvent& event);
//! Combines the variant with its fields.
std::size_t hashValue(const VerificationEvent& event);

} // namespace pellum::corelink::crypto
