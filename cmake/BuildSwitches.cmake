# What a build makes. A server host builds with WICKSPIN_BUILD_CLIENT=OFF and needs no SDL; a player's
# machine may leave the server out. BUILD_TESTING=OFF (CTest's switch) builds no test program and no
# library only tests use.
option(WICKSPIN_BUILD_CLIENT "Build the game client wickspin, its window and its headless mode" ON)
option(WICKSPIN_BUILD_SERVER "Build wickspin-server (the relay and the game backend)" ON)
if(NOT WICKSPIN_BUILD_CLIENT AND NOT WICKSPIN_BUILD_SERVER)
  message(FATAL_ERROR "WICKSPIN_BUILD_CLIENT and WICKSPIN_BUILD_SERVER are both OFF: nothing to build")
endif()
