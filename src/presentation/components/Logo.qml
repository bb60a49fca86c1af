import QtQuick
import Vantor

// The program's logo as a one-colour silhouette, white unless told otherwise. Its height follows
// its width so that the artwork keeps its proportions.
SilhouetteImage {
    source: "qrc:/assets/svg/vantor.svg"
    color: "white"
    height: implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0
}
