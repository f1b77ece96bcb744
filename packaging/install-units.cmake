# Installs the night's job, the nightly service and timer that run it, and their settings file.
# This runs at install time, not at configure time: the job and the service name the installed
# programs and the settings file, and the prefix is only known then (`cmake --install build
# --prefix DIR`, and the Debian package's build, which installs into /usr). Set before it runs:
# ROSTRAM_BINDIR and ROSTRAM_LIBEXECDIR (the build's CMAKE_INSTALL_BINDIR and
# CMAKE_INSTALL_LIBEXECDIR), ROSTRAM_SYSTEMD_UNIT_DIR (empty for PREFIX/lib/systemd/system) and
# ROSTRAM_STAGE_DIR (a directory of the build for the files written).

# As GNUInstallDirs does: a program installed under /usr keeps its settings in /etc.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(settings_dir /etc/default)
else()
  set(settings_dir ${CMAKE_INSTALL_PREFIX}/etc/default)
endif()
foreach(dir IN ITEMS BINDIR LIBEXECDIR)
  if(IS_ABSOLUTE "${ROSTRAM_${dir}}")
    set(installed_${dir} ${ROSTRAM_${dir}})
  else()
    set(installed_${dir} ${CMAKE_INSTALL_PREFIX}/${ROSTRAM_${dir}})
  endif()
endforeach()
set(ROSTRAM_PROGRAM ${installed_BINDIR}/rostram)
set(ROSTRAM_EXPORT_PROGRAM ${installed_BINDIR}/rostram-export)
set(ROSTRAM_NIGHT ${installed_LIBEXECDIR}/rostram/rostram-night)
set(ROSTRAM_SETTINGS_FILE ${settings_dir}/rostram-filelist)

configure_file(${CMAKE_CURRENT_LIST_DIR}/rostram-night.in ${ROSTRAM_STAGE_DIR}/rostram-night @ONLY)
file(INSTALL ${ROSTRAM_STAGE_DIR}/rostram-night DESTINATION ${installed_LIBEXECDIR}/rostram
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                      WORLD_EXECUTE)

configure_file(${CMAKE_CURRENT_LIST_DIR}/rostram-filelist.service.in
               ${ROSTRAM_STAGE_DIR}/rostram-filelist.service @ONLY)
# systemd also looks for units under /usr/local/lib/systemd/system.
set(unit_dir ${ROSTRAM_SYSTEMD_UNIT_DIR})
if(NOT unit_dir)
  set(unit_dir ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
endif()
file(INSTALL ${ROSTRAM_STAGE_DIR}/rostram-filelist.service
             ${CMAKE_CURRENT_LIST_DIR}/rostram-filelist.timer
     DESTINATION ${unit_dir})

# The settings are the sysop's once installed: an install over an earlier one keeps them.
if(EXISTS "$ENV{DESTDIR}${ROSTRAM_SETTINGS_FILE}")
  message(STATUS "Kept: $ENV{DESTDIR}${ROSTRAM_SETTINGS_FILE}")
else()
  file(INSTALL ${CMAKE_CURRENT_LIST_DIR}/rostram-filelist.env DESTINATION ${settings_dir}
       RENAME rostram-filelist)
endif()
