import QtQuick
import Pellum.Ui
import Pellum.Features.Chat

// An unfilled circular composer button; never disabled.
AppIconButton {
    buttonSize: ComposerMetrics.control
    size: 16
    isCircle: true
    color: Theme.colors.onSurfaceVariant
}
