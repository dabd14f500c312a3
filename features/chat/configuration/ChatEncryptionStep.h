#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>

#include <string>

namespace pellum::chat {

//! Where this device's chat encryption stands; its name is what analytics receives.
enum class ChatEncryptionStatus {
    loading,
    failed,
    setup,
    ready,
    recovery,
};

//! What the encryption flow is opened for.
enum class ChatEncryptionIntent {
    setup,
    recover,
    resetKey,
};

//! "loading", "failed", "setup", "ready", "recovery".
std::string chatEncryptionStatusName(ChatEncryptionStatus status);

//! \brief The encryption step of the chat set-up: the status read, and the flow that sets
//! encryption up or recovers it.
class ChatEncryptionStep
{
public:
    virtual ~ChatEncryptionStep() = default;
    virtual Future<ChatEncryptionStatus> readStatus() = 0;
    //! True when the device ended verified.
    virtual Future<bool> open(QString surface, ChatEncryptionIntent intent) = 0;
};

//! \brief Answers "ready", so the set-up of a host given no encryption step goes straight
//! to the networks.
class ReadyChatEncryptionStep : public ChatEncryptionStep
{
public:
    Future<ChatEncryptionStatus> readStatus() override { return Future<ChatEncryptionStatus>::ready(ChatEncryptionStatus::ready); }
    Future<bool> open(QString, ChatEncryptionIntent) override { return Future<bool>::ready(true); }
};

} // namespace pellum::chat
