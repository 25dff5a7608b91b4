# Where an installed Wickspin keeps its files: the GNU layout under the prefix. The client finds its
# assets by the way from its own folder to WICKSPIN_INSTALL_ASSETDIR, so an installed game runs
# from any working folder and from any prefix it is installed or unpacked under.
include(GNUInstallDirs)
set(WICKSPIN_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/wickspin")
set(WICKSPIN_INSTALL_ASSETDIR "${WICKSPIN_INSTALL_DATADIR}/assets")
# The game goes where Debian keeps games (/usr/games), beside the folder of the other programs.
set(WICKSPIN_INSTALL_GAMESDIR "games")
file(RELATIVE_PATH WICKSPIN_ASSETS_FROM_BINDIR "${CMAKE_INSTALL_PREFIX}/${WICKSPIN_INSTALL_GAMESDIR}"
  "${CMAKE_INSTALL_PREFIX}/${WICKSPIN_INSTALL_ASSETDIR}")
# The client's window module (client/app), found the same way from the executable's folder.
set(WICKSPIN_INSTALL_MODULEDIR "${CMAKE_INSTALL_LIBDIR}/wickspin")
file(RELATIVE_PATH WICKSPIN_WINDOW_MODULE_FROM_BINDIR "${CMAKE_INSTALL_PREFIX}/${WICKSPIN_INSTALL_GAMESDIR}"
  "${CMAKE_INSTALL_PREFIX}/${WICKSPIN_INSTALL_MODULEDIR}")
# The server's config: /etc/wickspin for a system install (prefix /usr, as the Debian packages are
# built), else etc/wickspin under the prefix, so an install into a private folder needs no root.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(WICKSPIN_INSTALL_CONFDIR "${CMAKE_INSTALL_FULL_SYSCONFDIR}/wickspin")
else()
  set(WICKSPIN_INSTALL_CONFDIR "${CMAKE_INSTALL_SYSCONFDIR}/wickspin")
endif()
# The service's data folder; only the packaged service and its default config use it.
set(WICKSPIN_STATE_DIR "/var/lib/wickspin")
