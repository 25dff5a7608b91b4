# install() rules, in two components that become the two Debian packages (cmake/Packaging.cmake):
# "client" (the game and its assets) and "server" (wickspin-server, its default config and the
# systemd unit). `cmake --install build --prefix DIR` installs whatever the build made.
if(WICKSPIN_BUILD_CLIENT)
  install(TARGETS wickspin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
  install(TARGETS wickspin-window LIBRARY DESTINATION ${WICKSPIN_INSTALL_MODULEDIR} COMPONENT client)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${WICKSPIN_INSTALL_ASSETDIR} COMPONENT client)
  # A template of the player's settings; the game reads ~/.config/wickspin/client.toml.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/client.toml DESTINATION ${WICKSPIN_INSTALL_DATADIR} COMPONENT client)
endif()

if(WICKSPIN_BUILD_SERVER)
  install(TARGETS wickspin-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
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
