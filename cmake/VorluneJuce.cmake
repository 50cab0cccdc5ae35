# JUCE 8, compiled straight from its module sources into one static library, so that our own
# code never rebuilds it and its warnings never reach our -Werror.
#
# JUCE_MODULES_DIR: the folder holding juce_core/, juce_events/, ... (scripts/fetch-juce.sh
# prints it; by default it is looked for in the user cache where that script puts it).

set(_vorlune_cache "$ENV{VORLUNE_CACHE}")
if(NOT _vorlune_cache)
    if(DEFINED ENV{XDG_CACHE_HOME})
        set(_vorlune_cache "$ENV{XDG_CACHE_HOME}/vorlune")
    else()
        set(_vorlune_cache "$ENV{HOME}/.cache/vorlune")
    endif()
endif()
set(JUCE_MODULES_DIR "${_vorlune_cache}/juce-8.0.6/usr/share/juce/modules"
    CACHE PATH "Folder with JUCE 8's module sources")
if(NOT EXISTS "${JUCE_MODULES_DIR}/juce_core/juce_core.h")
    message(FATAL_ERROR "JUCE 8 modules not found in ${JUCE_MODULES_DIR}: run scripts/fetch-juce.sh")
endif()

set(VORLUNE_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors
    juce_audio_utils juce_dsp)

find_package(PkgConfig REQUIRED)
# flac: Debian's libFLAC, which JUCE's FLAC reader is built on (see JUCE_USE_FLAC below).
pkg_check_modules(VORLUNE_JUCE_DEPS REQUIRED IMPORTED_TARGET
    alsa freetype2 fontconfig libpng libjpeg zlib flac)
find_package(Threads REQUIRED)

set(_juce_sources "")
foreach(module IN LISTS VORLUNE_JUCE_MODULES)
    file(GLOB _module_sources CONFIGURE_DEPENDS
        "${JUCE_MODULES_DIR}/${module}/${module}*.cpp"
        "${JUCE_MODULES_DIR}/${module}/${module}*.c")
    list(APPEND _juce_sources ${_module_sources})
endforeach()

add_library(vorlune_juce STATIC ${_juce_sources})
target_include_directories(vorlune_juce SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
target_compile_features(vorlune_juce PUBLIC cxx_std_17)

set(_juce_defs
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    # Sample folders may hold FLAC files, read by JUCE's FLAC reader. Debian's package strips
    # JUCE's bundled copy of libFLAC, so the reader is built on Debian's own libFLAC (libflac-dev)
    # instead, as Debian builds its JUCE. Ogg Vorbis and MP3 are lossy: no sample set needs them.
    JUCE_USE_FLAC=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    # The tests host the built plugins with JUCE's own plugin hosting. JUCE keeps its hosting
    # and its plugin wrappers apart, so the same library also serves the plugins themselves.
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_JACK=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    # Lets the tests run the message loop for a while (MessageManager::runDispatchLoopUntil);
    # the program and the plugins never start a modal loop.
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_APPLICATION_NAME_STRING="Vorlune"
    JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}"
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
foreach(module IN LISTS VORLUNE_JUCE_MODULES)
    list(APPEND _juce_defs JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_compile_definitions(vorlune_juce PUBLIC ${_juce_defs})
target_compile_options(vorlune_juce PRIVATE -w)
# The plugin SDKs that JUCE carries: its hosting code needs them to build, the plugin wrappers too.
set(VORLUNE_JUCE_LV2_SDK "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/LV2_SDK")
set(VORLUNE_JUCE_VST3_SDK "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
target_include_directories(vorlune_juce SYSTEM PRIVATE
    "${VORLUNE_JUCE_LV2_SDK}" "${VORLUNE_JUCE_LV2_SDK}/lv2"
    "${VORLUNE_JUCE_LV2_SDK}/serd" "${VORLUNE_JUCE_LV2_SDK}/sord" "${VORLUNE_JUCE_LV2_SDK}/sord/src"
    "${VORLUNE_JUCE_LV2_SDK}/sratom" "${VORLUNE_JUCE_LV2_SDK}/lilv" "${VORLUNE_JUCE_LV2_SDK}/lilv/src"
    "${VORLUNE_JUCE_VST3_SDK}")
target_link_libraries(vorlune_juce PUBLIC PkgConfig::VORLUNE_JUCE_DEPS Threads::Threads ${CMAKE_DL_LIBS} rt)
