# Debian packages, built by scripts/package: "quillet" (the viewer, its skin and desktop files) and
# "quillet-service" (the service, its systemd unit and default settings). Depends come from the binaries'
# shared libraries (dpkg-shlibdeps). Every install rule without a component belongs to the viewer.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VENDOR "Quillet")
set(CPACK_PACKAGE_CONTACT "Quillet maintainers <quillet@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL viewer service)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME quillet)
set(CPACK_DEBIAN_VIEWER_PACKAGE_SECTION office)
# Invoices name Chinese fonts; without a CJK font their text cannot be drawn.
set(CPACK_DEBIAN_VIEWER_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
# Qt loads its SVG support (the skin's icons) as a plugin, and the service client loads libcurl at its
# first request: dpkg-shlibdeps sees neither.
set(CPACK_DEBIAN_VIEWER_PACKAGE_DEPENDS "libqt6svg6, libcurl4")
set(CPACK_COMPONENT_VIEWER_DESCRIPTION
    "viewer for Chinese electronic invoices (OFD and PDF)\nQuillet opens, renders and prints OFD and PDF invoices, checks their signatures\nand keeps a local library of the invoices it has seen.")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME quillet-service)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION
    "verification web service for Quillet\nquillet-service answers Quillet's logins, invoice checks and uploads over HTTP.\nIt runs as a systemd service under a user of its own, keeping its database in\n/var/lib/quillet-service; settings are in /etc/quillet/quillet-service.ini.")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/service/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/service/prerm
    ${CMAKE_CURRENT_LIST_DIR}/debian/service/postrm ${CMAKE_CURRENT_LIST_DIR}/debian/service/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
