import QtQuick
import QtQuick.Controls
import Vantor

// The settings page, opened over the chat screen.
Page {
    id: root

    /// Asks the window to open the usage history above this page.
    signal openUsageHistory

    objectName: "settingsScreen"
    title: qsTr("Settings")
    background: Rectangle {
        color: Theme.pageBackground
    }
}
