# Debian packages with CPack (`cpack -G DEB` in a release build configured with
# CMAKE_INSTALL_PREFIX=/usr): `lipmeter` (the app) and `liborvex-dev` (the SDK and its tools).
set(CPACK_PACKAGE_NAME lipmeter)
set(CPACK_PACKAGE_VENDOR "The Lipmeter developers")
set(CPACK_PACKAGE_CONTACT "The Lipmeter developers <lipmeter@orvex.net>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL app dev)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://lipmeter.orvex.net/")
# The programs' library dependencies come from dpkg-shlibdeps; the rest is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_DEBIAN_APP_PACKAGE_NAME lipmeter)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION misc)
# Helvetica is drawn with Nimbus Sans.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "fonts-urw-base35")
# The first line is the synopsis; CPack indents the rest.
set(CPACK_DEBIAN_APP_DESCRIPTION "one-screen kiss test with Orvex ads
Touch the lips, lift, wait five seconds and read your verdict. A banner along
the bottom of the window shows ads from the Orvex ad network; it refreshes
every minute, and a click hands the ad's destination to the desktop.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME liborvex-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The static libraries stand on these; a program that links them needs their headers and .pc files.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "libglib2.0-dev, libsoup-3.0-dev, libcairo2-dev, libpango1.0-dev, libgdk-pixbuf-2.0-dev, libgtk-4-dev, libwebkitgtk-6.0-dev, libgeoclue-2-dev, pkg-config, fonts-urw-base35")
set(CPACK_DEBIAN_DEV_DESCRIPTION "Orvex ad client for GTK 4 programs (development files)
The Orvex ad client as static libraries with their headers, a CMake package
(find_package(Orvex), target Orvex::ads) and a pkg-config file (orvex), to
show Orvex banners in a GTK 4 program. Also orvex-adnet, a local ad network
to develop against, and jsoncheck, which reads JSON as the client does.")

# What Debian asks of every package: a copyright file and a changelog, in the package's doc folder.
set(ORVEX_DEBIAN_CHANGELOG ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
add_custom_command(OUTPUT ${ORVEX_DEBIAN_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/debian
  COMMAND gzip -n -9 -c ${PROJECT_SOURCE_DIR}/dist/debian/changelog > ${ORVEX_DEBIAN_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/debian/changelog VERBATIM)
add_custom_target(debian-changelog ALL DEPENDS ${ORVEX_DEBIAN_CHANGELOG})
foreach(pair app:lipmeter dev:liborvex-dev)
  string(REPLACE ":" ";" parts ${pair})
  list(GET parts 0 component)
  list(GET parts 1 package)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright ${ORVEX_DEBIAN_CHANGELOG}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

include(CPack)
