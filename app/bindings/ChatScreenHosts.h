#pragma once

#include <functional>
#include <memory>

class QJSEngine;

namespace pellum::analytics {
class ChatUsageService;
} // namespace pellum::analytics

namespace pellum::chat {
class ChatEncryptionHost;
class ChatSetupHost;
class ChatUsage;
class ContactPickerModal;
} // namespace pellum::chat

namespace pellum::files {
class FileDialogs;
} // namespace pellum::files

namespace pellum::app {

class ChatWiring;
class Router;
class UsageCounters;

//! \brief The chat screens' hosts that QML reaches as singletons: the encryption screens,
//! the chat set-up and the new-chat picker, one each for the program's window, and the
//! usage counters the chat screens count to.
struct ChatScreenHosts
{
    chat::ChatEncryptionHost* encryption = nullptr;
    chat::ChatSetupHost* setup = nullptr;
    chat::ContactPickerModal* contactPicker = nullptr;
    chat::ChatUsage* usage = nullptr;
    //! The same counters behind every screen's usage interface.
    std::shared_ptr<UsageCounters> counters;
};

//! Builds the hosts and the usage counters over the chat engine, \a router, the save
//! dialog of \a dialogs and the usage service \a usage reaches, and gives them to \a engine,
//! before it loads a view that reaches them. They stay until the process ends: the window's
//! views, which the engine tears down after the program, still reach them then, and so must
//! \a dialogs and the usage service.
ChatScreenHosts makeChatScreenHosts(QJSEngine& engine, Router& router, ChatWiring& chats, files::FileDialogs& dialogs,
                                    std::function<analytics::ChatUsageService&()> usage);

} // namespace pellum::app
