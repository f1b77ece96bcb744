# Installs the nightly service and timer and their settings file. This runs at install time,
# not at configure time: the service names the installed program and the settings file, and
# the prefix is only known then (`cmake --install build --prefix DIR`, and cpack, which
# installs into /usr). Set before it runs: ROSTRAM_BINDIR (the build's CMAKE_INSTALL_BINDIR)
# and ROSTRAM_STAGE_DIR (a directory of the build for the units written).

# As GNUInstallDirs does: a program installed under /usr keeps its settings in /etc.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(settings_dir /etc/default)
else()
  set(settings_dir ${CMAKE_INSTALL_PREFIX}/etc/default)
endif()
if(IS_ABSOLUTE "${ROSTRAM_BINDIR}")
  set(ROSTRAM_PROGRAM ${ROSTRAM_BINDIR}/rostram)
else()
  set(ROSTRAM_PROGRAM ${CMAKE_INSTALL_PREFIX}/${ROSTRAM_BINDIR}/rostram)
endif()
set(ROSTRAM_SETTINGS_FILE ${settings_dir}/rostram-filelist)

configure_file(${CMAKE_CURRENT_LIST_DIR}/rostram-filelist.service.in
               ${ROSTRAM_STAGE_DIR}/rostram-filelist.service @ONLY)
# systemd also looks for units under /usr/local/lib/systemd/system.
file(INSTALL ${ROSTRAM_STAGE_DIR}/rostram-filelist.service
             ${CMAKE_CURRENT_LIST_DIR}/rostram-filelist.timer
     DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)

# The settings are the sysop's once installed: an install over an earlier one keeps them.
if(EXISTS "$ENV{DESTDIR}${ROSTRAM_SETTINGS_FILE}")
  message(STATUS "Kept: $ENV{DESTDIR}${ROSTRAM_SETTINGS_FILE}")
else()
  file(INSTALL ${CMAKE_CURRENT_LIST_DIR}/rostram-filelist.env DESTINATION ${settings_dir}
       RENAME rostram-filelist)
endif()
