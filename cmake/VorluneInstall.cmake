# Installing Vorlune like a desktop program, and packaging it for Debian.
#
#   cmake --install build/release --prefix ~/.local     # or /usr/local (the default), /usr, ...
#   (cd build/release && cpack -G DEB)                  # vorlune_<version>_<arch>.deb
#
# Puts the instrument and its companion programs into <prefix>/bin, a freedesktop menu entry into
# <prefix>/share/applications and the icon into the hicolor theme's scalable apps folder.

include(GNUInstallDirs)

install(TARGETS Vorlune RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
foreach(companion IN ITEMS vorlune-inspect vorlune-render)
    if(TARGET ${companion})
        install(TARGETS ${companion} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    endif()
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/data/vorlune.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/data/vorlune.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

# --- Debian package --------------------------------------------------------------------------
set(VORLUNE_PACKAGE_CONTACT "Vorlune maintainers <maintainers@vorlune.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME "vorlune")
set(CPACK_PACKAGE_VENDOR "Vorlune")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${VORLUNE_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sampled steel hand drum for the Linux desktop")
set(CPACK_PACKAGE_DESCRIPTION
    "Vorlune plays a steel hand drum from a folder of WAV recordings: click its tone fields, \
press the keys a to l or play a MIDI keyboard. vorlune-inspect explains what the instrument \
makes of a sample folder; vorlune-render plays a MIDI file through it into a WAV file.")
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
# Libraries the programs link are found by dpkg-shlibdeps; JUCE opens the X11 libraries at run
# time (dlopen), so those are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
# The desktop's folder dialog; without it JUCE falls back to its own file browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity | kdialog")
include(CPack)

# --- Tests of the installed layout and of the package ----------------------------------------
if(VORLUNE_BUILD_TESTS)
    add_test(NAME install.layout
             COMMAND bash "${PROJECT_SOURCE_DIR}/tests/install/check-install.sh" "${PROJECT_BINARY_DIR}")
    set_tests_properties(install.layout PROPERTIES TIMEOUT 120)

    find_program(VORLUNE_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(VORLUNE_DPKG_SHLIBDEPS)
        add_test(NAME install.debian-package
                 COMMAND bash "${PROJECT_SOURCE_DIR}/tests/install/check-package.sh" "${PROJECT_BINARY_DIR}")
        set_tests_properties(install.debian-package PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
    endif()
endif()
