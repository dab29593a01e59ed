# Install rules beyond the program itself, and the Debian package
# (`make package`, or `cpack -G DEB` in the build folder).

# The version in the page's header comes from project(), so the two cannot
# drift apart.
configure_file(${PROJECT_SOURCE_DIR}/packaging/tarvolin.1.in
  ${PROJECT_BINARY_DIR}/packaging/tarvolin.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/tarvolin.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tarvolin.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The saver managers of the X11 desktops find their savers by these: MATE's
# and Xfce's list the entries under applications/screensavers whose program
# lies in one of their engine folders, xscreensaver's among them, and
# xscreensaver's settings describe a saver from its config folder. The
# program there is a link to the one in bin; the entries name its absolute
# path, so they hold only where the prefix is /usr, the package's.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tarvolin-screensaver.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers RENAME tarvolin.desktop)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tarvolin.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(CODE "
  set(engines \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver\")
  file(MAKE_DIRECTORY \"\${engines}\")
  message(STATUS \"Installing: \${engines}/tarvolin\")
  file(CREATE_LINK ../../${CMAKE_INSTALL_BINDIR}/tarvolin \"\${engines}/tarvolin\" SYMBOLIC)
")
# Debian looks for these under the package's name, not CMAKE_INSTALL_DOCDIR
# (which is named after the project, "Tarvolin").
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_SOURCE_DIR}/packaging/changelog
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvolin)

set(TARVOLIN_PACKAGE_MAINTAINER
  "Tarvolin maintainers <maintainers@users.noreply.c-seed-3dfa24d3.example>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvolin)
set(CPACK_PACKAGE_VENDOR "Tarvolin maintainers")
set(CPACK_PACKAGE_CONTACT "${TARVOLIN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "screen saver for X11 and Wayland with a contest of two runners")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tarvolin blacks out the screen, hides the pointer and plays an endless
contest of two runners eating pellets on a 16 x 16 board beside a
scoreboard, until the mouse or the keyboard is touched. It puts the
pointer and the X server's screen-saver values back however it ends,
and writes no files.

On Wayland it covers every output natively. Hook it to X's idle timer
with xss-lock or xautolock, to a Wayland compositor's with swayidle, or,
on GNOME, with the tarvolin-gnome-idle runner, whose autostart entry is
off until turned on. It does not lock the screen.

It is listed in the Screensaver settings of MATE and Xfce, and
xscreensaver runs it from one line of its programs list: there it draws
in the manager's window, and the lock, the blanking and the display's
power are the manager's.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVOLIN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# tarvolin_<version>_<arch>.deb, the architecture as dpkg names it.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# dpkg-shlibdeps finds the libraries the program links (the Qt modules,
# libxcb, libwayland-client, the C++ runtime) with the versions they need.
# It cannot see what Qt loads at run time: the xcb and offscreen platform
# plugins, the Wayland one for the dialog and the message on a Wayland
# session, and a font with "♪", "〒" and "＠" (each alternative below has
# all three).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, qt6-wayland, fonts-noto-cjk | fonts-ipafont-gothic | fonts-vlgothic")
# The GNOME idle runner's autostart entry lives in /etc, so it is the
# admin's to change, and an upgrade keeps their change.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xss-lock | xautolock | swayidle, x11-xserver-utils")

# Debian ships programs without debug sections, files with fixed modes owned
# by root, and manual pages and changelogs compressed.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/compress-for-debian.cmake)

include(CPack)
