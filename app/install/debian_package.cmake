# Settings of the Debian package. Its dependencies are worked out by dpkg-shlibdeps from the
# shared libraries the program links, so they follow whatever the build machine links against.
set(CPACK_PACKAGE_NAME quillmarsh)
set(CPACK_PACKAGE_VENDOR "The Quillmarsh developers")
set(CPACK_PACKAGE_CONTACT "The Quillmarsh developers <quillmarsh@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collects e-mail addresses and QQ numbers from forum threads")
# Lines of the long description, as the control file wants them (at most 80 characters).
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmarsh fetches the pages of a forum thread over HTTP or HTTPS and lists\n\
every e-mail address or QQ number they hold. Duplicates can be removed and the\n\
list exported to a text file.")
set(CPACK_PACKAGE_HOMEPAGE_URL https://quillmarsh.example.org/)
set(CPACK_STRIP_FILES ON)

# The package installs under /usr, whatever prefix `cmake --install` uses; the program is told
# both (app/CMakeLists.txt), so this file is read before the program's folder is.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
