import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// Daily cost: one indigo bar per day on a common base line.
Panel {
    id: root

    /// The bars: one row per day, with `day` and `barHeight`.
    required property var bars

    objectName: "dailyChart"
    visible: root.bars.count > 0

    Label {
        text: UsageText.dailyCost
        font.pixelSize: 16
        font.weight: Font.DemiBold
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: 150
        spacing: 0

        Repeater {
            objectName: "dailyBars"
            model: root.bars

            Item {
                id: dayColumn

                required property string day
                required property real barHeight
                required property string value

                Layout.fillWidth: true
                Layout.fillHeight: true

                Rectangle {
                    objectName: "dayBar"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: dayLabel.top
                    anchors.bottomMargin: 6
                    width: 20
                    height: dayColumn.barHeight
                    radius: 4
                    color: Theme.indigo
                    Accessible.role: Accessible.Graphic
                    Accessible.name: dayColumn.value

                    // The bar's figure while pointed at.
                    HoverHandler {
                        id: barHover
                    }
                    ToolTip.visible: barHover.hovered
                    ToolTip.text: dayColumn.value
                }
                Label {
                    id: dayLabel

                    objectName: "dayLabel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    text: dayColumn.day
                    font.pixelSize: 11
                    color: Theme.textCaption
                }
            }
        }
    }
}
