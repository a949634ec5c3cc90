# Installs the systemd unit and the default settings of quillet-service. Run at install time, so the unit
# names the program and its settings under the prefix actually installed to (cmake --install --prefix,
# or /usr for the Debian package), not the one configured.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(etc "/etc")
else()
  set(etc "${CMAKE_INSTALL_PREFIX}/etc")
endif()
set(QUILLET_BINDIR "${CMAKE_INSTALL_PREFIX}/${QUILLET_BINDIR_RELATIVE}")
set(QUILLET_CONFIG "${etc}/quillet/quillet-service.ini")
configure_file("${QUILLET_UNIT_TEMPLATE}" "${QUILLET_UNIT_STAGE}" @ONLY)
file(INSTALL "${QUILLET_UNIT_STAGE}" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
# An operator's settings are never overwritten by a later install.
if(NOT EXISTS "$ENV{DESTDIR}${QUILLET_CONFIG}")
  file(INSTALL "${QUILLET_SETTINGS}" DESTINATION "${etc}/quillet")
endif()
