# What `cmake --install` puts under the prefix: the program, its launcher entry, its icon in the
# hicolor theme and its AppStream metadata, all named by the application id.
include(GNUInstallDirs)

set(VANTREL_SCREENSHOT_URL
  "https://vantrel.example.org/docs/demo-capture.png"
  CACHE STRING "Web address of docs/demo-capture.png, the screenshot in the AppStream metadata")

set(VANTREL_DESKTOP_FILE ${PROJECT_BINARY_DIR}/data/${VANTREL_APP_ID}.desktop)
set(VANTREL_METAINFO_FILE ${PROJECT_BINARY_DIR}/data/${VANTREL_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/data/vantrel.desktop.in ${VANTREL_DESKTOP_FILE} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/vantrel.metainfo.xml.in ${VANTREL_METAINFO_FILE} @ONLY)

install(TARGETS vantrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VANTREL_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VANTREL_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/vantrel.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${VANTREL_APP_ID}.svg)
foreach(size IN LISTS VANTREL_ICON_SIZES)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/vantrel-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${VANTREL_APP_ID}.png)
endforeach()
