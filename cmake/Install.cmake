# install() rules, in two components that become the two Debian packages (cmake/Packaging.cmake):
# "client" (the game and its assets) and "server" (wickspin-server, its default config and the
# systemd unit). `cmake --install build --prefix DIR` installs whatever the build made.
include(${PROJECT_SOURCE_DIR}/cmake/PackageDocs.cmake)
if(WICKSPIN_BUILD_CLIENT)
  install(TARGETS wickspin RUNTIME DESTINATION ${WICKSPIN_INSTALL_GAMESDIR} COMPONENT client)
  install(TARGETS wickspin-window LIBRARY DESTINATION ${WICKSPIN_INSTALL_MODULEDIR} COMPONENT client)
  wickspin_package_docs(client wickspin ${PROJECT_SOURCE_DIR}/packaging/man/wickspin.6 6)
  # The game in the desktop's menus, with its wheel as the icon.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/desktop/wickspin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    COMPONENT client)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/desktop/wickspin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    COMPONENT client)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${WICKSPIN_INSTALL_ASSETDIR} COMPONENT client)
  # A template of the player's settings; the game reads ~/.config/wickspin/client.toml.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/client.toml DESTINATION ${WICKSPIN_INSTALL_DATADIR} COMPONENT client)
endif()

if(WICKSPIN_BUILD_SERVER)
  install(TARGETS wickspin-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
  wickspin_package_docs(server wickspin-server ${PROJECT_SOURCE_DIR}/packaging/man/wickspin-server.8 8)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/server.toml.in ${PROJECT_BINARY_DIR}/packaging/server.toml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/server.toml DESTINATION ${WICKSPIN_INSTALL_CONFDIR} COMPONENT server)
  if(IS_ABSOLUTE "${WICKSPIN_INSTALL_CONFDIR}")
    set(WICKSPIN_CONFIG_FILE "${WICKSPIN_INSTALL_CONFDIR}/server.toml")
  else()
    set(WICKSPIN_CONFIG_FILE "${CMAKE_INSTALL_PREFIX}/${WICKSPIN_INSTALL_CONFDIR}/server.toml")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/wickspin-server.service.in
    ${PROJECT_BINARY_DIR}/packaging/wickspin-server.service @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/wickspin-server.service DESTINATION lib/systemd/system COMPONENT server)
endif()
