import QtQuick
import Pellum.Features.Assistant

// The assistant in the shell's side panel; the panel gives it the shell and its close.
VarnelChat {
    mode: "sidebar"
    host: typeof appAssistant !== "undefined" ? appAssistant : null
    autopilotHost: typeof appAutopilot !== "undefined" ? appAutopilot : null
    collectionHost: typeof appCollections !== "undefined" ? appCollections : null
    router: typeof appRouter !== "undefined" ? appRouter : null
}
