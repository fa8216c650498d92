# What `cmake --install` puts in place for programs that host a banner: the libraries, the headers
# they need under include/orvex/ (with the paths they have in this tree, so their includes resolve),
# a CMake package (find_package(Orvex) gives Orvex::ads) and a pkg-config file (orvex).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The headers a host app includes, and every header they include in turn. Everything else (the JSON
# scanner, downloads, caches, the simulated host, the tools) stays inside the tree.
set(ORVEX_PUBLIC_HEADERS
  ads/core/OrvexAdDelegate.h
  ads/core/OrvexController.h
  ads/core/OrvexDelegate.h
  ads/core/OrvexITunesURLCleanerDelegate.h
  ads/core/OrvexServerSettings.h
  ads/core/OrvexVersion.h
  ads/core/OrvexView.h
  platform/base/ApplicationId.h
  platform/base/Error.h
  platform/base/ErrorOr.h
  platform/base/GLibPtr.h
  platform/base/RunLoop.h
  platform/base/Singleton.h
  platform/base/URL.h
  platform/graphics/AffineTransform.h
  platform/graphics/Color.h
  platform/graphics/Geometry.h
  platform/graphics/Transform3D.h
  platform/location/Location.h
  platform/ui/Application.h
  platform/ui/Layer.h
  platform/ui/NativeView.h
  platform/ui/NativeViewHost.h
  platform/ui/Responder.h
  platform/ui/Touch.h
  platform/ui/TouchInput.h
  platform/ui/View.h
  platform/ui/WebView.h
  platform/ui/Window.h)
if(TARGET orvex_host_gtk)
  list(APPEND ORVEX_PUBLIC_HEADERS platform/host/gtk/GtkHost.h)
endif()

foreach(header IN LISTS ORVEX_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvex/${folder}
          COMPONENT dev)
endforeach()

# Orvex::ads: everything a host app links, the GTK host included when it is built.
add_library(orvex_sdk INTERFACE)
target_link_libraries(orvex_sdk INTERFACE orvex_ads)
if(TARGET orvex_host_gtk)
  target_link_libraries(orvex_sdk INTERFACE orvex_host_gtk)
endif()
set(ORVEX_SANITIZER_LINK_FLAGS "")
if(ORVEX_SANITIZE)
  # Libraries built with the sanitizers need their runtime in the program that links them.
  set(ORVEX_SANITIZER_LINK_FLAGS "-fsanitize=address,undefined")
  target_link_options(orvex_sdk INTERFACE ${ORVEX_SANITIZER_LINK_FLAGS})
endif()
set_target_properties(orvex_sdk PROPERTIES EXPORT_NAME ads)
set_target_properties(orvex_ads PROPERTIES EXPORT_NAME ads_client)
set_target_properties(orvex_json PROPERTIES EXPORT_NAME json)
set_target_properties(orvex_platform PROPERTIES EXPORT_NAME platform)
set_target_properties(orvex_settings PROPERTIES EXPORT_NAME settings)
set(ORVEX_SDK_TARGETS orvex_sdk orvex_ads orvex_json orvex_platform orvex_settings)
if(TARGET orvex_host_gtk)
  set_target_properties(orvex_host_gtk PROPERTIES EXPORT_NAME gtk)
  list(APPEND ORVEX_SDK_TARGETS orvex_host_gtk)
endif()

install(TARGETS ${ORVEX_SDK_TARGETS} EXPORT OrvexTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvex)
set(ORVEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Orvex)
install(EXPORT OrvexTargets NAMESPACE Orvex:: DESTINATION ${ORVEX_CMAKE_DIR} COMPONENT dev)

set(ORVEX_HAVE_GTK_HOST OFF)
if(TARGET orvex_host_gtk)
  set(ORVEX_HAVE_GTK_HOST ON)
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrvexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OrvexConfig.cmake INSTALL_DESTINATION ${ORVEX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvexConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrvexConfig.cmake ${PROJECT_BINARY_DIR}/OrvexConfigVersion.cmake
        DESTINATION ${ORVEX_CMAKE_DIR} COMPONENT dev)

# pkg-config: the same libraries, in link order, and the packages they stand on.
set(ORVEX_PC_REQUIRES "glib-2.0 gio-2.0 gobject-2.0 libsoup-3.0 cairo pango pangocairo gdk-pixbuf-2.0")
set(ORVEX_PC_LIBS "-lorvex_ads -lorvex_json -lorvex_platform")
if(TARGET orvex_host_gtk)
  string(APPEND ORVEX_PC_REQUIRES " gtk4 webkitgtk-6.0")
  set(ORVEX_PC_LIBS "-lorvex_host_gtk ${ORVEX_PC_LIBS}")
endif()
if(GEOCLUE_FOUND)
  string(APPEND ORVEX_PC_REQUIRES " libgeoclue-2.0")
endif()
# The prefix is found from the file's own place, so that an installation can be moved (or made with
# `cmake --install --prefix`).
file(RELATIVE_PATH ORVEX_PC_PREFIX_FROM_PCFILEDIR /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ORVEX_PC_PREFIX_FROM_PCFILEDIR "${ORVEX_PC_PREFIX_FROM_PCFILEDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/orvex.pc.in ${PROJECT_BINARY_DIR}/orvex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orvex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
