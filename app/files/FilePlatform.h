#pragma once

namespace pellum::app {

//! Gives the files area the program's own platform pieces: Qt's open and save dialogs for
//! picking and saving, and the backend's file storage behind the image file view. Once per
//! process, before the window loads.
void installFilePlatform();

} // namespace pellum::app
