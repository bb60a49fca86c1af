import QtQuick
import QtQuick.Controls
import Vantor

// The search results under the sidebar's search field: per match the chat's title, the message's
// date and a snippet with the match in bold. Choosing one asks to open it.
Item {
    id: root

    required property SearchResultsModel results

    signal chosen(var sessionId, var messageId)

    objectName: "searchPanel"

    Label {
        objectName: "searchIndexing"
        visible: root.results.indexing
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 16
        text: ArchiveText.indexing(root.results.indexPercent)
        color: Theme.outline
    }

    Label {
        objectName: "searchNoResults"
        visible: resultList.count === 0 && !root.results.searching && !root.results.indexing
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 16
        text: ArchiveText.noResults
        color: Theme.outline
    }

    ListView {
        id: resultList

        objectName: "searchResults"
        anchors.fill: parent
        clip: true
        model: root.results
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        delegate: ItemDelegate {
            id: hit

            required property var sessionId
            required property var messageId
            required property string title
            required property string date
            required property string snippet

            objectName: "searchHit"
            width: resultList.width
            contentItem: Column {
                spacing: 2

                Row {
                    width: parent.width
                    spacing: 8
                    Label {
                        width: parent.width - dateLabel.width - 8
                        text: hit.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.onSurface
                        font.weight: Font.DemiBold
                    }
                    Label {
                        id: dateLabel

                        text: hit.date
                        color: Theme.outline
                        font.pixelSize: 11
                    }
                }
                Label {
                    width: parent.width
                    text: hit.snippet
                    textFormat: Text.StyledText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
            }
            onClicked: root.chosen(hit.sessionId, hit.messageId)
        }
    }
}
