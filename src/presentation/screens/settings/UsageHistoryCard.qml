import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// The card that leads to the usage history page.
CardFrame {
    objectName: "usageHistoryCard"
    tappable: true

    RowLayout {
        Layout.fillWidth: true
        spacing: 16

        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 10
            color: Qt.rgba(Theme.purple.r, Theme.purple.g, Theme.purple.b, 0.2)

            Icon {
                anchors.centerIn: parent
                name: "insights"
                color: Theme.purple
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                Layout.fillWidth: true
                text: "Usage History"
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Label {
                Layout.fillWidth: true
                text: "View detailed cost and token analytics"
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.5)
            }
        }
        Icon {
            name: "chevron_right"
            color: Qt.rgba(1, 1, 1, 0.5)
        }
    }
}
