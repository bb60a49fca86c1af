import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// The date-range picker: a month at a time, from 1 January 2024 to today. The first click
// picks the first day, the second the last; "Apply" loads the range, "Cancel" sends nothing.
Dialog {
    id: rangePicker

    /// The page's model: the days that can be picked, and where the range goes.
    required property UsageScreenModel usageModel

    // Days as numbers yyyymmdd; 0 while not picked.
    property int first: 0
    property int last: 0
    property int month: 0
    property int year: 0

    function openFor(start, end) {
        first = start;
        last = end;
        const shown = end !== 0 ? end : usageModel.lastDay;
        year = Math.floor(shown / 10000);
        month = Math.floor(shown / 100) % 100 - 1;
        open();
    }
    function dayNumber(y, m, d) {
        return y * 10000 + (m + 1) * 100 + d;
    }
    function selectable(day) {
        return day >= usageModel.firstDay && day <= usageModel.lastDay;
    }
    function pick(day) {
        if (!selectable(day))
            return;
        if (first === 0 || last !== 0 || day < first) {
            first = day;
            last = 0;
        } else {
            last = day;
        }
    }
    function inRange(day) {
        return first !== 0 && (last === 0 ? day === first : day >= first && day <= last);
    }
    function stepMonth(step) {
        const index = year * 12 + month + step;
        const monthStart = dayNumber(Math.floor(index / 12), index % 12, 1);
        if (monthStart > usageModel.lastDay || dayNumber(Math.floor(index / 12), index % 12, 31) < usageModel.firstDay)
            return;
        year = Math.floor(index / 12);
        month = index % 12;
    }

    objectName: "rangePicker"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    title: "Select date range"
    onAccepted: usageModel.chooseRange(first, last !== 0 ? last : first)

    footer: DialogButtonBox {
        Button {
            objectName: "pickerCancel"
            text: "Cancel"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "pickerApply"
            text: "Apply"
            flat: true
            enabled: rangePicker.first !== 0
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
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
                onClicked: rangePicker.stepMonth(-1)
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
                onClicked: rangePicker.stepMonth(1)
            }
        }
        DayOfWeekRow {
            Layout.fillWidth: true
            locale: grid.locale
        }
        MonthGrid {
            id: grid

            objectName: "monthGrid"
            Layout.fillWidth: true
            implicitWidth: 300
            month: rangePicker.month
            year: rangePicker.year
            locale: Qt.locale("en_US")

            delegate: Rectangle {
                id: cell

                required property int year
                required property int month
                required property int day

                readonly property int number: rangePicker.dayNumber(year, month, day)
                readonly property bool selectable: month === grid.month && rangePicker.selectable(number)

                objectName: month === grid.month ? "day" + day : ""
                implicitWidth: 36
                implicitHeight: 32
                radius: 6
                color: selectable && rangePicker.inRange(number) ? Theme.primaryContainer : "transparent"

                Label {
                    anchors.centerIn: parent
                    text: cell.day
                    opacity: cell.selectable ? 1 : 0.25
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: cell.selectable
                    onClicked: rangePicker.pick(cell.number)
                }
            }
        }
        Label {
            objectName: "pickerRange"
            text: rangePicker.first !== 0 ? rangePicker.usageModel.pickedRange(rangePicker.first, rangePicker.last)
                                          : "Pick the first and the last day"
            color: Qt.rgba(1, 1, 1, 0.6)
            font.pixelSize: 12
        }
    }
}
