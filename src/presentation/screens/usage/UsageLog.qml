import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// The log of every counted message, oldest first, a page at a time.
Panel {
    id: root

    /// The rows of the page shown: `title`, `subtitle`, `cost` and its `basis` of each message.
    required property var rows
    /// "101–200 of 12,345"; empty when the log is empty.
    property string range
    property bool hasPrevious
    property bool hasNext
    /// Why the page could not be read, or empty.
    property string error

    signal previousPage
    signal nextPage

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
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        Layout.fillWidth: true
                        text: logRow.subtitle
                        textFormat: Text.PlainText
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
    Label {
        Layout.fillWidth: true
        visible: root.error.length > 0
        text: root.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.red
    }
    RowLayout {
        objectName: "logPager"
        Layout.fillWidth: true
        Layout.topMargin: 8
        visible: root.hasPrevious || root.hasNext
        spacing: 8

        Label {
            objectName: "logRange"
            Layout.fillWidth: true
            text: root.range
            color: Theme.textHint
        }
        Button {
            objectName: "previousLogPage"
            text: UsageText.previousPage
            flat: true
            enabled: root.hasPrevious
            Accessible.name: UsageText.previousPage
            onClicked: root.previousPage()
        }
        Button {
            objectName: "nextLogPage"
            text: UsageText.nextPage
            flat: true
            enabled: root.hasNext
            Accessible.name: UsageText.nextPage
            onClicked: root.nextPage()
        }
    }
}
