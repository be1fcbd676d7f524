# What `cmake --install` puts where (the two programs, their manual pages, the desktop entry and the
# icons) and the Debian package that CPack builds from it (`bash scripts/package`). Linux only.
if(WIN32)
  return()
endif()
include(GNUInstallDirs)

install(TARGETS vextal vextal-song RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages, compressed as Debian ships them (man reads both forms).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(man_pages vextal.1 vextal-song.1)
set(man_outputs)
foreach(page ${man_pages})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/man/${page} > ${CMAKE_BINARY_DIR}/man/${page}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}
    COMMENT "Compressing the manual page ${page}")
  list(APPEND man_outputs ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(vextal_man_pages ALL DEPENDS ${man_outputs})
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES data/vextal.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/icons/vextal-256.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME vextal.png)
install(FILES data/icons/vextal-48.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
        RENAME vextal.png)
install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: vextal_<version>_amd64.deb. Its dependencies are what dpkg-shlibdeps finds in
# the programs' shared libraries, plus what they open at run time, which it cannot see.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vextal)
set(CPACK_PACKAGE_VENDOR "Vextal")
set(CPACK_PACKAGE_CONTACT "Vextal developers <vextal@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual show of procedural graphics and synthesized music")
set(CPACK_PACKAGE_DESCRIPTION
  "Six scenes of procedural OpenGL graphics locked to music that a software synthesizer renders\n"
  "live from compact song data: 202.67 s at 135 BPM, nothing loaded from files. Plays in a window or\n"
  "fullscreen, and renders frames (PNG), videos (through ffmpeg) and the song (WAV) offline, also on\n"
  "a machine without a display. Includes vextal-song, the tool that compiles song images.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL opens libEGL.so.1 itself (dlopen) for its offscreen driver, which --shot, --video and
# --render-audio use without a display; no linked library names it, so dpkg-shlibdeps cannot.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libegl1")
# The Mesa drivers draw where no vendor driver is installed (servers, virtual machines); --video
# pipes its frames into the ffmpeg program.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, ffmpeg")
include(CPack)
