#pragma once

#include "services/dorvik/models/DorvikLlmMessage.h"
#include "services/dorvik/varnel/VarnelTool.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik::varnel {

//! \brief What the assistant tells the model about one collection's reading.
struct VarnelCollectionFacts
{
    //! Up to when its chats were last read; none when never read.
    std::optional<QDateTime> lastRead;
    //! Messages in its watched chats since lastRead.
    int newMessages = 0;
    //! One chat with new messages.
    struct ChatCount
    {
        int count = 0;
        //! Given for the first six chats, "" for the rest.
        QString name;
    };
    //! Chats with new messages, most first.
    std::vector<ChatCount> newByChat;
    //! Messages its last unfinished run still had to read.
    int messagesLeft = 0;
    //! Pieces its last run set aside unread.
    int setAside = 0;
};

//! The facts as one line for the model, its parts joined by "; ".
QString varnelWhatsNew(const VarnelCollectionFacts& facts);

//! \brief \a templateText with every "{{name}}" filled: "draftingRules" gives
//! \a draftingRules, any other name the wire name of the assistant tool of that name
//! ("readChats" gives "read_chats"). A line that names a tool not among \a offered is left
//! out, and so is a "## " section whose heading names one, so that the prompt speaks only of
//! tools the model has. ArgumentError for a name that is neither the rules nor a tool.
std::string varnelRenderPrompt(const std::string& templateText, const std::string& draftingRules,
                               const VarnelOffered& offered);

//! \a text with "&", "<" and ">" written as entities, so that nothing typed can open or
//! close one of the app's own tags.
std::string varnelEscapeText(const std::string& text);

//! The text of a typed message: "<user_message>" + the escaped text + "</user_message>",
//! a line break and "<now>" + promptNow of \a now + "</now>".
std::string varnelUserMessageText(const std::string& typed, const QDateTime& now);

//! \brief A user-role message the app adds for the model (a system event, a note): a new
//! UUID v4 id, one text part with the given text (which carries its own tag), no calls.
class VarnelSystemEventMessage : public DorvikLlmMessage
{
public:
    explicit VarnelSystemEventMessage(std::string text);
    //! "<system_event>" + \a text + "</system_event>".
    static std::shared_ptr<VarnelSystemEventMessage> event(const std::string& text);
};

//! \brief The note of a finished fill: "<fill_finished>" + the note + "</fill_finished>".
//! It carries the run's uid and the names of the collections for the transcript's card.
class VarnelFillFinishedMessage : public VarnelSystemEventMessage
{
public:
    using VarnelSystemEventMessage::VarnelSystemEventMessage;
    static std::shared_ptr<VarnelFillFinishedMessage> make(const std::string& note, QString runUid = {},
                                                           QStringList names = {})
    {
        auto message = std::make_shared<VarnelFillFinishedMessage>("<fill_finished>" + note + "</fill_finished>");
        message->runUid = std::move(runUid);
        message->collectionNames = std::move(names);
        return message;
    }

    QString runUid;
    QStringList collectionNames;
};

//! \brief The message that stands for the folded part of a conversation:
//! "<conversation_summary>\n" + the summary + "\n</conversation_summary>".
class VarnelSummaryMessage : public DorvikLlmMessage
{
public:
    explicit VarnelSummaryMessage(const std::string& summary);
};

} // namespace pellum::dorvik::varnel
