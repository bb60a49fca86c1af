import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// The log of every counted message, oldest first.
Panel {
    id: root

    /// The rows: `title`, `subtitle`, `cost` and its `basis` of each counted message.
    required property var rows

    objectName: "detailedLog"
    spacing: 0

    Label {
        Layout.bottomMargin: 8
        text: UsageText.detailedLog
        font.pixelSize: 16
        font.weight: Font.DemiBold
    }
    Repeater {
        objectName: "logRows"
        model: root.rows

        ColumnLayout {
            id: logRow

            required property int index
            required property string title
            required property string subtitle
            required property string cost
            required property string basis

            Layout.fillWidth: true
            spacing: 0

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.hairline
                visible: logRow.index > 0
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 10
                Layout.bottomMargin: 10
                spacing: 16

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        Layout.fillWidth: true
                        text: logRow.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        Layout.fillWidth: true
                        text: logRow.subtitle
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        color: Theme.textHint
                    }
                }
                ColumnLayout {
                    spacing: 2

                    Label {
                        Layout.alignment: Qt.AlignRight
                        text: logRow.cost
                        font.bold: true
                    }
                    Label {
                        Layout.alignment: Qt.AlignRight
                        text: logRow.basis
                        font.pixelSize: 11
                        color: Theme.textHint
                    }
                }
            }
        }
    }
}
