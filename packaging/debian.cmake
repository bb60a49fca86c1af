# The Debian package of Vantor, made by CPack's DEB generator (scripts/package). It holds what
# `cmake --install` puts in place: the programs in /usr/bin, App in /usr/lib/<triplet>/vantor,
# the menu entry, the icons, the software centres' entry and the manual pages.
#
# The libraries the programs link are found by dpkg-shlibdeps. What they load without linking is
# named here: the QML modules the screens import (and those Qt's own modules import in turn), Qt's
# WebP reader for attached pictures, a Secret Service for the keys, Wayland's platform plugin, and
# fonts for the scripts the bundled typeface lacks. tests/package/check_package.sh starts the
# program seeing only the QML modules of these packages, and fails when one is missing.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Vantor developers <packages@vantor.app>")
set(CPACK_PACKAGE_VENDOR "The Vantor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chat with language models and keep their cost in view")
# The long text below the summary; CPack indents it and marks the empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vantor is a desktop chat client for hosted and local language models: OpenAI,
Google Gemini and Anthropic are built in, and any OpenAI-compatible service or
model server on this machine can be added. Every answer carries its token
count and cost, so that spending stays within a monthly budget.

Keys are kept in the desktop's Secret Service; chats in a local database that
vantor-db exports, checks, backs up and restores.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VANTOR_WEBSITE_URL})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds App through the programs' RUNPATH; it belongs to no other package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${VANTOR_INSTALL_PRIVATE_LIBDIR})
set(VANTOR_QML_PACKAGES
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-controls qml6-module-qtquick-shapes
  qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel)
list(JOIN VANTOR_QML_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The GIF and JPEG readers come with libqt6gui6, which the programs link; WebP's does not.
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gnome-keyring | keepassxc | libkf5wallet-bin, qt6-wayland, fonts-noto-core, fonts-noto-cjk, fonts-noto-color-emoji")

include(CPack)
