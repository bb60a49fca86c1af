import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantor

// The usage history page, opened over the settings screen: totals, cost shares, daily costs and
// the log of every counted message, with a date range and a provider filter.
Page {
    id: root

    // The user asks to update the prices the costs are worked out with (they are old).
    signal updatePrices

    objectName: "usageHistoryScreen"
    title: UsageText.title
    background: Rectangle {
        color: Theme.pageBackground
    }

    UsageScreenModel {
        id: usage

        usageBloc: VantorApp.usageBloc
    }

    // Esc leaves the page, unless a dialog or menu over it takes the key first.
    Shortcut {
        sequence: "Esc"
        enabled: root.StackView.status === StackView.Active && root.StackView.index > 0
        onActivated: root.StackView.view.pop()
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
                Accessible.name: ScreenText.back
                onClicked: root.StackView.view.pop()

                FocusRing {}
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                text: root.title
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
            ToolButton {
                objectName: "exportButton"
                enabled: usage.exportPercent < 0
                contentItem: Icon {
                    name: "download"
                }
                ToolTip.visible: hovered
                ToolTip.text: UsageText.exportCsv
                Accessible.name: UsageText.exportCsv
                onClicked: {
                    const missing = FileDialogs.unavailable();
                    if (missing)
                        exportResult.show(missing);
                    else
                        saveDialog.open();
                }
            }
            ToolButton {
                objectName: "reloadButton"
                contentItem: Icon {
                    name: "refresh"
                }
                ToolTip.visible: hovered
                ToolTip.text: UsageText.reload
                Accessible.name: UsageText.reload

                FocusRing {}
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
        textFormat: Text.PlainText
        color: Theme.error
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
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
                color: Theme.textSecondary
            }
            FilterChip {
                objectName: "dateChip"
                label: usage.dateChip
                Accessible.name: UsageText.dateRange + ": " + usage.dateChip
                onClicked: rangePicker.openFor(usage.rangeStart, usage.rangeEnd)
            }
            FilterChip {
                id: providerChip

                objectName: "providerChip"
                label: usage.providerChip
                onClicked: providerMenu.popup(providerChip, 0, providerChip.height + 4)
                ToolTip.visible: hovered
                ToolTip.text: UsageText.filterByProvider
                Accessible.name: UsageText.filterByProvider + ": " + usage.providerChip

                Menu {
                    id: providerMenu

                    objectName: "providerMenu"

                    Repeater {
                        model: ProviderMenuModel {}

                        ProviderItem {
                            current: usage.provider
                            onChosen: usage.chooseProvider(provider)
                        }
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
                ToolTip.text: UsageText.clearFilters
                Accessible.name: UsageText.clearFilters

                FocusRing {}
                onClicked: usage.reload()
            }
            Item {
                Layout.fillWidth: true
            }
            Label {
                objectName: "itemsFound"
                text: usage.itemsFound
                color: Theme.textCaption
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
                        label: usage.totalCostCaption
                        value: usage.totalCost
                        iconName: "attach_money"
                        iconColour: Theme.green
                    }
                    SummaryCard {
                        objectName: "totalTokensCard"
                        label: UsageText.totalTokens
                        value: usage.totalTokens
                        iconName: "token"
                        iconColour: Theme.blue
                    }
                    SummaryCard {
                        objectName: "totalAnswersCard"
                        label: UsageText.totalAnswers
                        value: usage.totalAnswers
                        iconName: "forum"
                        iconColour: Theme.purple
                    }
                }

                // The total split into what the services reported and what is estimated, the
                // answers' tokens, and the date of the prices the costs were worked out with.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4

                    Label {
                        objectName: "costSplit"
                        text: usage.costSplit
                        color: Theme.textSecondary
                    }
                    Label {
                        objectName: "tokenSplit"
                        text: usage.tokenSplit
                        color: Theme.textSecondary
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        Label {
                            objectName: "pricesAsOf"
                            Layout.fillWidth: true
                            text: usage.pricesAsOf
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: usage.pricesStale ? Theme.gold : Theme.textCaption
                        }
                        ActionButton {
                            objectName: "usageUpdatePricesButton"
                            visible: usage.pricesStale
                            text: SettingsText.updatePrices
                            onClicked: root.updatePrices()
                        }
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
                        title: UsageText.costByProvider
                        shares: usage.providerShares
                        total: usage.providerTotal
                    }
                    ShareChart {
                        objectName: "modelChart"
                        Layout.alignment: Qt.AlignTop
                        title: UsageText.costByModel
                        shares: usage.modelShares
                        total: usage.modelTotal
                    }
                }

                ShareChart {
                    objectName: "chatChart"
                    Layout.fillWidth: true
                    title: UsageText.costByChat
                    shares: usage.chatShares
                    total: usage.chatTotal
                }

                DailyCostChart {
                    Layout.fillWidth: true
                    bars: usage.dailyBars
                    ticks: usage.dailyTicks
                    topValue: usage.dailyTop
                }

                UsageLog {
                    Layout.fillWidth: true
                    rows: usage.logRows
                    range: usage.logRange
                    hasPrevious: usage.hasPreviousLogPage
                    hasNext: usage.hasNextLogPage
                    error: usage.logError
                    onPreviousPage: usage.previousLogPage()
                    onNextPage: usage.nextLogPage()
                }

                Item {
                    Layout.preferredHeight: 12
                }
            }
        }
    }

    FileDialog {
        id: saveDialog

        objectName: "saveDialog"
        title: UsageText.exportCsv
        fileMode: FileDialog.SaveFile
        defaultSuffix: "csv"
        nameFilters: [UsageText.csvFiles]
        onAccepted: usage.exportCsv(selectedFile)
    }
    Connections {
        target: usage

        function onExportPercentChanged() {
            if (usage.exportPercent >= 0)
                exportResult.show(UsageText.exporting(usage.exportPercent));
        }
        function onCsvExported(said) {
            exportResult.show(said);
        }
    }

    // What the export did, for a few seconds over the page's foot.
    Rectangle {
        id: exportResult

        function show(text) {
            exportText.text = text;
            visible = true;
            hideTimer.restart();
        }

        objectName: "exportResult"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 24
        width: Math.min(parent.width - 48, 560)
        height: exportText.implicitHeight + 28
        radius: 8
        visible: false
        color: Theme.surfaceContainerHighest

        Label {
            id: exportText

            objectName: "exportText"
            textFormat: Text.PlainText
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
        }
        Timer {
            id: hideTimer

            interval: 4000
            onTriggered: exportResult.visible = false
        }
    }

    DateRangeDialog {
        id: rangePicker

        usageModel: usage
    }
}
