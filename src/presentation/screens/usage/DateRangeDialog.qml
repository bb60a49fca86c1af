import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// The date-range picker: a month at a time, from 1 January 2024 to today. The first click
// picks the first day, the second the last; "Apply" loads the range, "Cancel" sends nothing.
ModalDialog {
    id: root

    /// The page's model: where the range goes.
    required property UsageScreenModel usageModel

    function openFor(start, end) {
        picker.begin(start, end);
        open();
    }

    DateRangePicker {
        id: picker
    }

    objectName: "rangePicker"
    parent: Overlay.overlay
    anchors.centerIn: parent
    title: UsageText.selectDateRange
    onAccepted: root.usageModel.chooseRange(picker.first, picker.lastOrFirst())

    footer: DialogButtonBox {
        Button {
            objectName: "pickerCancel"
            text: UsageText.cancel
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole

            FocusRing {}
        }
        Button {
            objectName: "pickerApply"
            text: UsageText.apply
            flat: true
            enabled: picker.canApply
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole

            FocusRing {}
        }
    }

    ColumnLayout {
        spacing: 8

        RowLayout {
            Layout.fillWidth: true

            ToolButton {
                objectName: "previousMonth"
                contentItem: Icon {
                    name: "chevron_left"
                }
                Accessible.name: UsageText.previousMonth

                FocusRing {}
                onClicked: picker.stepMonth(-1)
            }
            Label {
                objectName: "pickerMonth"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: grid.title
                font.weight: Font.DemiBold
            }
            ToolButton {
                objectName: "nextMonth"
                contentItem: Icon {
                    name: "chevron_right"
                }
                Accessible.name: UsageText.nextMonth

                FocusRing {}
                onClicked: picker.stepMonth(1)
            }
        }
        DayOfWeekRow {
            objectName: "weekdayHeader"
            Layout.fillWidth: true
            locale: grid.locale
            delegate: Label {
                required property string shortName

                text: shortName
                color: Theme.textCaption
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        MonthGrid {
            id: grid

            objectName: "monthGrid"
            Layout.fillWidth: true
            implicitWidth: 300
            month: picker.month
            year: picker.year
            locale: Qt.locale("en_US")

            delegate: Rectangle {
                id: cell

                required property int year
                required property int month
                required property int day

                readonly property int number: picker.dayOf(year, month, day)
                readonly property bool selectable: month === grid.month && picker.selectable(number)

                objectName: month === grid.month ? "day" + day : ""
                // Each day that can be picked is a stop of the Tab key; Enter or Space picks it.
                activeFocusOnTab: cell.selectable
                Keys.onReturnPressed: picker.pick(cell.number)
                Keys.onEnterPressed: picker.pick(cell.number)
                Keys.onSpacePressed: picker.pick(cell.number)
                Accessible.role: Accessible.Button
                Accessible.name: picker.dayName(cell.number)
                Accessible.focusable: cell.selectable
                Accessible.onPressAction: picker.pick(cell.number)
                implicitWidth: 36
                implicitHeight: 32
                radius: 6
                color: selectable && picker.inRange(number, picker.first, picker.last) ? Theme.primaryContainer : "transparent"

                Label {
                    anchors.centerIn: parent
                    text: cell.day
                    opacity: cell.selectable ? 1 : 0.25
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: cell.selectable
                    onClicked: picker.pick(cell.number)
                }
                FocusRing {
                    visible: cell.activeFocus
                }
            }
        }
        Label {
            objectName: "pickerRange"
            text: picker.rangeText
            color: Theme.textCaption
            font.pixelSize: 12
        }
    }
}
