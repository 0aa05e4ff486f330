# A Debian package of the install: cpack -G DEB in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallowick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tallowick developers")
set(CPACK_PACKAGE_CONTACT "The Tallowick developers <tallowick@tallowick.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy the files of a folder under random four-digit names")
# Lines of at most 80 columns, as Debian shows them.
set(CPACK_PACKAGE_DESCRIPTION
    "Tallowick copies the plain files of one folder into another folder under new
names: every file gets a distinct random four-digit number and an extension of
the user's choice. The plan is shown as two lists, can be saved as a text file,
and the copy never overwrites a file. The command tallowick-key checks every
copy against the saved file and joins a results table back to the original
files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from the binary (dpkg-shlibdeps); the toolkit's plugins, which nothing
# links, are named here: the X and Wayland platforms and the SVG icon engine.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# "Times New Roman" of the windows maps to Liberation Serif, with the same widths: the layout
# holds with it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland, libqt6svg6, fonts-liberation")
# The toolkit's own Russian texts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
