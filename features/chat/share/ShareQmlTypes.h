#pragma once

//! \file
//! QML names of the share sheet's C++ types, which live in features/chat/share.

#include "features/chat/share/ShareToChatDevelopment.h"
#include "features/chat/share/ShareToChatState.h"

#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

namespace pellum::chatui {

struct ShareToChatStateForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chatui::ShareToChatState)
    QML_NAMED_ELEMENT(ShareToChatState)
};

//! `ShareToChatDevelopment`: the entry the program gave the engine.
struct ShareToChatDevelopmentForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chatui::ShareToChatDevelopment)
    QML_NAMED_ELEMENT(ShareToChatDevelopment)
    QML_SINGLETON

public:
    static ShareToChatDevelopment* create(QQmlEngine* engine, QJSEngine* js);
};

} // namespace pellum::chatui
