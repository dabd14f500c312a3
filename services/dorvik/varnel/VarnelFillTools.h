#pragma once

#include "core/async/Future.h"
#include "services/dorvik/models/DorvikJson.h"
#include "services/dorvik/models/DorvikLlmTool.h"

#include <QtCore/QString>

#include <functional>
#include <string>

namespace pellum::dorvik::varnel {

//! Reads chats into collections now: the tool's checked arguments and the conversation's
//! id in, the text for the model out.
using VarnelReadChats = std::function<Future<std::string>(Json arguments, QString conversationId)>;

//! The read_chats tool over \a readChats, offered as \a name.
DorvikLlmTool varnelReadChatsTool(VarnelReadChats readChats, const std::string& name);

} // namespace pellum::dorvik::varnel
