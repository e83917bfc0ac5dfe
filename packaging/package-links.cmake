# Run by cpack on the staging tree before the package is made (CPACK_PRE_BUILD_SCRIPTS).
# Refuses a sanitizer build, and enables the font aliases system-wide with the usual Debian
# link from /etc/fonts/conf.d: a link is no conffile, so removing the package removes it.
if(CPACK_MORVANDO_SANITIZE)
    message(FATAL_ERROR "This build has the sanitizers on: package a Release build "
                        "(scripts/package)")
endif()
set(available ${CPACK_PACKAGING_INSTALL_PREFIX}/share/fontconfig/conf.avail)
set(enabled ${CPACK_TEMPORARY_DIRECTORY}/etc/fonts/conf.d)
file(MAKE_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY}/etc ${CPACK_TEMPORARY_DIRECTORY}/etc/fonts
     ${enabled})
file(CREATE_LINK ${available}/${CPACK_MORVANDO_FONTCONFIG_FILE}
     ${enabled}/${CPACK_MORVANDO_FONTCONFIG_FILE} SYMBOLIC)
