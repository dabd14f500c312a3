#pragma once

//! \file
//! QML names of the chat encryption's C++ types, which live in features/chat/encryption.

#include "features/chat/encryption/ChatEncryptionFlow.h"
#include "features/chat/encryption/ChatEncryptionHost.h"
#include "features/chat/encryption/ChatEncryptionScope.h"
#include "features/chat/encryption/ChatSecurityState.h"
#include "features/chat/encryption/DeviceApprovalFlow.h"

#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

namespace pellum::chat {

//! `ChatEncryptionHost`: the host the program gave the engine.
struct ChatEncryptionHostForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chat::ChatEncryptionHost)
    QML_NAMED_ELEMENT(ChatEncryptionHost)
    QML_SINGLETON

public:
    static ChatEncryptionHost* create(QQmlEngine* engine, QJSEngine* js);
};

struct ChatEncryptionFlowForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chat::ChatEncryptionFlow)
    QML_NAMED_ELEMENT(ChatEncryptionFlow)
    QML_UNCREATABLE("The encryption host opens the flow")
};

struct DeviceApprovalFlowForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chat::DeviceApprovalFlow)
    QML_NAMED_ELEMENT(DeviceApprovalFlow)
    QML_UNCREATABLE("The encryption host opens the approval")
};

//! The status of a screen, over the program's encryption ports.
struct ChatEncryptionScopeForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chat::ChatEncryptionScope)
    QML_NAMED_ELEMENT(ChatEncryptionScope)
};

//! The banner's state; `ChatEncryptionBanner` is its view.
struct ChatEncryptionBannerForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chat::ChatEncryptionBanner)
    QML_NAMED_ELEMENT(ChatEncryptionBannerState)
};

//! The gate's state; `ChatEncryptionGate` is its view.
struct ChatEncryptionGateForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chat::ChatEncryptionGate)
    QML_NAMED_ELEMENT(ChatEncryptionGateState)
};

//! The chat security settings' state; `ChatSecuritySection` is its view.
struct ChatSecurityStateForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chat::ChatSecurityState)
    QML_NAMED_ELEMENT(ChatSecurityState)
};

} // namespace pellum::chat
