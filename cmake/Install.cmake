# Installing Tonvera in the freedesktop places (cmake --install build [--prefix DIR]) and packaging it as
# a Debian package (cd build && cpack -G DEB). Every destination is relative to the prefix, so an
# installed tree can be moved as a whole; the programs find their modules by their path relative to
# their own folder (TONVERA_INSTALLED_MODULE_DIR).

set(TONVERA_APP_ID org.tonvera.Tonvera)
set(dist ${PROJECT_SOURCE_DIR}/dist)

install(TARGETS tonvera tonvera-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tonvera_ffmpeg tonvera_audio LIBRARY DESTINATION ${TONVERA_MODULE_INSTALL_DIR})

install(FILES ${dist}/${TONVERA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${dist}/${TONVERA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${dist}/tonvera-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The user unit that keeps a mirror (tonvera-cli sync --watch), where systemd looks for a prefix's user units.
# It names the program by the prefix of the install, which may differ from the configured one.
install(CODE "
  file(READ \"${dist}/tonvera-sync@.service.in\" unit)
  string(REPLACE \"@TONVERA_SYNC_PROGRAM@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tonvera-cli\" unit \"\${unit}\")
  file(WRITE \"${PROJECT_BINARY_DIR}/tonvera-sync@.service\" \"\${unit}\")")
install(FILES ${PROJECT_BINARY_DIR}/tonvera-sync@.service DESTINATION ${CMAKE_INSTALL_DATADIR}/systemd/user)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/logo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${TONVERA_APP_ID}.svg)
foreach(size 16 32 48 64 128 256)
  install(FILES ${dist}/icons/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${TONVERA_APP_ID}.png)
endforeach()
# The help is compiled into the program; this copy is for reading in a browser.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tonvera/help)

set(CPACK_PACKAGE_NAME tonvera)
set(CPACK_PACKAGE_VENDOR "Tonvera")
set(CPACK_PACKAGE_CONTACT "Tonvera <support@tonvera.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio converter, CD extractor, player and tag editor")
set(CPACK_PACKAGE_DESCRIPTION "Tonvera extracts audio CDs to WAV or MP3 and converts files between MP3, WAV,
WMA, Ogg Vorbis and VOX; it plays CDs and files, applies effects to WAV files and edits ID3v2 tags.
The command-line front end tonvera-cli runs the same engine.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tonvera.org)
# The libraries the programs and the modules link come from dpkg-shlibdeps; Qt's platform plugins
# (libqt6gui6) and image plugins (libqt6svg6) come with the libraries that are linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
