# What every Debian package of the project shares, for the native build's
# packages (packaging/CMakeLists.txt) and the browser build's
# (packaging/web.cmake): made by CPack, installing into /usr.
set(HOLLOWDRAWN_MAINTAINER "The HOLLOWDRAWN developers <hollowdrawn@example.org>" CACHE STRING
    "Maintainer field of the Debian packages")
set(CPACK_PACKAGE_NAME hollowdrawn)
set(CPACK_PACKAGE_VENDOR "The HOLLOWDRAWN developers")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HOLLOWDRAWN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")

# Folders 0755 and data 0644, whatever the umask of whoever builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(data_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
