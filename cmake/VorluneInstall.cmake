# Installing Vorlune like a desktop program, and packaging it for Debian.
#
#   cmake --install build/app --prefix ~/.local     # or /usr/local (the default), /usr, ...
#   (cd build/app && cpack -G DEB)                  # vorlune_<version>_<arch>.deb
#
# What goes where, under the prefix:
#   bin/                                       Vorlune, vorlune-inspect, vorlune-render
#   share/applications/vorlune.desktop         the menu entry
#   share/icons/hicolor/scalable/apps/         the icon
#   share/metainfo/org.vorlune.Vorlune.metainfo.xml   AppStream metadata for software centres
#   share/man/man1/                            a manual page for each program
#   share/doc/vorlune/                         copyright (with the full licence) and changelog
#   lib/lv2/, lib/vst3/                        the plugin bundles (see "Plugins" below)

include(GNUInstallDirs)

# --- What the installed files say about the project ---------------------------------------------
# The project's own address (upstream contact of the AppStream metadata and of data/copyright) and
# home page.
set(VORLUNE_PROJECT_CONTACT "Vorlune developers <developers@vorlune.org>")
set(VORLUNE_HOMEPAGE "https://vorlune.org/" CACHE STRING "The project's home page")
# The package's maintainer: the project by default; whoever packages Vorlune for a distribution
# names themselves (-DVORLUNE_PACKAGE_CONTACT="Name <address>").
# Build folders configured before the project had an address still cache the old placeholder.
if(VORLUNE_PACKAGE_CONTACT STREQUAL "Vorlune maintainers <maintainers@vorlune.invalid>")
    unset(VORLUNE_PACKAGE_CONTACT CACHE)
endif()
set(VORLUNE_PACKAGE_CONTACT "${VORLUNE_PROJECT_CONTACT}"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")
# The day PROJECT_VERSION was released: the manual pages and the AppStream metadata show it, and
# the newest entry of data/changelog must carry the same version and day (the install test checks).
set(VORLUNE_RELEASE_DATE "2026-12-16")

if(NOT VORLUNE_PACKAGE_CONTACT MATCHES "^[^<>]+ <([^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+)>$")
    message(FATAL_ERROR "VORLUNE_PACKAGE_CONTACT must read \"Name <address>\", not \"${VORLUNE_PACKAGE_CONTACT}\"")
endif()
# Domains reserved for examples and tests never receive mail: a package must name a real address.
if(CMAKE_MATCH_1 MATCHES "\\.(invalid|example|test|localhost)$|@example\\.(com|net|org)$")
    message(FATAL_ERROR "VORLUNE_PACKAGE_CONTACT names an address that receives no mail: ${CMAKE_MATCH_1}")
endif()
string(REGEX REPLACE "^.*<(.*)>$" "\\1" VORLUNE_PROJECT_EMAIL "${VORLUNE_PROJECT_CONTACT}")

set(VORLUNE_DOC_STAGING "${PROJECT_BINARY_DIR}/installed-docs")
set(VORLUNE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/vorlune") # Debian's name, lower case

# --- Programs ---------------------------------------------------------------------------------------
install(TARGETS Vorlune RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
foreach(companion IN ITEMS vorlune-inspect vorlune-render)
    if(TARGET ${companion})
        install(TARGETS ${companion} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    endif()
endforeach()

# --- Plugins ----------------------------------------------------------------------------------------
# Each plugin bundle installs whole into the folder its hosts search: lib/lv2/Vorlune.lv2 and
# lib/vst3/Vorlune.vst3 under the prefix (so /usr/lib/lv2 and /usr/lib/vst3 in the package; plain
# lib/, as hosts look there, not in the multiarch library folder). The modules install as targets
# (so that the package strips them like the programs); their manifests, written when each module
# is built, go beside them.
set(VORLUNE_INSTALL_LV2DIR "lib/lv2")
set(VORLUNE_INSTALL_VST3DIR "lib/vst3")
if(TARGET Vorlune_LV2)
    install(TARGETS Vorlune_LV2 LIBRARY DESTINATION "${VORLUNE_INSTALL_LV2DIR}/Vorlune.lv2")
    install(FILES "${VORLUNE_LV2_BUNDLE}/manifest.ttl" "${VORLUNE_LV2_BUNDLE}/dsp.ttl" "${VORLUNE_LV2_BUNDLE}/ui.ttl"
            DESTINATION "${VORLUNE_INSTALL_LV2DIR}/Vorlune.lv2")
endif()
if(TARGET Vorlune_VST3)
    install(TARGETS Vorlune_VST3 LIBRARY DESTINATION "${VORLUNE_INSTALL_VST3DIR}/Vorlune.vst3/Contents/x86_64-linux")
    install(FILES "${VORLUNE_VST3_BUNDLE}/Contents/Resources/moduleinfo.json"
            DESTINATION "${VORLUNE_INSTALL_VST3DIR}/Vorlune.vst3/Contents/Resources")
endif()

# --- Desktop integration: menu entry, icon, AppStream metadata -------------------------------------
install(FILES "${PROJECT_SOURCE_DIR}/data/vorlune.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/data/vorlune.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
configure_file("${PROJECT_SOURCE_DIR}/data/vorlune.metainfo.xml.in"
               "${VORLUNE_DOC_STAGING}/org.vorlune.Vorlune.metainfo.xml" @ONLY)
install(FILES "${VORLUNE_DOC_STAGING}/org.vorlune.Vorlune.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# --- Documentation: manual pages, copyright, changelog ----------------------------------------------
# Debian keeps manual pages and changelogs compressed with gzip -9n (no name or time stamp inside,
# so that a rebuild gives the same bytes).
find_program(VORLUNE_GZIP gzip REQUIRED)
set(_vorlune_compressed "")
function(_vorlune_gzip source compressed)
    add_custom_command(OUTPUT "${compressed}"
                       COMMAND "${VORLUNE_GZIP}" -9n -c "${source}" > "${compressed}"
                       DEPENDS "${source}"
                       COMMENT "Compressing ${compressed}")
    set(_vorlune_compressed ${_vorlune_compressed} "${compressed}" PARENT_SCOPE)
endfunction()

set(_vorlune_manpages vorlune vorlune-inspect vorlune-render)
foreach(page IN LISTS _vorlune_manpages)
    configure_file("${PROJECT_SOURCE_DIR}/data/man/${page}.1.in" "${VORLUNE_DOC_STAGING}/man/${page}.1" @ONLY)
    _vorlune_gzip("${VORLUNE_DOC_STAGING}/man/${page}.1" "${VORLUNE_DOC_STAGING}/man/${page}.1.gz")
endforeach()
_vorlune_gzip("${PROJECT_SOURCE_DIR}/data/changelog" "${VORLUNE_DOC_STAGING}/changelog.gz")
add_custom_target(vorlune_installed_docs ALL DEPENDS ${_vorlune_compressed})

# The instrument's program is "Vorlune"; its page is vorlune(1), and `man Vorlune` finds it too.
file(CREATE_LINK vorlune.1.gz "${VORLUNE_DOC_STAGING}/man/Vorlune.1.gz" SYMBOLIC)
foreach(page IN LISTS _vorlune_manpages)
    install(FILES "${VORLUNE_DOC_STAGING}/man/${page}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endforeach()
install(FILES "${VORLUNE_DOC_STAGING}/man/Vorlune.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# The copyright file holds the whole program's licences, the full AGPL text among them (Debian 12's
# common-licenses has no AGPL); the changelog is Debian's format, newest release first.
install(FILES "${PROJECT_SOURCE_DIR}/data/copyright" "${VORLUNE_DOC_STAGING}/changelog.gz"
        DESTINATION "${VORLUNE_INSTALL_DOCDIR}")

# --- Debian package ---------------------------------------------------------------------------------
set(CPACK_PACKAGE_NAME "vorlune")
set(CPACK_PACKAGE_VENDOR "Vorlune")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${VORLUNE_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORLUNE_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VORLUNE_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sampled steel hand drum for the Linux desktop")
# CPack indents these lines and turns the empty one into Debian's " .".
set(CPACK_PACKAGE_DESCRIPTION
    "Vorlune plays a steel hand drum from a folder of WAV recordings: click
the tone fields of the drawn drum, press the keys a to l, or play a MIDI
keyboard. It has four nine-note scales, velocity layers and round-robin
takes, a tone filter and a reverb.

vorlune-inspect explains what the instrument makes of a sample folder;
vorlune-render plays a MIDI file through it into a WAV file.")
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

# --- Tests of the installed tree and of the package -------------------------------------------------
# Both skip (exit status 77), saying why, when a program they check with is missing.
if(VORLUNE_BUILD_TESTS)
    add_test(NAME install.layout
             COMMAND bash "${PROJECT_SOURCE_DIR}/tests/install/check-install.sh" "${PROJECT_BINARY_DIR}"
                     "${PROJECT_SOURCE_DIR}" "${PROJECT_VERSION}" "${VORLUNE_RELEASE_DATE}")
    set_tests_properties(install.layout PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)

    add_test(NAME install.debian-package
             COMMAND bash "${PROJECT_SOURCE_DIR}/tests/install/check-package.sh" "${PROJECT_BINARY_DIR}"
                     "${VORLUNE_PACKAGE_CONTACT}")
    set_tests_properties(install.debian-package PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
endif()
