#pragma once

//! \file
//! QML names of the share sheet's C++ types, which live in features/chat/share.

#include "features/chat/share/ShareToChatDevelopment.h"
#include "features/chat/share/ShareToChatState.h"

#include <QtQml/qqml.h>

namespace pellum::chatui {

struct ShareToChatStateForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chatui::ShareToChatState)
    QML_NAMED_ELEMENT(ShareToChatState)
};

struct ShareToChatDevelopmentForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chatui::ShareToChatDevelopment)
    QML_NAMED_ELEMENT(ShareToChatDevelopment)
    QML_SINGLETON
};

} // namespace pellum::chatui
