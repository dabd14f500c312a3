#include "app/files/FilePlatform.h"

#include "app/files/QtFileDialogs.h"
#include "app/files/RemoteFileStore.h"

namespace pellum::app {

void installFilePlatform()
{
    // Process-wide, like the dialogs and views that use them.
    static QtFileDialogs s_dialogs;
    static RemoteFileStore s_store;
    files::FileDialogs::setInstance(&s_dialogs);
    ui::RemoteFiles::setInstance(&s_store);
}

} // namespace pellum::app
