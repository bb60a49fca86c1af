import QtQuick
import QtQuick.Controls
import Vantor

// The main page. For now it shows what the chat area shows without a current session.
Page {
    id: root

    /// Asks the window to open the settings above this page.
    signal openSettings

    objectName: "chatScreen"
    background: Rectangle {
        color: Theme.pageBackground
    }

    Label {
        objectName: "noSessionHint"
        anchors.centerIn: parent
        text: ScreenText.noSessionHint
        color: Theme.onSurfaceVariant
        font.pixelSize: 16
    }
}
