#pragma once

namespace pellum::ui {
class Snackbars;
}

namespace pellum::collection {
struct CollectionSettingsPorts;
}

namespace pellum::app {

class CollectionWiring;
class FileWiring;

//! Binds the export page's ports: the export engine over the app database, the collection
//! environment and the private temporary root; the save dialog; the stored file of a share
//! to chat; and the warning and success bars.
void bindRecordExport(collection::CollectionSettingsPorts& settings, CollectionWiring& wiring, FileWiring& files,
                      ui::Snackbars& bars);

} // namespace pellum::app
