# Install rules and the Debian package. `cmake --install` lays out a relocatable tree under the
# prefix (default /usr/local); `cpack -G DEB` makes morvando_<version>-<release>_amd64.deb for
# /usr. scripts/package does the whole Release build and packaging in one command.
include(GNUInstallDirs)

set(MORVANDO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(MORVANDO_DEB_RELEASE 1)
set(MORVANDO_DEB_VERSION ${PROJECT_VERSION}-${MORVANDO_DEB_RELEASE})
set(MORVANDO_FONTCONFIG_FILE 30-morvando-aliases.conf)
# Files in the package must not depend on the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS morvando RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${MORVANDO_PACKAGING_DIR}/morvando.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# What the software centre lists: the program's description, icon and menu entry.
install(FILES ${MORVANDO_PACKAGING_DIR}/uz.morvando.Morvando.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/morvando-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME morvando.png)
endforeach()

# Available, not enabled: the package enables it with a link from /etc/fonts/conf.d (added in
# the staging tree by package-links.cmake), which a relocatable install must not touch.
install(FILES ${MORVANDO_PACKAGING_DIR}/${MORVANDO_FONTCONFIG_FILE}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fontconfig/conf.avail)

# Debian wants the manual page and the changelog compressed with gzip -9n (no name, no time).
set(MORVANDO_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${MORVANDO_PACKAGING_OUT})
configure_file(${MORVANDO_PACKAGING_DIR}/changelog.Debian.in
               ${MORVANDO_PACKAGING_OUT}/changelog.Debian @ONLY)
foreach(pair "${MORVANDO_PACKAGING_DIR}/morvando.1|morvando.1.gz"
             "${MORVANDO_PACKAGING_OUT}/changelog.Debian|changelog.Debian.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    execute_process(COMMAND gzip -9n -c ${source} OUTPUT_FILE ${MORVANDO_PACKAGING_OUT}/${target}
                    COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endforeach()
install(FILES ${MORVANDO_PACKAGING_OUT}/morvando.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${MORVANDO_PACKAGING_DIR}/copyright ${MORVANDO_PACKAGING_OUT}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${MORVANDO_PACKAGING_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME morvando)

set(CPACK_PACKAGE_NAME morvando)
set(CPACK_PACKAGE_VENDOR "Morvando developers")
set(CPACK_PACKAGE_CONTACT "Morvando developers <morvando@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "school bell that rings the day's timetable")
# The long description as it appears in the control file: lines under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Morvando rings a school's bells from the desktop. It holds the day's timetable
of 24 bell times (two shifts of six lessons, each with a start and an end) and
shows the current time. Once the operator has chosen a WAV file, it plays that
sound through the desktop's sound server (PulseAudio or PipeWire) at every bell
time and shows whether a lesson or a break is under way.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PRE_BUILD_SCRIPTS ${MORVANDO_PACKAGING_DIR}/package-links.cmake)
# Read by package-links.cmake.
set(CPACK_MORVANDO_FONTCONFIG_FILE ${MORVANDO_FONTCONFIG_FILE})
set(CPACK_MORVANDO_SANITIZE ${MORVANDO_SANITIZE})

set(CPACK_DEBIAN_PACKAGE_NAME morvando)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MORVANDO_DEB_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Morvando developers <morvando@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps finds the libraries the binary links (Qt, libsndfile, libpulse); it cannot see
# what is loaded at run time: the Qt platform plugin, libjpeg under Qt's JPEG reader plugin (the
# plugin itself comes with libqt6gui6), the fonts and xdg-utils.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libjpeg62-turbo, fonts-wine, fonts-comic-neue, fonts-gfs-didot, fonts-urw-base35, xdg-utils")
# Where no X server runs, the program shows its windows through Qt's Wayland plugin.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

include(CPack)
