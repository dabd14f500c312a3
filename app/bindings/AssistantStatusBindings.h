#pragma once

#include <functional>
#include <memory>

namespace pellum::chat {
class ChatService;
} // namespace pellum::chat

namespace pellum::dorvik::varnel {
class VarnelExtractionStatusSource;
}

namespace pellum::app {

//! The assistant's `extraction_status` reports over the program's services: the
//! extraction service and its coverage table, the background scheduler's status, the
//! review service, the chat store and the collection service. Each call reads them anew,
//! so the source may be made before they are; \a chats reaches the current chat service.
std::shared_ptr<dorvik::varnel::VarnelExtractionStatusSource> programExtractionStatus(
    std::function<chat::ChatService&()> chats);

} // namespace pellum::app
