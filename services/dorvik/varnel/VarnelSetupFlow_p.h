#pragma once

#include "services/collection/models/Collection.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"

#include <QtCore/QString>

#include <vector>

namespace pellum::dorvik::varnel::varnel_setup_flow_local {

//! Every part of a setup, in the order the cards show them.
inline const std::vector<VarnelSetupPart> kAllParts{VarnelSetupPart::reading, VarnelSetupPart::chats, VarnelSetupPart::keeping};

//! The collection of \a uid in \a list, else null.
inline const collection::Collection* findUid(const std::vector<collection::Collection>& list, const QString& uid)
{
    for (const collection::Collection& c : list) {
        if (c.uid() == uid)
            return &c;
    }
    return nullptr;
}

} // namespace pellum::dorvik::varnel::varnel_setup_flow_local
