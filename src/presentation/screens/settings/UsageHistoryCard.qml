import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// The card that leads to the usage history page.
CardFrame {
    id: root

    objectName: "usageHistoryCard"
    tappable: true
    Accessible.name: SettingsText.usageHistory
    Accessible.description: SettingsText.usageHistoryHint

    RowLayout {
        Layout.fillWidth: true
        spacing: 16

        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 10
            color: Theme.usageHistoryTile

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
                text: SettingsText.usageHistory
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Label {
                Layout.fillWidth: true
                text: SettingsText.usageHistoryHint
                font.pixelSize: 12
                color: Theme.textHint
            }
        }
        Icon {
            name: "chevron_right"
            color: Theme.textHint
        }
    }
}
