import QtQuick
import QtQuick.Controls
import Vantor

// The usage history page, opened over the settings screen.
Page {
    objectName: "usageHistoryScreen"
    background: Rectangle {
        color: Theme.pageBackground
    }
}
