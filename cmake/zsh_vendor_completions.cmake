# CPack pre-build script: moves the zsh completion of the staged package from site-functions,
# the place for a local install, to vendor-completions, where Debian's zsh looks for the
# completions of installed packages. Runs after staging and before the package is made.
set(zsh ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/zsh)
if(NOT EXISTS ${zsh}/site-functions/_pelko)
  message(FATAL_ERROR "no zsh completion staged in ${zsh}/site-functions")
endif()
file(RENAME ${zsh}/site-functions ${zsh}/vendor-completions)
