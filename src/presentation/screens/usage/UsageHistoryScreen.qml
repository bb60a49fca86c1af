import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantor

// The usage history page, opened over the settings screen: totals, cost shares, daily costs and
// the log of every counted message, with a date range and a provider filter.
Page {
    id: root

    objectName: "usageHistoryScreen"
    title: "Usage History & Analytics"
    background: Rectangle {
        color: Theme.pageBackground
    }

    UsageScreenModel {
        id: usage
    }

    header: ToolBar {
        Material.background: "transparent"
        Material.elevation: 0

        RowLayout {
            anchors.fill: parent
            spacing: 4

            ToolButton {
                objectName: "backButton"
                visible: root.StackView.view !== null && root.StackView.index > 0
                contentItem: Icon {
                    name: "arrow_back"
                }
                onClicked: root.StackView.view.pop()
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                text: root.title
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
            ToolButton {
                objectName: "reloadButton"
                contentItem: Icon {
                    name: "refresh"
                }
                ToolTip.visible: hovered
                ToolTip.text: "Reload"
                onClicked: usage.reload()
            }
        }
    }

    ProgressRing {
        objectName: "usageLoading"
        anchors.centerIn: parent
        width: 40
        height: 40
        visible: usage.isLoading
    }

    Label {
        objectName: "usageError"
        anchors.centerIn: parent
        visible: !usage.isLoading && usage.errorText !== ""
        text: usage.errorText
        color: Theme.error
    }

    ColumnLayout {
        objectName: "usageBody"
        anchors.fill: parent
        visible: !usage.isLoading && usage.errorText === ""
        spacing: 0

        // The filter strip.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 10

            Icon {
                name: "calendar_today"
                size: 20
                color: Qt.rgba(1, 1, 1, 0.7)
            }
            FilterChip {
                objectName: "dateChip"
                label: usage.dateChip
                onClicked: rangePicker.openFor(usage.rangeStart, usage.rangeEnd)
            }
            FilterChip {
                id: providerChip

                objectName: "providerChip"
                label: usage.providerChip
                onClicked: providerMenu.popup(providerChip, 0, providerChip.height + 4)
                ToolTip.visible: hovered
                ToolTip.text: "Filter by Provider"

                Menu {
                    id: providerMenu

                    objectName: "providerMenu"

                    ProviderItem {
                        objectName: "providerAll"
                        text: "All Providers"
                        provider: ""
                        current: usage.provider
                        onChosen: usage.chooseProvider("")
                    }
                    ProviderItem {
                        objectName: "providerOpenai"
                        text: "OpenAI"
                        provider: "openai"
                        current: usage.provider
                        onChosen: usage.chooseProvider("openai")
                    }
                    ProviderItem {
                        objectName: "providerGemini"
                        text: "Gemini"
                        provider: "gemini"
                        current: usage.provider
                        onChosen: usage.chooseProvider("gemini")
                    }
                }
            }
            ToolButton {
                objectName: "clearFilters"
                visible: usage.hasFilters
                contentItem: Icon {
                    name: "filter_alt_off"
                    size: 20
                }
                ToolTip.visible: hovered
                ToolTip.text: "Clear Filters"
                onClicked: usage.reload()
            }
            Item {
                Layout.fillWidth: true
            }
            Label {
                objectName: "itemsFound"
                text: usage.itemsFound
                color: Qt.rgba(1, 1, 1, 0.6)
            }
        }

        ScrollView {
            id: scroller

            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth

            ColumnLayout {
                x: 24
                width: scroller.availableWidth - 48
                spacing: 20

                Item {
                    Layout.preferredHeight: 4
                }

                // Summary cards, equal widths.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16

                    SummaryCard {
                        objectName: "totalCostCard"
                        label: "Total Estimated Cost"
                        value: usage.totalCost
                        iconName: "attach_money"
                        iconColour: Theme.green
                    }
                    SummaryCard {
                        objectName: "totalTokensCard"
                        label: "Total Tokens"
                        value: usage.totalTokens
                        iconName: "token"
                        iconColour: Theme.blue
                    }
                    SummaryCard {
                        objectName: "totalMessagesCard"
                        label: "Total Messages"
                        value: usage.totalMessages
                        iconName: "forum"
                        iconColour: Theme.purple
                    }
                }

                // The two cost shares, half the width each, aligned at their tops.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16
                    visible: usage.providerShares.count > 0 || usage.modelShares.count > 0

                    ShareChart {
                        objectName: "providerChart"
                        Layout.alignment: Qt.AlignTop
                        title: "Cost by Provider"
                        shares: usage.providerShares
                        cents: usage.providerCents
                    }
                    ShareChart {
                        objectName: "modelChart"
                        Layout.alignment: Qt.AlignTop
                        title: "Cost by Model"
                        shares: usage.modelShares
                        cents: usage.modelCents
                    }
                }

                // Daily cost: one indigo bar per day on a common base line.
                Panel {
                    objectName: "dailyChart"
                    Layout.fillWidth: true
                    visible: usage.dailyBars.count > 0

                    Label {
                        text: "Daily Cost (USD)"
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 150
                        spacing: 0

                        Repeater {
                            objectName: "dailyBars"
                            model: usage.dailyBars

                            Item {
                                id: dayColumn

                                required property string day
                                required property real barHeight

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
                                }
                                Label {
                                    id: dayLabel

                                    objectName: "dayLabel"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    anchors.bottom: parent.bottom
                                    text: dayColumn.day
                                    font.pixelSize: 11
                                    color: Qt.rgba(1, 1, 1, 0.6)
                                }
                            }
                        }
                    }
                }

                // The log of every counted message, oldest first.
                Panel {
                    objectName: "detailedLog"
                    Layout.fillWidth: true
                    spacing: 0

                    Label {
                        Layout.bottomMargin: 8
                        text: "Detailed Log"
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                    }
                    Repeater {
                        objectName: "logRows"
                        model: usage.logRows

                        ColumnLayout {
                            id: logRow

                            required property int index
                            required property string title
                            required property string subtitle
                            required property string cost

                            Layout.fillWidth: true
                            spacing: 0

                            Rectangle {
                                Layout.fillWidth: true
                                implicitHeight: 1
                                color: Qt.rgba(1, 1, 1, 0.08)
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
                                        color: Qt.rgba(1, 1, 1, 0.5)
                                    }
                                }
                                Label {
                                    text: logRow.cost
                                    font.bold: true
                                }
                            }
                        }
                    }
                }

                Item {
                    Layout.preferredHeight: 12
                }
            }
        }
    }

    // The date-range picker: a month at a time, from 1 January 2024 to today. The first click
    // picks the first day, the second the last; "Apply" loads the range, "Cancel" sends nothing.
    Dialog {
        id: rangePicker

        // Days as numbers yyyymmdd; 0 while not picked.
        property int first: 0
        property int last: 0
        property int month: 0
        property int year: 0

        function openFor(start, end) {
            first = start;
            last = end;
            const shown = end !== 0 ? end : usage.lastDay;
            year = Math.floor(shown / 10000);
            month = Math.floor(shown / 100) % 100 - 1;
            open();
        }
        function dayNumber(y, m, d) {
            return y * 10000 + (m + 1) * 100 + d;
        }
        function selectable(day) {
            return day >= usage.firstDay && day <= usage.lastDay;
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
            if (monthStart > usage.lastDay || dayNumber(Math.floor(index / 12), index % 12, 31) < usage.firstDay)
                return;
            year = Math.floor(index / 12);
            month = index % 12;
        }

        objectName: "rangePicker"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Select date range"
        onAccepted: usage.chooseRange(first, last !== 0 ? last : first)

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
                text: rangePicker.first !== 0 ? usage.pickedRange(rangePicker.first, rangePicker.last)
                                              : "Pick the first and the last day"
                color: Qt.rgba(1, 1, 1, 0.6)
                font.pixelSize: 12
            }
        }
    }
}
