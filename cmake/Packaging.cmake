# CPack: two Debian packages from the install components (cmake/Install.cmake), built by
# scripts/package.sh from a build configured with the prefix /usr: wickspin (the game) and
# wickspin-server (with its systemd unit, and a postinst that makes the system user wickspin and
# /var/lib/wickspin). Library dependencies come from dpkg-shlibdeps, so the server package names no
# SDL library.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wickspin)
set(CPACK_PACKAGE_VENDOR "Wickspin")
set(CPACK_PACKAGE_CONTACT "Wickspin developers <dev@wickspin.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL)
if(WICKSPIN_BUILD_CLIENT)
  list(APPEND CPACK_COMPONENTS_ALL client)
endif()
if(WICKSPIN_BUILD_SERVER)
  list(APPEND CPACK_COMPONENTS_ALL server)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME wickspin)
set(CPACK_COMPONENT_CLIENT_DESCRIPTION "one-over cricket decided by a spinning wheel
The game client: a window (SDL2) and a headless mode for scripts and bots,
playing against the computer or online through wickspin-server.")
# The window's text is drawn in DejaVu Sans; the social login opens pages with xdg-open.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "xdg-utils")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME wickspin-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "realtime relay and game backend of Wickspin
Runs the relay the game clients meet in and the backend of accounts, wallets
and tournaments, on SQLite in /var/lib/wickspin or on PostgreSQL, as the
systemd service wickspin-server, with an operator console in the browser.")
# adduser makes the service's system user in postinst.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/server/postinst
  ${PROJECT_SOURCE_DIR}/packaging/debian/server/prerm
  ${PROJECT_SOURCE_DIR}/packaging/debian/server/postrm
  ${PROJECT_SOURCE_DIR}/packaging/debian/server/conffiles)

include(CPack)
