#pragma once

#include "app/bindings/FieldSettingsBindings.h"
#include "app/shell/ShellPorts.h"
#include "core/async/Future.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class QObject;

namespace pellum::autopilot {
class ReviewPrompts;
} // namespace pellum::autopilot
namespace pellum::chat {
class ChatService;
class ChatUsage;
} // namespace pellum::chat
namespace pellum::chatui {
class ShareToChatReports;
}
namespace pellum::collection {
class CollectionFeatureHost;
class ContactsLookup;
}
namespace pellum::contact {
class ContactService;
}
namespace pellum::database {
class DatabaseService;
} // namespace pellum::database
namespace pellum::location {
class LocationService;
}
namespace pellum::network {
class NetworkUtils;
}
namespace pellum::ui {
class Snackbars;
} // namespace pellum::ui

namespace pellum::app {

class UsageCounters;

class CollectionWiring;
class FileWiring;
class FillWiring;
class Router;
class ShellHost;
class TextTable;

//! How the open collection's scope state registers with the assistant (its `attachToAssistant`
//! and `detachFromAssistant` ports), and how the create form's assistant choice sends its
//! prompt as the user's message to the assistant's conversation, and how the fill offer is
//! accepted through it; unset, they do nothing (the offer is accepted without it).
struct CollectionAssistantHooks
{
    std::function<void(QString collectionUid, QObject* view)> attach;
    std::function<void(QString collectionUid, QObject* view)> detach;
    std::function<Future<void>(QString prompt)> sendPrompt;
    //! Accepts the stored fill offer through the assistant, so that its conversation is told
    //! what the fills did. Unset: the fills start without a conversation.
    std::function<Future<void>()> acceptFillOffer;
    //! Starts a field page's refill through the assistant. Unset: it starts without a
    //! conversation.
    RefillThroughAssistant startRefill;
};

//! The host of every collection screen's ports, the one place the program builds them:
//! over the real collection, review, user and extraction services, the workspace, the
//! connectivity watcher \a network, the text table \a texts, the message bars \a bars, \a router and the places
//! service \a places (which outlives the host); the open collection registers with the
//! assistant through \a assistant, and the ask buttons open it in the shell on screen of
//! \a shell (the bars and the shell's host outlive the host too).
//! The contact fields read and write the contact book \a contacts (which outlives the host);
//! the record chats read the current chat service through \a chats; the screens, the record
//! view and the record chats count to \a usage (which outlives the host); the review controls
//! and counts reach the review service of \a wiring, and the file fields pick, open and
//! play files through the files area \a fileWiring (both outlive the host); the units and
//! currencies are the catalogues of \a wiring.
//! The fill offer is that of \a fills (which outlives the host), and an accepted one starts
//! its fills; the list's autopilot icon and watch
//! follow the extraction service's settings once it has started. The contact book has no
//! sync, so a refresh runs none. The review controls ask their questions through \a prompts
//! (the root view's, which outlive the host). The list's search button calls \a openSearch,
//! or, without one, pushes the search route.
std::unique_ptr<collection::CollectionFeatureHost> makeCollectionFeatureHost(Router& router,
                                                                              location::LocationService& places,
                                                                              contact::ContactService& contacts,
                                                                              std::function<chat::ChatService&()> chats,
                                                                              const std::shared_ptr<UsageCounters>& usage,
                                                                              CollectionWiring& wiring,
                                                                              FillWiring& fills,
                                                                              FileWiring& fileWiring,
                                                                              const TextTable& texts,
                                                                              ui::Snackbars& bars,
                                                                              ShellHost& shell,
                                                                              network::NetworkUtils& network,
                                                                              autopilot::ReviewPrompts& prompts,
                                                                              CollectionAssistantHooks assistant = {},
                                                                              std::function<void()> openSearch = {});

//! The sidebar's collections over \a wiring (which outlives the port): the current collection
//! service's collections and the review's unreviewed counts, whose changes reach a
//! listener both through the service's named listeners and the counts' own. Where an
//! opening comes from is told to \a openingCollection, when given.
std::shared_ptr<CollectionsPort> collectionShellPort(CollectionWiring& wiring,
                                                     std::function<void(const QString& source)> openingCollection);

//! The collection model's contacts over the contact book \a contacts (which outlives the
//! lookup): contact values are named by the workspace contacts and those AI work staged;
//! a contact without a name is named from \a texts (which outlives it too).
std::shared_ptr<const collection::ContactsLookup> contactsLookup(contact::ContactService& contacts, const TextTable& texts);

//! The program's reports of records sent into chats, from the share sheet and the
//! assistant's results: kept as lines and sent on to \a wiring's collection analytics
//! (\a wiring outlives them); a sheet closed without sending is also told to \a closedUnsent.
std::shared_ptr<chatui::ShareToChatReports> recordSendReports(CollectionWiring& wiring,
                                                              std::function<void()> closedUnsent = {});

} // namespace pellum::app
