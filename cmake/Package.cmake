# The Debian package: cpack -G DEB (in the build folder) gives
# vrennel_<version>_<arch>.deb of everything `cmake --install` installs,
# under /usr, stripped, its library dependencies computed by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vrennel)
set(CPACK_PACKAGE_VENDOR Sorvanti)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
	"named mail accounts, switched and checked from the tray")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vrennel developers <vrennel@sorvanti.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The mail service knows one POP account at a time. Vrennel keeps any number
 of named accounts beside it, switches the mail service between them from a
 tray icon, and checks mail for all of them in turn: on demand, on a double
 click on the icon, or on a schedule. It brings its own session services
 (a tray host and a POP3 mail daemon), announces new mail through the
 desktop's notifications and keeps passwords in the desktop's keyring.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The kits' libraries are private to the package; dpkg-shlibdeps finds them
# in the staging tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
	${CMAKE_BINARY_DIR}/_CPack_Packages/Linux/DEB/vrennel-${PROJECT_VERSION}-Linux/usr/${VRN_INSTALL_LIBDIR})
# What the program opens by path rather than links: its fonts and the
# certificates the mail daemon verifies servers with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus-user-session")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring, notification-daemon")

# Debian wants a copyright file and a changelog in the package's doc folder.
set(_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/vrennel)
set(_changelog_date "Thu, 24 Dec 2026 12:00:00 +0000")
file(WRITE ${CMAKE_BINARY_DIR}/package/changelog
"vrennel (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${_changelog_date}
")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
	COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/package/changelog
		> ${CMAKE_BINARY_DIR}/package/changelog.gz
	DEPENDS ${CMAKE_BINARY_DIR}/package/changelog)
add_custom_target(package-docs ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/desktop/copyright
	${CMAKE_BINARY_DIR}/package/changelog.gz DESTINATION ${_doc_dir})

include(CPack)
