# Installation (make install, make deb): the program with its archive, the exporter, the desktop
# entry, the emblem as icons, the AppStream metainfo and the man pages made from the help texts.
include(GNUInstallDirs)

# The release's facts, which the desktop entry, the metainfo, the man pages and the package share.
# The domain skaldorine.example is a placeholder (.example never resolves): the id is permanent once
# published, and the homepage (the screenshot's address with it) belongs to wherever the show lives.
set(SKALDO_PACKAGE skaldorine-invitation)
set(SKALDO_APP_ID example.skaldorine.invitation)
set(SKALDO_NAME "SKALDORINE INVITATION")
set(SKALDO_SUMMARY "Real-time demo inviting to the Brakvall Summer Party 1996")
set(SKALDO_RELEASE_DATE 2026-12-18)
set(SKALDO_HOMEPAGE https://skaldorine.example/)
set(SKALDO_MAINTAINER "SKALDORINE <skaldorine@skaldorine.example>")
set(SKALDO_GAMESDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING
    "Where the show is installed, relative to the prefix (Debian's games: games)")

cmake_path(ABSOLUTE_PATH SKALDO_GAMESDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE games_dir)
set(SKALDO_INSTALLED_PROGRAM ${games_dir}/skaldo)
# The exporter finds an installed show relative to itself (when it is not beside it), so the whole
# installed tree may move.
file(RELATIVE_PATH program_from_export ${CMAKE_INSTALL_FULL_BINDIR} ${SKALDO_INSTALLED_PROGRAM})
target_compile_definitions(skaldo_export PRIVATE SKALDO_INSTALLED_PROGRAM="${program_from_export}")

set(INSTALL_FILES_DIR ${CMAKE_BINARY_DIR}/install)
file(MAKE_DIRECTORY ${INSTALL_FILES_DIR})
set(installed ${INSTALL_FILES_DIR}/skaldo ${INSTALL_FILES_DIR}/skaldo-export)

# The installed programs carry no symbol table. The show is stripped before its archive is appended:
# a strip afterwards (a packager's, dh_strip) would cut the archive off, and nothing installs it so.
set(strip_options --remove-section=.comment --remove-section=.note)
add_custom_command(
  OUTPUT ${INSTALL_FILES_DIR}/skaldo
  COMMAND ${CMAKE_STRIP} ${strip_options} -o ${INSTALL_FILES_DIR}/skaldo_exe $<TARGET_FILE:skaldo_exe>
  COMMAND skaldo_bake join ${INSTALL_FILES_DIR}/skaldo_exe ${SKALDO_ARCHIVE} ${INSTALL_FILES_DIR}/skaldo
  DEPENDS skaldo_exe skaldo_bake ${SKALDO_ARCHIVE}
  BYPRODUCTS ${INSTALL_FILES_DIR}/skaldo_exe
  COMMENT "Appending the archive to the stripped program"
  VERBATIM)
add_custom_command(
  OUTPUT ${INSTALL_FILES_DIR}/skaldo-export
  COMMAND ${CMAKE_STRIP} ${strip_options} -o ${INSTALL_FILES_DIR}/skaldo-export $<TARGET_FILE:skaldo_export>
  DEPENDS skaldo_export
  COMMENT "Stripping the exporter"
  VERBATIM)
install(PROGRAMS ${INSTALL_FILES_DIR}/skaldo DESTINATION ${SKALDO_GAMESDIR})
install(PROGRAMS ${INSTALL_FILES_DIR}/skaldo-export DESTINATION ${CMAKE_INSTALL_BINDIR})

# The emblem at the sizes of the hicolor theme, and drawn as paths for any other size.
set(icon_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(size 16 32 48 64 128 256)
  set(icon ${INSTALL_FILES_DIR}/icons/${size}x${size}/${SKALDO_APP_ID}.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${INSTALL_FILES_DIR}/icons/${size}x${size}
    COMMAND skaldo_bake png-icon ${SKALDO_ARCHIVE} ${size} ${icon}
    DEPENDS skaldo_bake ${SKALDO_ARCHIVE}
    COMMENT "Making the ${size}-pixel icon"
    VERBATIM)
  install(FILES ${icon} DESTINATION ${icon_dir}/${size}x${size}/apps)
  list(APPEND installed ${icon})
endforeach()
set(icon ${INSTALL_FILES_DIR}/icons/scalable/${SKALDO_APP_ID}.svg)
add_custom_command(
  OUTPUT ${icon}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${INSTALL_FILES_DIR}/icons/scalable
  COMMAND skaldo_bake svg-icon ${SKALDO_ARCHIVE} ${icon}
  DEPENDS skaldo_bake ${SKALDO_ARCHIVE}
  COMMENT "Making the scalable icon"
  VERBATIM)
install(FILES ${icon} DESTINATION ${icon_dir}/scalable/apps)
list(APPEND installed ${icon})

# The description's paragraphs, as the metainfo and Debian's control file each write them.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/description.txt)
file(READ ${CMAKE_SOURCE_DIR}/packaging/description.txt description)
string(STRIP "${description}" description)
string(REPLACE "&" "&amp;" SKALDO_DESCRIPTION_XML "${description}")
string(REPLACE "<" "&lt;" SKALDO_DESCRIPTION_XML "${SKALDO_DESCRIPTION_XML}")
string(REPLACE "\n\n" "</p>\n    <p>" SKALDO_DESCRIPTION_XML "${SKALDO_DESCRIPTION_XML}")
string(REPLACE "\n" "\n      " SKALDO_DESCRIPTION_XML "${SKALDO_DESCRIPTION_XML}")
string(REPLACE "</p>\n      " "</p>\n" SKALDO_DESCRIPTION_XML "${SKALDO_DESCRIPTION_XML}")
set(SKALDO_DESCRIPTION_XML "    <p>${SKALDO_DESCRIPTION_XML}</p>")
string(REPLACE "\n\n" "\n.\n" SKALDO_DESCRIPTION_DEB "${description}")
string(REPLACE "\n" "\n " SKALDO_DESCRIPTION_DEB " ${SKALDO_DESCRIPTION_DEB}")

configure_file(${CMAKE_SOURCE_DIR}/packaging/skaldo.desktop.in ${INSTALL_FILES_DIR}/${SKALDO_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/skaldo.metainfo.xml.in
               ${INSTALL_FILES_DIR}/${SKALDO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${INSTALL_FILES_DIR}/${SKALDO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${INSTALL_FILES_DIR}/${SKALDO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# What packaging/make-deb adds to an installed tree.
configure_file(${CMAKE_SOURCE_DIR}/packaging/control.in ${INSTALL_FILES_DIR}/deb/control @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/release.env.in ${INSTALL_FILES_DIR}/deb/release.env @ONLY)

# The man pages, from the help text each installed program prints.
set(man_source "${SKALDO_PACKAGE} ${PROJECT_VERSION}")
add_custom_command(
  OUTPUT ${INSTALL_FILES_DIR}/skaldo.6
  COMMAND ${CMAKE_SOURCE_DIR}/packaging/help-to-man ${INSTALL_FILES_DIR}/skaldo.6 skaldo 6
          "play the ${SKALDO_NAME} demo" ${man_source} ${SKALDO_RELEASE_DATE} "skaldo-export(1)"
          -- ${INSTALL_FILES_DIR}/skaldo /?
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/help-to-man ${INSTALL_FILES_DIR}/skaldo
  COMMENT "Writing the man page of the show"
  VERBATIM)
add_custom_command(
  OUTPUT ${INSTALL_FILES_DIR}/skaldo-export.1
  COMMAND ${CMAKE_SOURCE_DIR}/packaging/help-to-man ${INSTALL_FILES_DIR}/skaldo-export.1 skaldo-export 1
          "render the ${SKALDO_NAME} demo into a video file" ${man_source} ${SKALDO_RELEASE_DATE}
          "skaldo(6)" -- ${INSTALL_FILES_DIR}/skaldo-export --help
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/help-to-man ${INSTALL_FILES_DIR}/skaldo-export
  COMMENT "Writing the man page of the exporter"
  VERBATIM)
install(FILES ${INSTALL_FILES_DIR}/skaldo.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${INSTALL_FILES_DIR}/skaldo-export.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
list(APPEND installed ${INSTALL_FILES_DIR}/skaldo.6 ${INSTALL_FILES_DIR}/skaldo-export.1)

add_custom_target(skaldo_install_files ALL DEPENDS ${installed})
