/*
 * Gives the composer's C++ types their QML names from outside: each struct here is an empty gadget
 * whose QML_FOREIGN points at the real type, so the registration needs no macros in that type's
 * own header. Classes become elements with capitalised names, and the small data structs become
 * value types with lower-case names. A renamed C++ type must be changed in its QML_FOREIGN line,
 * while the name after it is what QML code depends on.
 */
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

// QML may name this type, for example as a property's type, but creating one there fails with the
// message below.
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

// The composer's values, as QML reads them from the controller and the host.
struct ComposerEventRefForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chatui::ComposerEventRef)
    QML_VALUE_TYPE(composerEventRef)
};

struct ComposerLinkCardForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chatui::ComposerLinkCard)
    QML_VALUE_TYPE(composerLinkCard)
};

struct ComposerVoiceNoteForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chatui::ComposerVoiceNote)
    QML_VALUE_TYPE(composerVoiceNote)
};

// The fractions are no property of the value, so QML reads keys and then asks has() or fraction()
// for one of them.
struct ComposerUploadProgressForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chatui::ComposerUploadProgress)
    QML_VALUE_TYPE(composerUploadProgress)
};

struct ComposerActionButtonForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::chatui::ComposerActionButton)
    QML_VALUE_TYPE(composerActionButton)
};

} // namespace pellum::chatui
