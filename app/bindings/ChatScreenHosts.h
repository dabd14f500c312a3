#pragma once

class QJSEngine;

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

//! \brief The chat screens' hosts that QML reaches as singletons: the encryption screens,
//! the chat set-up and the new-chat picker, one each for the program's window, and the
//! usage counters the chat screens count to.
struct ChatScreenHosts
{
    chat::ChatEncryptionHost* encryption = nullptr;
    chat::ChatSetupHost* setup = nullptr;
    chat::ContactPickerModal* contactPicker = nullptr;
    chat::ChatUsage* usage = nullptr;
};

//! Builds the hosts and the usage counters over the chat engine, \a router and the save
//! dialog of \a dialogs and gives them to \a engine, before it loads a view that reaches them. They stay until the
//! process ends: the window's views, which the engine tears down after the program, still
//! reach them then, and so must \a dialogs.
ChatScreenHosts makeChatScreenHosts(QJSEngine& engine, Router& router, ChatWiring& chats, files::FileDialogs& dialogs);

} // namespace pellum::app
