#pragma once

namespace pellum::ui {
class Snackbars;
}

namespace pellum::collection {
struct CollectionSettingsPorts;
}

namespace pellum::contact {
class ContactService;
}

namespace pellum::app {

class CollectionWiring;
class FileWiring;

//! Binds the export page's ports: the export engine over the app database, the collection
//! environment, the region of the contact book \a contacts (which outlives the ports) and
//! the private temporary root; the save dialog; the stored file of a share to chat; and the
//! warning and success bars.
void bindRecordExport(collection::CollectionSettingsPorts& settings, CollectionWiring& wiring, FileWiring& files,
                      contact::ContactService& contacts, ui::Snackbars& bars);

} // namespace pellum::app
