#pragma once

//! \file
//! QML names of the chat set-up's C++ types, which live in features/chat/configuration.

#include "features/chat/configuration/ChatNetworkFlow.h"
#include "features/chat/configuration/ChatNetworkList.h"
#include "features/chat/configuration/ChatSetupHost.h"

#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

namespace pellum::chat {

//! `ChatSetupHost`: the host the program gave the engine.
struct ChatSetupHostForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chat::ChatSetupHost)
    QML_NAMED_ELEMENT(ChatSetupHost)
    QML_SINGLETON

public:
    static ChatSetupHost* create(QQmlEngine* engine, QJSEngine* js);
};

struct ChatNetworkFlowForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chat::ChatNetworkFlow)
    QML_NAMED_ELEMENT(ChatNetworkFlow)
    QML_UNCREATABLE("The network list opens the flow")
};

struct ChatNetworkListForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chat::ChatNetworkList)
    QML_NAMED_ELEMENT(ChatNetworkList)
    QML_UNCREATABLE("The chat set-up builds the network list")
};

} // namespace pellum::chat

namespace pellum::chat {

//! \brief `SasEmojiNames.name(emoji)`: the English name of a verification emoji.
class SasEmojiNames : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static QString name(const QString& emoji);
};

} // namespace pellum::chat
