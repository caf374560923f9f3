# The Debian package: `cpack -G DEB` in the build tree makes pelko_<version>_amd64.deb from the
# install rules of the default component (the emulator is left out; it installs only on request).

# The one source of truth for the version is the constant the binary prints.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/base/version.h PELKO_VERSION_LINE
  REGEX "Version = \"[^\"]+\"")
string(REGEX REPLACE ".*Version = \"([^\"]+)\".*" "\\1" PELKO_VERSION "${PELKO_VERSION_LINE}")
if(NOT PELKO_VERSION)
  message(FATAL_ERROR "no Version constant found in src/base/version.h")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelko)
set(CPACK_PACKAGE_VERSION ${PELKO_VERSION})
set(CPACK_PACKAGE_VENDOR ${PELKO_DOMAIN})
set(CPACK_PACKAGE_CONTACT "pelko maintainers <support@${PELKO_DOMAIN}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "command-line client for the ${PELKO_DOMAIN} document-processing service")
set(CPACK_PACKAGE_DESCRIPTION
  "pelko uploads local files to the document-processing service and writes back OCR text or\n\
searchable PDFs, extracted fields, document types and redacted PDFs, as tables, CSV or JSON.\n\
It also manages the account's extractors, classifiers, read profiles and stored documents.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${PELKO_DOMAIN}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is loaded at run time with dlopen, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.88)")
# A minimal system has neither; without them `man pelko` and tab completion do nothing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion, man-db")
# Debian's zsh looks for packaged completions in vendor-completions, not site-functions.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/zsh_vendor_completions.cmake)

include(CPack)
