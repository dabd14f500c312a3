#pragma once

#include <memory>

namespace pellum::dorvik::varnel {
class VarnelExtractionStatusSource;
}

namespace pellum::app {

class ChatWiring;
class CollectionWiring;

//! The assistant's `extraction_status` reports over the program's services: the
//! extraction service and its coverage table, the background scheduler's status, the
//! review service, the chat store and the collection service. Each call reads them anew,
//! so the source may be made before they are; \a chats is the program's chat engine and
//! \a collections holds its review, both outliving the source.
std::shared_ptr<dorvik::varnel::VarnelExtractionStatusSource> programExtractionStatus(ChatWiring& chats,
                                                                                      CollectionWiring& collections);

} // namespace pellum::app
