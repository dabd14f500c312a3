#pragma once

//! \file
//! QML names of the composer's C++ types, which live in features/chat/composer.

#include "features/chat/composer/ChatComposerController.h"
#include "features/chat/composer/ChatComposerHost.h"
#include "features/chat/composer/ChatComposerScope.h"
#include "features/chat/composer/ComposerAiRewrite.h"

#include <QtQml/qqml.h>

namespace pellum::chatui {

struct ChatComposerHostForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chatui::ChatComposerHost)
    QML_NAMED_ELEMENT(ChatComposerHost)
};

struct ChatComposerControllerForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chatui::ChatComposerController)
    QML_NAMED_ELEMENT(ChatComposerController)
    QML_UNCREATABLE("The composer host makes the room's controller")
};

struct ChatComposerScopeForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chatui::ChatComposerScope)
    QML_NAMED_ELEMENT(ChatComposerScope)
};

struct ComposerAiRewriteForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chatui::ComposerAiRewrite)
    QML_NAMED_ELEMENT(ComposerAiRewrite)
};

} // namespace pellum::chatui
