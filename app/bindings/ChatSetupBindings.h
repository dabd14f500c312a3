#pragma once

#include "features/chat/configuration/ChatSetupHost.h"
#include "features/chat/encryption/ChatEncryptionPorts.h"

#include <memory>

namespace pellum::chat {
class AppLifecycle;
class ChatEncryptionStep;
} // namespace pellum::chat

namespace pellum::files {
class FileDialogs;
} // namespace pellum::files

namespace pellum::app {

class ChatWiring;

//! What the encryption screens work on: the chat service's encryption side, the device's
//! verified flag, the clipboard, the save dialog of \a dialogs (which outlives the ports),
//! the application's \a lifecycle and the chat analytics.
chat::ChatEncryptionPorts chatEncryptionPorts(ChatWiring& chats, std::shared_ptr<chat::AppLifecycle> lifecycle,
                                              files::FileDialogs& dialogs);

//! What the chat set-up (its network list, login flow and onboarding) works on: the chat
//! service's bridges, the history imports, the chat analytics, the clipboard and the
//! application's \a lifecycle, with \a encryption as its encryption step.
chat::ChatSetupHost::Dependencies chatSetupDependencies(ChatWiring& chats, std::shared_ptr<chat::AppLifecycle> lifecycle,
                                                        std::shared_ptr<chat::ChatEncryptionStep> encryption);

} // namespace pellum::app
