# The page as a Debian package of its own, hollowdrawn-web (Architecture:
# all): the files of build-web/ under /usr/share/hollowdrawn-web/, which
# hollowdrawn-lobby's service serves when they are there. Included by the
# browser build; `tools/web.sh --package` runs its cpack.
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)

set(HOLLOWDRAWN_WEB_DIR share/hollowdrawn-web)
install(FILES $<TARGET_FILE_DIR:hollowdrawn>/index.html $<TARGET_FILE_DIR:hollowdrawn>/index.js
              $<TARGET_FILE_DIR:hollowdrawn>/index.wasm $<TARGET_FILE_DIR:hollowdrawn>/index.data
        DESTINATION ${HOLLOWDRAWN_WEB_DIR} PERMISSIONS ${data_permissions})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION share/doc/hollowdrawn-web
        PERMISSIONS ${data_permissions})

set(CPACK_PACKAGE_NAME hollowdrawn-web)
set(CPACK_DEBIAN_PACKAGE_NAME hollowdrawn-web)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS hollowdrawn-lobby)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/web/postinst ${CMAKE_CURRENT_LIST_DIR}/web/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[two-player gunfight duel in a web browser
HOLLOWDRAWN, a two-player gunfight duel, built for web browsers: a page
(index.html) and the files it loads, in /usr/share/hollowdrawn-web, to be
served as they are by any web server. Served by hollowdrawn-lobby, whose
service does so when this package is installed, it plays online by room
code too.]])
include(CPack)
