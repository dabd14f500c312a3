#pragma once

#include "services/dorvik/models/DorvikLlmMessage.h"
#include "services/dorvik/varnel/models/VarnelQuestion.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::collection {
class Collection;
}

namespace pellum::dorvik::varnel {

//! One entry of what was said so far: the text and who said it ("User", "Assistant" or
//! "Assistant asked").
using VarnelSaidEntry = std::pair<QString, QString>;

//! How many entries of the assistant's conversation a brief carries.
inline constexpr int kVarnelBriefEntries = 12;

//! \brief The last twelve entries of \a messages (compacted ones skipped): typed messages
//! of the user, the assistant's texts, and each question card's recorded exchanges that are
//! not quiet (\a exchangesOf gives them per tool call id).
std::vector<VarnelSaidEntry>
varnelConversationSoFar(const std::vector<MessagePtr>& messages,
                        const std::function<std::vector<VarnelExchange>(const std::string& toolCallId)>& exchangesOf);

//! One linked chat-network account as the chats line names it.
struct VarnelLinkedAccount
{
    //! The network's name with the account's phone or id in brackets.
    QString name;
    //! Its history is still coming in for the first time.
    bool importing = false;
};

//! The chats line of the brief and of the workspace notice.
QString varnelChatsLine(const std::vector<VarnelLinkedAccount>& accounts);

//! The owner line: who the user is, the workspace and the others in it.
QString varnelOwnerLine(const std::optional<QString>& fullName, const std::optional<QString>& phone,
                        const QString& workspace, const QStringList& others);

//! A country of the country list.
struct VarnelCountry
{
    QString code;
    QString name;
    //! Its dialling code's digits ("971").
    QString dialCode;
};

//! A currency known for a country code: its code and symbol.
struct VarnelCurrency
{
    QString code;
    QString symbol;
};

//! \brief The lookups the country line needs: the country list and the currency of a
//! country code (none when none is known).
struct VarnelCountryFacts
{
    std::vector<VarnelCountry> countries;
    std::function<std::optional<VarnelCurrency>(const QString& countryCode)> currencyOf;
};

//! The country whose dialling code is the longest prefix of \a phone's digits.
std::optional<VarnelCountry> varnelCountryOfPhone(const std::vector<VarnelCountry>& countries, const QString& phone);
//! The country line: the workspace's country, and the phone's when it differs; "" when
//! neither is known.
QString varnelCountryLine(const VarnelCountryFacts& facts, const QString& workspaceCountry,
                          const std::optional<QString>& phone);

//! One existing collection's line: name, reviewed records, the rule's first line, columns.
QString varnelCollectionLine(const collection::Collection& collection, int records);

//! Everything a brief is made of, gathered by the controller.
struct VarnelBriefFacts
{
    std::vector<VarnelSaidEntry> conversation;
    QString request;
    //! The current local time in the prompt format.
    QString now;
    QString countryLine;
    QString ownerLine;
    std::optional<QString> businessNote;
    bool chatsConnected = false;
    int oneToOneChats = 0;
    int groupChats = 0;
    //! Some network is still importing its history: the chats line joins the inbox.
    std::optional<QString> importingChatsLine;
    QStringList collectionLines;
    //! The user pointed at chats: the helper reads only them.
    bool pointed = false;
    //! The first page of the chat list.
    QString chatList;
    //! The existing-collections asset, when the workspace has collections.
    std::optional<QString> existingAsset;
};

//! \brief The text the design helper starts from. Everything that comes from outside the
//! app (what was said, the request, names, notes, chat lists) is escaped, so none of it can
//! close or open one of the brief's tags.
QString varnelDesignBrief(const VarnelBriefFacts& facts);

} // namespace pellum::dorvik::varnel
