# Install rules and the Debian package (CPack). The Windows zip is put
# together by scripts/release.sh from the stripped quelvane.exe.
if(WIN32)
  return()
endif()

include(GNUInstallDirs)

# A native Debian package's changelog, dated by SOURCE_DATE_EPOCH when it is
# set (string(TIMESTAMP) honours it), so that rebuilds give the same bytes.
string(TIMESTAMP QUELVANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9 -n -k -f changelog
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/packaging
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)

install(TARGETS quelvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compilers' version notes are of no use in an installed binary (Debian's
# own packaging drops them too); CPack then strips the symbols.
install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quelvane\"
                              COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${PROJECT_BINARY_DIR}/doc/quelvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The sample rules and an XDG autostart entry, for users to copy.
install(FILES ${PROJECT_SOURCE_DIR}/examples/quelvane.ini ${PROJECT_SOURCE_DIR}/packaging/quelvane.desktop
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The systemd user service, installed but enabled by nobody: each user who
# wants it runs systemctl --user enable --now quelvane. (Not the multiarch
# library directory: systemd looks in /usr/lib/systemd/user only.)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/quelvane.service DESTINATION lib/systemd/user)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The manual as HTML pages (README.html, doc/*.html), whose links work where
# they are installed, made by scripts/release.sh into this directory; without
# them the README, whose links lead into the source tree.
set(QUELVANE_HTML_MANUAL "" CACHE PATH "A directory of the manual's HTML pages to install (scripts/release.sh)")
if(QUELVANE_HTML_MANUAL)
  install(DIRECTORY ${QUELVANE_HTML_MANUAL}/ DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "quelvane maintainers <maintainers@users.noreply.c-seed-125d523c.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Depends: the packages of the libraries the binary links (ICU, XCB, the C++
# run-time), as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "give chosen desktop windows new titles")
# CPack puts the summary in front of this as the synopsis.
set(CPACK_PACKAGE_DESCRIPTION "quelvane lists the top-level windows of an X11 desktop with the executable,
title and class of each, and renames the windows that the rules of a small
INI file select, once or, with /WATCH, for as long as it runs: titles that
applications set again are set back, and windows that open later are renamed
too. Rules match whole values, wildcards or regular expressions, on the
executable, title, class or command line, and the new title can keep the
window's own title, executable, class or parts of them.")

include(CPack)
