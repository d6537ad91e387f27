# `cpack -G DEB` in the build folder makes a Debian package of the installed files, for /usr.
set(VANTREL_PACKAGE_CONTACT "Vantrel maintainers <vantrel@example.org>"
  CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR Vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VANTREL_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Download the pictures of web pages in bulk")
set(CPACK_PACKAGE_DESCRIPTION
  "A small tabbed web browser beside a panel of controls. Mark the page area that holds the\n\
pictures and every picture address in it is collected into a checklist, also from the content\n\
pages that a list page links to and from a numbered series of list pages; the download saves\n\
them into a folder named after the site.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
# The libraries' own dependencies bring in libqt6webenginecore6-bin too, the helper program in
# which the web engine runs its pages (nothing links to it); the package test checks that it is
# there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's texts are Chinese; the folder of saved pictures opens through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei, xdg-utils")

include(CPack)
