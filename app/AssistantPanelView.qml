import QtQuick
import Pellum.Features.Assistant

// The assistant in the shell's panel.
AssistantView {
    host: typeof appAssistant !== "undefined" ? appAssistant : null
    autopilotHost: typeof appAutopilot !== "undefined" ? appAutopilot : null
}
