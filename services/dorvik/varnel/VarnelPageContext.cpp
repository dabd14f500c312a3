// The page beside the assistant: the open chat and record, the notices that tell the model
// about them, the open collection's view that tools act on, and the context-chats notice.
#include "services/dorvik/varnel/VarnelPageContext.h"

#include "core/errors/RequiredPorts.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/logging/LogCategories.h"
#include "services/dorvik/agents/RecordSearch.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

namespace pellum::dorvik::varnel {
namespace varnel_page_context_local {

std::string recordsWord(int count)
{
    return count == 1 ? "record" : "records";
}

//! The line on what the open collection's view shows.
std::string viewLine(const VarnelCollectionView& view, const collection::CollectionEnvironment& environment)
{
    // Collects one part per field filter and one for the search text. With one record, no field
    // filters, the search text anna and the drafts filter true, the result is: It shows 1 record,
    // filtered by text "anna". Only drafts waiting to be checked are showing.
    std::vector<std::string> parts;
    for (const collection::FieldValuePtr& filter : view.fieldFilters()) {
        // A filter without a field has no key to name, so it is left out of the line.
        if (!filter || !filter->field())
            continue;
        parts.push_back(varnelEscapeText(filter->field()->key().toStdString()) + " "
                        + varnelEscapeText(filter->toLlmValue(environment).dump()));
    }
    const QString search = view.searchText();
    if (!search.isEmpty())
        parts.push_back("text \"" + varnelEscapeAttribute(search.toStdString()) + "\"");
    std::string filtered = "unfiltered";
    if (!parts.empty()) {
        filtered = "filtered by ";
        for (std::size_t i = 0; i < parts.size(); ++i)
            filtered += (i ? "; " : "") + parts[i];
    }
    std::string drafts;
    if (const std::optional<bool> only = view.draftsFilter())
        drafts = *only ? " Only drafts waiting to be checked are showing." : " Drafts waiting to be checked are hidden.";
    const int total = view.totalCount();
    return "It shows " + std::to_string(total) + " " + recordsWord(total) + ", " + filtered + "." + drafts;
}

} // namespace varnel_page_context_local

std::optional<VarnelPage> VarnelPage::at(const QString& location)
{
    const QUrl url(location);
    // The path stays encoded until it has been split, so an encoded slash inside an id does not
    // cut it short: /home/chat/a%2Fb gives the segment a%2Fb, which decodes to a/b.
    const QString path = url.path(QUrl::FullyEncoded);
    // The id in the path's first segment after "<prefix>/", decoded; deeper segments (a
    // collection's settings) still belong to the same page.
    const auto idAfter = [&](QLatin1String prefix) -> std::optional<QString> {
        // The slash is part of the match, so /home/chatter/x is not taken for a chat. The bare
        // prefix does not match either, which leaves /home/collections to the test for the list
        // below.
        if (!path.startsWith(prefix + QLatin1Char('/')))
            return std::nullopt;
        const QString segment = path.mid(prefix.size() + 1).section(QLatin1Char('/'), 0, 0);
        const QString id = QUrl::fromPercentEncoding(segment.toUtf8());
        // An empty id counts as no match: /home/chat/ gives no page at all, while
        // /home/collections/ falls through to the list of collections.
        return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    };
    if (const std::optional<QString> room = idAfter(QLatin1String("/home/chat")))
        return chat(*room);
    if (const std::optional<QString> id = idAfter(QLatin1String("/home/collections"))) {
        // A missing recordId and an empty one both come back as an empty string, and both mean
        // that no record is open.
        const QString record = QUrlQuery(url).queryItemValue(QStringLiteral("recordId"), QUrl::FullyDecoded);
        return collection(*id, record.isEmpty() ? std::nullopt : std::optional<QString>(record));
    }
    if (path == QLatin1String("/home/collections") || path == QLatin1String("/home/collections/"))
        return collections();
    return std::nullopt;
}

bool VarnelPage::operator==(const VarnelPage& other) const
{
    if (kind != other.kind)
        return false;
    // Only the fields that belong to the kind are compared. Two collection pages differ when their
    // records differ, so opening another record in the same collection counts as a page change.
    switch (kind) {
    case Kind::chat: return roomId == other.roomId;
    case Kind::collections: return true;
    case Kind::collection: return collectionId == other.collectionId && recordId == other.recordId;
    }
    return false;
}

std::string varnelEscapeAttribute(const std::string& text)
{
    // The general escaping has to come first. Were the quotes replaced before it, the ampersand of
    // each new &quot; would itself be escaped and the model would read &amp;quot; instead.
    const std::string escaped = varnelEscapeText(text);
    std::string out;
    out.reserve(escaped.size());
    for (const char c : escaped) {
        if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

VarnelRoomContextMessage::VarnelRoomContextMessage(std::string text) : VarnelSystemEventMessage(std::move(text)) {}

// The base class is initialised before the member, so the notice is built from the rooms while
// they are still in the parameter; only then are they moved into the message.
VarnelContextRoomsMessage::VarnelContextRoomsMessage(std::vector<chat::ChatRoom> rooms, const VarnelOffered& offered)
    : VarnelRoomContextMessage(varnelContextRoomsNotice(rooms, offered)), m_rooms(std::move(rooms))
{
}

namespace varnel_page_context_local {

//! The chat tools the notices point the model to.
bool offersChatReading(const VarnelOffered& offered)
{
    // The attached-chats notice and the chat-page notice both name these three tools, so they
    // share this one check before adding their hint on reading.
    return varnelOffers(offered, {VarnelTool::fetchChatMessages, VarnelTool::searchChatMessages, VarnelTool::listChats});
}

} // namespace varnel_page_context_local

std::string varnelContextRoomsNotice(const std::vector<chat::ChatRoom>& rooms, const VarnelOffered& offered)
{
    std::string lines;
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        const chat::ChatRoom& room = rooms[i];
        if (i)
            lines += "\n";
        // A room without a type, or with a type other than direct, is described as a group.
        const bool direct = room.type() == std::optional<QString>(QStringLiteral("direct"));
        lines += "<chat room_id=\"" + varnelEscapeAttribute(room.id().toStdString()) + "\" name=\""
                 + varnelEscapeAttribute(room.displayName().toStdString()) + "\" type=\"" + (direct ? "direct" : "group")
                 + "\"/>";
    }
    // Both variants finish the sentence that the notice leaves open after the word conversation:
    // one goes on with a dash and the tool hint, the other is just the full stop.
    const std::string reading =
        varnel_page_context_local::offersChatReading(offered)
            ? " — read a chat with " + wireName(VarnelTool::fetchChatMessages)
                  + " and its room_id when the request depends on what was said there, and search across all of them "
                    "at once with "
                  + wireName(VarnelTool::searchChatMessages)
                  + " and room_id \"context\", which always means the chats attached most recently. You never need "
                  + wireName(VarnelTool::listChats) + " to find them."
            : std::string(".");
    return "<system_event>The user attached these chats to the message that follows, as its context:\n" + lines
           + "\nThey are what that message is about — \"these chats\", \"the chats I added\", and the people in them "
             "mean these. Nothing from them has been placed in the conversation"
           + reading + "</system_event>";
}

std::string varnelChatPageNotice(const QString& roomId, const std::optional<QString>& roomName, const VarnelOffered& offered)
{
    // Without a known name the notice speaks of a chat and still carries the room id, so the model
    // can address it either way.
    const std::string chat =
        roomName ? "the chat \"" + varnelEscapeAttribute(roomName->toStdString()) + "\"" : std::string("a chat");
    const std::string reading =
        varnel_page_context_local::offersChatReading(offered)
            ? " " + wireName(VarnelTool::fetchChatMessages) + " reads it when you omit room_id, and "
                  + wireName(VarnelTool::searchChatMessages) + " narrows to it with room_id \"open\" — you never need "
                  + wireName(VarnelTool::listChats) + " to find it."
            : std::string();
    return "<system_event>The user is now looking at " + chat + " (room_id `" + varnelEscapeAttribute(roomId.toStdString())
           + "`). When they say \"this chat\", \"here\", or \"they\"/\"them\" without naming anyone, they mean this one."
           + reading + "</system_event>";
}

std::string varnelCollectionsPageNotice()
{
    return "<system_event>The user is now on their list of collections, with no chat open: \"this chat\" refers to "
           "nothing.</system_event>";
}

std::string varnelClosedPageNotice(const VarnelOffered& offered)
{
    const std::string find = varnelOffers(offered, {VarnelTool::listChats})
                                 ? "with " + wireName(VarnelTool::listChats) + " or <workspace>"
                                 : std::string("from <workspace>");
    return "<system_event>The user closed the page they had open and is in the AI tab on its own. \"This chat\", \"this "
           "collection\" and \"this record\" no longer refer to anything — find what they mean "
           + find + ", or ask with " + wireName(VarnelTool::askUser) + ".</system_event>";
}

VarnelPageContext::VarnelPageContext(VarnelPageContextPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports))
{
    // These four ports are used without a check later on. The room fetch, the record lookup and
    // the collection name may stay unset, and each use of them tests for that first.
    requirePorts("VarnelPageContext", {{"conversation", bool(m_ports.conversation)},
                                       {"offered", bool(m_ports.offered)},
                                       {"notify", bool(m_ports.notify)},
                                       {"collectionEnvironment", m_ports.collectionEnvironment != nullptr}});
}

VarnelPageContext::~VarnelPageContext() = default;

// Forgets what was announced but keeps the open page, views and search opener. The next
// announcement then finds no earlier text and tells the new conversation about the open page, or
// says nothing when no page is open.
void VarnelPageContext::resetConversation()
{
    m_state.pageNotice.reset();
    m_state.pageNoticeText.reset();
}

// Takes over the page, then looks up its record and its chat separately. Calling it again with the
// same page does nothing, so neither lookup is repeated.
Future<void> VarnelPageContext::setOpenPage(std::optional<VarnelPage> page)
{
    if (page == m_state.openPage)
        co_return;
    // Must be set before the record lookup starts, because that lookup reads the page from the
    // state and later compares against it.
    m_state.openPage = page;
    // Runs detached so that a slow record lookup does not hold up the chat below. It also notifies
    // for pages without a record, which covers the return paths here that do not notify
    // themselves.
    async::detach(resolveOpenRecord(), "VARNEL: resolve open record");
    const std::optional<QString> roomId =
        page && page->kind == VarnelPage::Kind::chat ? std::optional<QString>(page->roomId) : std::nullopt;
    // Moving between pages without a chat, such as from the list to a collection, leaves the room
    // id at none and ends here.
    if (roomId == m_state.openRoomId)
        co_return;
    m_state.openRoomId = roomId;
    if (!roomId) {
        m_state.openRoom.reset();
        co_return;
    }
    // Without a way to fetch rooms the chat page still counts as open; the held room is dropped so
    // that no earlier chat's details remain.
    if (!m_ports.fetchRoom) {
        if (m_state.openRoomId == roomId) {
            m_state.openRoom.reset();
            m_ports.notify();
        }
        co_return;
    }
    std::optional<chat::ChatRoom> room;
    try {
        Future<std::optional<chat::ChatRoom>> fetching = m_ports.fetchRoom(*roomId);
        // The wait is tied to this object. When the object goes away meanwhile, the error has to
        // pass through ahead of the catch-all, since the code after it uses members that no longer
        // exist.
        room = co_await guarded(this, fetching);
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        qCWarning(lcVarnel).noquote() << "VARNEL: Failed to resolve open room " + *roomId;
        co_return;
    }
    // The user may have moved on during the fetch. If chat A was opened and then chat B, a late
    // answer for A finds B as the open room and is dropped.
    if (m_state.openRoomId == roomId) {
        m_state.openRoom = std::move(room);
        m_ports.notify();
    }
}

void VarnelPageContext::clearOpenPage(const VarnelPage& page)
{
    // Clears only if that page is still the open one. A screen that closes after the next one has
    // already set its page therefore does not wipe out the newer page.
    if (m_state.openPage == std::optional<VarnelPage>(page))
        async::detach(setOpenPage(std::nullopt), "VARNEL: clear open page");
}

Future<void> VarnelPageContext::resolveOpenRecord()
{
    // A copy taken before the wait, compared with the state afterwards to tell whether the answer
    // still belongs to the open page.
    const std::optional<VarnelPage> page = m_state.openPage;
    const std::optional<QString> recordId =
        page && page->kind == VarnelPage::Kind::collection ? page->recordId : std::nullopt;
    // Stays empty for a page without a record, without a lookup port or after a failed lookup, and
    // is stored all the same, so the record of an earlier page does not linger.
    std::optional<VarnelOpenRecord> record;
    if (recordId && m_ports.recordOfUid) {
        try {
            Future<std::optional<VarnelOpenRecord>> fetching = m_ports.recordOfUid(*recordId);
            record = co_await guarded(this, fetching);
        } catch (const async::OwnerGoneError&) {
            throw;
        } catch (...) {
            qCWarning(lcVarnel).noquote() << "VARNEL: Failed to resolve open record " + *recordId;
            record.reset();
        }
    }
    // The whole page is compared, not just the record id, so an answer for a page the user has
    // left neither replaces the record nor notifies.
    if (m_state.openPage == page) {
        m_state.openRecord = std::move(record);
        m_ports.notify();
    }
}

VarnelCollectionViewPtr VarnelPageContext::attachCollectionView(const QString& collectionId, VarnelCollectionViewPtr view)
{
    // One view is held per collection; attaching a second one under the same id replaces the
    // first. The view is handed back so the caller can keep the pointer it needs for detaching.
    m_state.collectionViews[collectionId] = view;
    return view;
}

void VarnelPageContext::detachCollectionView(const QString& collectionId, const VarnelCollectionViewPtr& view)
{
    const auto found = m_state.collectionViews.find(collectionId);
    // Compares the pointer as well as the id. When a new screen of the same collection attaches
    // before the old one detaches, the old screen's call leaves the new view in place.
    if (found != m_state.collectionViews.end() && found->second == view)
        m_state.collectionViews.erase(found);
}

void VarnelPageContext::setSearchOpener(std::shared_ptr<std::function<void(const RecordSearch&)>> opener)
{
    m_state.searchOpener = std::move(opener);
}

void VarnelPageContext::detachSearchOpener(const std::shared_ptr<std::function<void(const RecordSearch&)>>& opener)
{
    // The opener is held through a shared pointer because two std::function objects cannot be
    // compared with each other. The pointer shows whether the caller's opener is still the current
    // one.
    if (m_state.searchOpener == opener)
        m_state.searchOpener.reset();
}

// Answers null for a collection without a view and for a view that is not usable, so callers have
// one test for both.
VarnelCollectionViewPtr VarnelPageContext::viewOf(const QString& collectionId) const
{
    const auto found = m_state.collectionViews.find(collectionId);
    if (found == m_state.collectionViews.end() || !found->second || !found->second->usable())
        return nullptr;
    return found->second;
}

Future<std::string> VarnelPageContext::pageNotice(VarnelPage page)
{
    using namespace varnel_page_context_local;
    if (page.kind == VarnelPage::Kind::chat) {
        // The held room can still be that of an earlier chat, as it is replaced only once a fetch
        // succeeds. Its name is used only when its id matches the page, otherwise the chat goes
        // unnamed.
        const bool known = m_state.openRoom && m_state.openRoom->id() == page.roomId;
        co_return varnelChatPageNotice(page.roomId,
                                       known ? std::optional<QString>(m_state.openRoom->displayName()) : std::nullopt,
                                       m_ports.offered());
    }
    if (page.kind == VarnelPage::Kind::collections)
        co_return varnelCollectionsPageNotice();
    const std::optional<QString> name =
        m_ports.collectionName ? m_ports.collectionName(page.collectionId) : std::optional<QString>();
    // With no name to give, the notice stops at this general sentence and skips the view, the
    // search hint and the record.
    if (!name)
        co_return "<system_event>The user is now looking at a collection, with no chat open.</system_event>";
    std::vector<std::string> lines;
    lines.push_back("The user is now looking at the collection \"" + varnelEscapeAttribute(name->toStdString())
                    + "\", with no chat open: \"this collection\" means it.");
    if (const VarnelCollectionViewPtr view = viewOf(page.collectionId))
        lines.push_back(viewLine(*view, *m_ports.collectionEnvironment));
    if (varnelOffers(m_ports.offered(), {VarnelTool::searchRecords}))
        lines.push_back("To change which records they see, " + wireName(VarnelTool::searchRecords)
                        + " this collection with `show`.");
    // The record is fetched afresh instead of taken from the state, so the notice shows its
    // present content. An edit to the open record thus changes the text, and the next announcement
    // sees a difference.
    if (page.recordId && m_ports.recordOfUid) {
        std::optional<VarnelOpenRecord> record;
        try {
            Future<std::optional<VarnelOpenRecord>> fetching = m_ports.recordOfUid(*page.recordId);
            record = co_await guarded(this, fetching);
        } catch (const async::OwnerGoneError&) {
            throw;
        } catch (...) {
            // A failed lookup only costs the notice its record part; the lines gathered so far are
            // still sent.
            qCWarning(lcVarnel).noquote() << "VARNEL: Failed to resolve open record " + *page.recordId;
        }
        if (record)
            lines.push_back("They have this record open, which is what \"this record\" means:\n" + varnelEscapeText(record->rendered));
    }
    std::string text = "<system_event>";
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    co_return text + "</system_event>";
}

Future<void> VarnelPageContext::announcePageIfChanged()
{
    const std::optional<VarnelPage> page = m_state.openPage;
    // Nothing was announced and nothing is open, so there is no page to declare closed. Once a
    // notice has been given, closing the page gets past this test and produces the closed-page
    // text.
    if (!page && !m_state.pageNoticeText)
        co_return;
    // Remembered across the wait below. If another conversation has become current by then, the
    // notice goes to neither of them and the recorded text stays as it was.
    const ConversationPtr conversation = m_ports.conversation();
    std::string text;
    if (!page) {
        text = varnelClosedPageNotice(m_ports.offered());
    } else {
        Future<std::string> building = pageNotice(*page);
        text = co_await guarded(this, building);
    }
    if (m_ports.conversation() != conversation || !conversation)
        co_return;
    // A notice that has been compacted is given again even if its text is unchanged, as long as a
    // page is open. A compacted closed-page notice is not repeated.
    const bool stale = page && m_state.pageNotice && m_state.pageNotice->isCompacted;
    const QString noticeText = QString::fromStdString(text);
    // An unset earlier text differs from every text, so the first notice in a conversation is
    // always added. After that an unchanged page adds no message, however often this is called.
    if (noticeText != m_state.pageNoticeText || stale) {
        auto message = std::make_shared<VarnelRoomContextMessage>(text);
        conversation->addMessage(message);
        // Both are kept: the message to see later whether it was compacted, the text to compare
        // with the next notice.
        m_state.pageNotice = message;
        m_state.pageNoticeText = noticeText;
    }
}

DorvikLlmTool VarnelPageContext::clearFiltersTool()
{
    // The tool can outlive this object, so the handler holds a weak pointer and tests it on every
    // call before touching the state.
    QPointer<VarnelPageContext> self(this);
    auto handler = [self](const std::string&, const std::optional<Json>&, const ToolPreviewCallback&,
                          const ConversationPtr&) -> Future<ToolAnswer> {
        if (!self)
            return Future<ToolAnswer>::ready(ToolAnswer{"The assistant is gone.", {}});
        const std::optional<VarnelPage>& page = self->m_state.openPage;
        if (!page || page->kind != VarnelPage::Kind::collection)
            return Future<ToolAnswer>::failed(std::make_exception_ptr(ToolValidationException(
                {"The user has no collection open, so there are no filters to clear."})));
        const VarnelCollectionViewPtr view = self->viewOf(page->collectionId);
        // A page can be open while its view is not attached or not usable yet. The model is told
        // to try again, unlike in the case above, where no collection is open.
        if (!view)
            return Future<ToolAnswer>::failed(std::make_exception_ptr(
                ToolValidationException({"The collection the user has open is still loading. Try again."})));
        const QString name = self->m_ports.collectionName ? self->m_ports.collectionName(page->collectionId).value_or(QString())
                                                          : QString();
        // The lambda captures nothing and takes the view and name as parameters, because
        // parameters are copied into the coroutine frame while captures would stay in the lambda
        // object, which is gone before the coroutine resumes. The copied pointer also keeps the
        // view alive during the reload.
        return [](VarnelCollectionViewPtr view, QString name) -> Future<ToolAnswer> {
            co_await view->replaceFilters({}, QString());
            // The count is read after the wait, so it is that of the view once its filters were
            // replaced.
            co_return ToolAnswer{"Cleared the filters on " + name.toStdString() + ": " + std::to_string(view->totalCount())
                                     + " records now showing.",
                                 {}};
        }(view, name);
    };
    return DorvikLlmTool(wireName(VarnelTool::clearFilters),
                         "Take every filter and the search text off the collection page the user has open, when they "
                         "ask to clear the filters or see everything. Their drafts-only toggle stays as they set it.",
                         std::move(handler));
}

// Tries the screen in front of the user first, then the opener, and otherwise says that nothing
// was shown. The returned sentence tells the model which of the three happened.
Future<std::string> VarnelPageContext::showSearch(const RecordSearch& search)
{
    using namespace varnel_page_context_local;
    // Copied before the first wait, because the caller's reference may no longer be valid once the
    // coroutine resumes.
    const RecordSearch held = search;
    const QString collectionId = held.collection().uid();
    const std::string name = held.collection().name().toStdString();
    const std::optional<VarnelPage> page = m_state.openPage;
    if (page && page->kind == VarnelPage::Kind::collection && page->collectionId == collectionId) {
        if (const VarnelCollectionViewPtr view = viewOf(collectionId)) {
            // A search without a text query passes an empty string, so text left over from an
            // earlier search is removed along with the old filters.
            Future<void> replacing = view->replaceFilters(held.filters(), held.textQuery().value_or(QString()));
            co_await guarded(this, replacing);
            const int total = view->totalCount();
            co_return "Shown on their screen: " + name + " now shows " + std::to_string(total) + " " + recordsWord(total)
                + ".";
        }
    }
    // Also reached when the right collection is open but its view is not usable. Both the pointer
    // and the function it holds are tested, as calling an empty function would throw.
    if (m_state.searchOpener && *m_state.searchOpener) {
        (*m_state.searchOpener)(held);
        // The number comes from the search itself, since no view is at hand here whose total could
        // be read.
        co_return "Opened " + name + " for them with the search applied: " + std::to_string(held.count()) + " "
            + recordsWord(held.count()) + " showing.";
    }
    co_return "Not shown: the app could not open " + name + " for them. Offer the card's Open instead.";
}

} // namespace pellum::dorvik::varnel
