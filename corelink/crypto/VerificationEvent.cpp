#include "corelink/crypto/VerificationEvent.h"

#include <functional>

namespace pellum::corelink::crypto {

namespace {

std::string userAndFlow(const std::string& name, const std::string& userId, const std::string& flowId)
{
    return "VerificationEvent." + name + "(userId: " + userId + ", flowId: " + flowId;
}

std::size_t combine(std::size_t seed, const std::string& value)
{
    const auto h = std::hash<std::string>{}(value);
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

struct TextOf
{
    std::string operator()(const VerificationEvent_RequestReceived& e) const
    {
        return userAndFlow("requestReceived", e.userId, e.flowId) + ")";
    }
    std::string operator()(const VerificationEvent_ReadyForEmojis& e) const
    {
        return userAndFlow("readyForEmojis", e.userId, e.flowId) + ")";
    }
    std::string operator()(const VerificationEvent_Confirmed& e) const
    {
        return userAndFlow("confirmed", e.userId, e.flowId) + ")";
    }
    std::string operator()(const VerificationEvent_Cancelled& e) const
    {
        return userAndFlow("cancelled", e.userId, e.flowId) + ", reason: " + e.reason + ")";
    }
    std::string operator()(const VerificationEvent_Done& e) const
    {
        return userAndFlow("done", e.userId, e.flowId) + ")";
    }
    std::string operator()(const VerificationEvent_CrossSigningBootstrapped& e) const
    {
        // Verification events are logged with this text; the key must never reach a log.
        return "VerificationEvent.crossSigningBootstrapped(userId: " + e.userId + ", recoveryKey: <redacted>)";
    }
};

struct FieldsHash
{
    template<typename E>
    std::size_t operator()(const E& e) const
    {
        if constexpr (std::is_same_v<E, VerificationEvent_CrossSigningBootstrapped>)
            return combine(combine(0, e.userId), e.recoveryKey);
        else if constexpr (std::is_same_v<E, VerificationEvent_Cancelled>)
            return combine(combine(combine(0, e.userId), e.flowId), e.reason);
        else
            return combine(combine(0, e.userId), e.flowId);
    }
};

} // namespace

std::string toString(const VerificationEvent& event)
{
    return std::visit(TextOf{}, event);
}

std::size_t hashValue(const VerificationEvent& event)
{
    return std::visit(FieldsHash{}, event) ^ event.index();
}

} // namespace pellum::corelink::crypto
