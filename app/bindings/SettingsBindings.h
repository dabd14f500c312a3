#pragma once

class QJSEngine;

namespace pellum::app {

class CompositionRoot;

//! Gives the settings windows of \a engine their ports over the program's
//! account services, app service, file picker, text table and the chat area's
//! product-event sink. Given before the engine loads a page; each window takes
//! them when QML makes its controller.
void provideSettingsPorts(QJSEngine& engine, CompositionRoot& root);

} // namespace pellum::app
