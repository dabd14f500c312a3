import QtQuick
import Pellum.Ui

// The network failure card with a retry button.
AppErrorUI {
    title: "Network Error"
    subtitle: "Please check your internet connection and try again"
    type: AppErrorUI.Network
    size: AppErrorUI.Medium
    showRetry: true
    animate: true
}
