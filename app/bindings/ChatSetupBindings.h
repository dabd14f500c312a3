#pragma once

namespace pellum::app {

//! Gives the chat set-up (its network list, login flow and onboarding) the chat service's
//! bridges, the history imports, the chat analytics, the clipboard and the application's
//! lifecycle. The encryption step answers "ready" until the encryption flow exists.
void installChatSetupPorts();

} // namespace pellum::app
