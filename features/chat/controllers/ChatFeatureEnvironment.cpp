#include "features/chat/controllers/ChatFeatureEnvironment.h"

#include "core/ui/QmlProgramObjects.h"
#include "features/chat/layouts/ChatRoomNamesModel.h"
#include "features/chat/layouts/ChatScreenState.h"
#include "features/chat/layouts/ChatWindowState.h"

namespace pellum::chatui {

void provideChatFeatureEnvironment(QJSEngine& engine, const ChatFeatureEnvironment& environment)
{
    // Each screen object finds it under its own class, as QML makes each on its own.
    ui::QmlProgramObjects::providePorts<ChatRoomNamesModel>(engine, environment);
    ui::QmlProgramObjects::providePorts<ChatScreenState>(engine, environment);
    ui::QmlProgramObjects::providePorts<ChatWindowState>(engine, environment);
}

} // namespace pellum::chatui
