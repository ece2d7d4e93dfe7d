# Read by cpack before it packs: a Debian package installs into /usr, so the
# build must have been configured for /usr, or the manual page would name
# folders the package does not use.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_HOLLOWDRAWN_CONFIGURED_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "This build is configured for ${CPACK_HOLLOWDRAWN_CONFIGURED_PREFIX}; "
                      "configure it with -DCMAKE_INSTALL_PREFIX=/usr to build the Debian package.")
endif()
