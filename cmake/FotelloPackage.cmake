# The Debian package, built by scripts/package-deb.sh with `cpack -G DEB`:
# both programs, the desktop entry, icon, man page and the service template.
set(CPACK_PACKAGE_NAME fotello)
set(CPACK_PACKAGE_VERSION ${FOTELLO_VERSION_TEXT})
set(CPACK_PACKAGE_VENDOR "Fotello")
set(CPACK_PACKAGE_CONTACT "Fotello developers <fotello@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "timed webcam snapshots for a web page")
set(CPACK_PACKAGE_DESCRIPTION "Fotello takes snapshots from one or two webcams or network cameras at an
interval, sizes, adjusts and stamps them, and overwrites one output file per
camera for a web page. fotello-snap does the same from the command line or as
a service (fotello-snap@.service), without a desktop.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# Shared libraries are found by dpkg-shlibdeps; what is loaded at run time is
# named here: the GStreamer elements, the window's display plugins, the
# stamp's font, libcurl and libssh (loaded when publishing starts), libmosquitto
# and libmicrohttpd (loaded when a broker is set or the web server starts).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, qt6-qpa-plugins, fonts-dejavu-core, libcurl4, libssh-4, libmosquitto1, libmicrohttpd12")
# The Noto fonts draw the stamp's characters that DejaVu Sans lacks (Chinese,
# Japanese, Korean, Thai, Indic scripts); without them those show as boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gstreamer1.0-libav, gstreamer1.0-plugins-ugly, fonts-noto-core, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_LIST_DIR}/deb/postinst;${CMAKE_CURRENT_LIST_DIR}/deb/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# What Debian asks of every package's documentation folder: the copyright and
# a compressed changelog (changelog.gz: the version has no Debian revision).
set(fotello_changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${fotello_changelog}
  COMMAND gzip -9n -c ${CMAKE_CURRENT_LIST_DIR}/deb/changelog > ${fotello_changelog}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/deb/changelog VERBATIM)
add_custom_target(fotello_changelog ALL DEPENDS ${fotello_changelog})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/deb/copyright ${fotello_changelog}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fotello)
