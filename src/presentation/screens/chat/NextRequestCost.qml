import QtQuick
import QtQuick.Controls
import Vantor

// Under the message field: what sending the typed text would cost, red when it would take the
// month past the budget limit.
Label {
    id: root

    required property ChatScreenModel screenModel
    required property string draft
    required property AttachmentActions attachments

    NextRequestEstimate {
        id: estimate

        chatBloc: root.screenModel.chatBloc
        settingsBloc: root.screenModel.settingsBloc
        draft: root.draft
        attachments: root.attachments
    }

    objectName: "nextRequestCost"
    visible: text.length > 0
    text: estimate.text
    color: estimate.pastLimit ? Theme.blockedText : Theme.outline
    font.pixelSize: 11
    elide: Text.ElideRight
}
