#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/RecordChat.h"
#include "services/dorvik/drafting/DraftMessages.h"
#include "services/dorvik/models/DorvikJson.h"
#include "services/dorvik/models/KnownRecords.h"
#include "services/files/models/RemoteFile.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik {

//! \brief Turns a checked draft into a record: typed values from the model's forms, the
//! prepared files on the file fields, the links to the chat messages it came from, and
//! the identity the record carries (the user's own draft rebuilt, a proposal for another
//! record, or a new record). No state.
class DraftRecordBuilder
{
public:
    //! Makes the stored file of one prepared file for the record it is given.
    using FileMaker = std::function<files::RemoteFile(const collection::Record&)>;

    struct Built
    {
        std::shared_ptr<const collection::Record> record;
        //! Texts for the model: the values and files that could not be kept.
        std::vector<std::string> warnings;
    };

    //! The record for \a values (field key to the model's value, in the model's order) and
    //! \a files (field key to the makers of its new files) in \a collection; an update of
    //! \a existing when given. Never fails for a bad value: it becomes a warning and the
    //! field is left out. Unless \a existing is a reviewed record, \a knownRecords then
    //! names the built record under its uid. The values are read with \a environment.
    static Built build(const std::map<std::string, std::vector<FileMaker>>& files,
                       const collection::Collection& collection, const std::optional<collection::Record>& existing,
                       const Json& values, const std::optional<QString>& me, utils::Instant now,
                       const QString& organisationUid, KnownRecords& knownRecords,
                       const std::vector<collection::RecordChat>& chats,
                       const collection::CollectionEnvironment& environment);

    //! One link per id that \a messages holds, in the order of the ids: the message's
    //! room and event, \a me as the team member, created \a now.
    static std::vector<collection::RecordChat> sourceChats(const std::vector<std::string>& messageIds,
                                                           const DraftMessages& messages, utils::Instant now,
                                                           const std::optional<QString>& me);

    //! \a existing unchanged, then each of \a added whose room and event pair is not in
    //! the list yet.
    static std::vector<collection::RecordChat> mergeChats(const std::vector<collection::RecordChat>& existing,
                                                          const std::vector<collection::RecordChat>& added);
};

} // namespace pellum::dorvik
