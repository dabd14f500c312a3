/*
 * Builds the notification labels from the text table that is current at the call, so a later table
 * needs a new call. PushLabels is filled by position: the order of the seven lookups must follow
 * the order of its members.
 */
#include "services/notifications/push/PushSharedStore.h"

#include "app/localization/LocalizationService.h"

namespace pellum::notifications {

bridge::notify::PushLabels PushSharedStore::currentLabels()
{
    const app::TextTable& table = app::LocalizationService::instance().table();
    auto label = [&table](const char* key) { return table.tr(QString::fromLatin1(key)).toStdString(); };
    return bridge::notify::PushLabels{label("chat.preview.photo"),   label("chat.preview.voice"),
                                      label("chat.preview.video"),   label("chat.preview.file"),
                                      label("chat.preview.sticker"), label("chat.preview.location"),
                                      label("chat.preview.new_message")};
}

} // namespace pellum::notifications
