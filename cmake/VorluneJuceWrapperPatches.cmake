# The plugin wrappers are compiled from copies of JUCE's own, with a few changes made at
# configuration time. Each change replaces one exact passage of JUCE's code; if JUCE's code no
# longer holds that passage, the configuration stops, so that nobody builds a wrapper whose
# change silently went missing. The copies are written only when their text changes.
#
#   vorlune_patch_juce_wrapper(<format> <output variable>)   LV2 or VST3: sets the variable to the
#                                                            path of the changed copy
#
# What the changes do:
# - VST3, oversized blocks: the wrapper renders into a scratch buffer sized for the largest block
#   the host announced and trusts the host never to exceed it. A host that does would make it
#   write past that buffer; the copy first grows the buffer for such a block (allocating, once,
#   only for a host that broke its word).
# - LV2, the state string: JUCE decodes the string it keeps the plugin's state in by believing
#   the length written at its start: a negative or huge one makes it allocate whatever it says
#   and the host dies of std::bad_alloc. The copy decodes with Lv2StateString, which checks the
#   length against the characters present first and decodes no more than the plugin accepts.
# - VST3, the state: JUCE believes the size of the private-data trailer it appends to the
#   plugin's state (a wild pointer for a damaged one) and parses the private data as a value
#   tree of any depth and size. The copy splits the state with Vst3StateChunk, which checks
#   the trailer against the bytes present and reads only the bypass flag JUCE writes there.
#   It also reads a host's stream into the right place of its buffer (JUCE reads every piece
#   to the buffer's start) and never more of it than the plugin accepts, whatever size the
#   stream claims.
# - VST3, MIDI controllers: VST3 carries no MIDI controllers; a host hands a plugin a controller
#   as a change of the parameter the plugin maps it to, and the wrapper turns such changes back
#   into MIDI at their frames. JUCE's own mapping makes a parameter of every controller of every
#   channel (2080 of them, which a host shows among the instrument's own); the copy maps only
#   the controllers the instrument reads, All Sound Off (120) and All Notes Off (123), on each
#   channel.
# - LV2, the sample folder: kept also as an LV2 path that the host maps (state:mapPath), so
#   that a session moved or archived with its files finds its folder.
# - LV2, the editor's size: the editor follows the size of the window the host embeds it in
#   (see followContainerSize in the copy): in jalv.qt5 it sometimes kept its own size inside a
#   smaller container.

function(_vorlune_replace_once variable label original replacement)
    string(FIND "${${variable}}" "${original}" first)
    string(FIND "${${variable}}" "${original}" last REVERSE)
    if(first LESS 0 OR NOT first EQUAL last)
        message(FATAL_ERROR "JUCE's ${label} changed: re-check the change to it in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    endif()
    string(REPLACE "${original}" "${replacement}" changed "${${variable}}")
    set(${variable} "${changed}" PARENT_SCOPE)
endfunction()

function(vorlune_patch_juce_wrapper format output_variable)
    set(source "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_${format}.cpp")
    file(READ "${source}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    set(label "${format} wrapper (${source})")

    if(format STREQUAL "LV2")
        _vorlune_replace_once(text "${label}" [==[
#include "JuceLV2Defines.h"
]==] [==[
#include "JuceLV2Defines.h"
#include "Lv2StateString.h" // Vorlune: the state string decoded without trusting its length
#include "PluginState.h"
#include "SampleFolderHolder.h" // Vorlune: the sample folder as a path the host maps
]==])
        _vorlune_replace_once(text "${label}" [==[
        String text (static_cast<const char*> (data), (size_t) size);
        MemoryBlock block;
        block.fromBase64Encoding (text);
        processor->setStateInformation (block.getData(), (int) block.getSize());
]==] [==[
        // Vorlune: the length at the string's start is checked against the characters present
        // before anything is allocated; a damaged string reaches the plugin as an empty state,
        // which it refuses. The sample folder comes as the host maps it, when it keeps one.
        MemoryBlock block;
        Lv2StateString::decode (static_cast<const char*> (data), (size_t) size, PluginState::maximumHostStateBytes, block);

        if (auto* vorlune = dynamic_cast<SampleFolderHolder*> (processor.get()))
            vorlune->restoreState (block.getData(), (int) block.getSize(), retrieveSampleFolder (retrieveFn, handle, features));
        else
            processor->setStateInformation (block.getData(), (int) block.getSize());
]==])
        _vorlune_replace_once(text "${label}" [==[
        if (type != mLV2_ATOM__String)
            return LV2_STATE_ERR_BAD_TYPE;
]==] [==[
        if (type != mLV2_ATOM__String)
        {
            // Vorlune: a state string of another type is a damaged state: refused as a whole,
            // and the editor says so.
            processor->setStateInformation (nullptr, 0);
            return LV2_STATE_ERR_BAD_TYPE;
        }
]==])
        _vorlune_replace_once(text "${label}" [==[
    LV2_State_Status store (LV2_State_Store_Function storeFn,
                            LV2_State_Handle handle,
                            uint32_t,
                            const LV2_Feature* const*)
    {
        MemoryBlock block;
        processor->getStateInformation (block);
        const auto text = block.toBase64Encoding();
        storeFn (handle,
                 mJucePluginLV2UriState,
                 text.toRawUTF8(),
                 text.getNumBytesAsUTF8() + 1,
                 mLV2_ATOM__String,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);

        return LV2_STATE_SUCCESS;
    }

    LV2_State_Status retrieve (LV2_State_Retrieve_Function retrieveFn,
                               LV2_State_Handle handle,
                               uint32_t,
                               const LV2_Feature* const*)
    {
]==] [==[
    LV2_State_Status store (LV2_State_Store_Function storeFn,
                            LV2_State_Handle handle,
                            uint32_t,
                            const LV2_Feature* const* features)
    {
        MemoryBlock block;
        processor->getStateInformation (block);
        const auto text = block.toBase64Encoding();
        storeFn (handle,
                 mJucePluginLV2UriState,
                 text.toRawUTF8(),
                 text.getNumBytesAsUTF8() + 1,
                 mLV2_ATOM__String,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);

        storeSampleFolder (storeFn, handle, features);
        return LV2_STATE_SUCCESS;
    }

    // Vorlune: the sample folder is also kept as an LV2 path (besides the plain path inside the
    // state string, which older versions and other hosts read), so that a host can map it when
    // it saves, moves or archives a session with its files (state:mapPath).
    void storeSampleFolder (LV2_State_Store_Function storeFn, LV2_State_Handle handle, const LV2_Feature* const* features)
    {
        auto* vorlune = dynamic_cast<SampleFolderHolder*> (processor.get());
        const auto* mapPath = findMatchingFeatureData<const LV2_State_Map_Path*> (features, LV2_STATE__mapPath);

        if (vorlune == nullptr || mapPath == nullptr || mapPath->abstract_path == nullptr)
            return;

        const auto folder = vorlune->getSampleFolder();

        if (! File::isAbsolutePath (folder))
            return;

        if (auto* abstractPath = mapPath->abstract_path (mapPath->handle, folder.toRawUTF8()))
        {
            storeFn (handle, mVorluneSampleFolder, abstractPath, std::strlen (abstractPath) + 1,
                     mLV2_ATOM__Path, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
            freePath (features, abstractPath);
        }
    }

    // Vorlune: the sample folder as the host maps the path it kept, or empty (an older state,
    // or a host that maps no paths: the plain path inside the state string is used then).
    String retrieveSampleFolder (LV2_State_Retrieve_Function retrieveFn, LV2_State_Handle handle, const LV2_Feature* const* features)
    {
        size_t size = 0;
        uint32_t type = 0;
        uint32_t flags = 0;
        const auto* data = static_cast<const char*> (retrieveFn (handle, mVorluneSampleFolder, &size, &type, &flags));
        const auto* mapPath = findMatchingFeatureData<const LV2_State_Map_Path*> (features, LV2_STATE__mapPath);

        if (data == nullptr || type != mLV2_ATOM__Path || size == 0 || std::memchr (data, 0, size) == nullptr
            || mapPath == nullptr || mapPath->absolute_path == nullptr)
            return {};

        String folder;

        if (auto* absolutePath = mapPath->absolute_path (mapPath->handle, data))
        {
            if (CharPointer_UTF8::isValidString (absolutePath, std::numeric_limits<int>::max()))
                folder = String::fromUTF8 (absolutePath);

            freePath (features, absolutePath);
        }

        return File::isAbsolutePath (folder) ? folder : String();
    }

    static void freePath (const LV2_Feature* const* features, char* path)
    {
        if (const auto* free = findMatchingFeatureData<const LV2_State_Free_Path*> (features, LV2_STATE__freePath))
            free->free_path (free->handle, path);
        else
            std::free (path);
    }

    LV2_State_Status retrieve (LV2_State_Retrieve_Function retrieveFn,
                               LV2_State_Handle handle,
                               uint32_t,
                               const LV2_Feature* const* features)
    {
]==])
        _vorlune_replace_once(text "${label}" [==[
    X (LV2_STATE__StateChanged)
   #undef X
]==] [==[
    X (LV2_STATE__StateChanged)
    X (LV2_ATOM__Path)
   #undef X
    const LV2_URID mVorluneSampleFolder = map (String (JucePlugin_LV2URI) + uriSeparator + "SampleFolder");
]==])
        _vorlune_replace_once(text "${label}" [==[
    // Called by the host to give us an opportunity to process UI events
    void idleCallback()
    {
       #if JUCE_LINUX || JUCE_BSD
        messageThread->processPendingEvents();
       #endif
    }
]==] [==[
    // Called by the host to give us an opportunity to process UI events
    void idleCallback()
    {
       #if JUCE_LINUX || JUCE_BSD
        messageThread->processPendingEvents();
        followContainerSize();
       #endif
    }

   #if JUCE_LINUX || JUCE_BSD
    // Vorlune: the editor takes the size of the window the host gave it as its parent, once the
    // host shows it. The host resizes our window to its container's size with an X request on
    // its own connection to the X server, while our own requests (the editor's first size) go
    // over JUCE's connection: when ours reach the server last, the window keeps the editor's
    // size inside a smaller container (seen in jalv.qt5 in about one start of three), and no
    // later event tells either side. Checked whenever the host lets the UI run.
    void followContainerSize()
    {
        auto* peer = getPeer();

        if (editor == nullptr || parent == nullptr || peer == nullptr)
            return;

        auto* x11 = X11Symbols::getInstance();
        auto* display = XWindowSystem::getInstance()->getDisplay();
        const auto parentWindow = (::Window) (pointer_sized_uint) parent;
        XWindowAttributes attributes {};

        {
            XWindowSystemUtilities::ScopedXLock xLock;

            if (x11->xGetWindowAttributes (display, parentWindow, &attributes) == 0
                || attributes.map_state != IsViewable)
                return;
        }

        const auto scale = jmax (0.01, (double) peer->getPlatformScaleFactor());
        const auto width  = roundToInt (attributes.width / scale);
        const auto height = roundToInt (attributes.height / scale);

        if (width > 1 && height > 1 && (width != getWidth() || height != getHeight()))
            resize (width, height);
    }
   #endif
]==])
    elseif(format STREQUAL "VST3")
        _vorlune_replace_once(text "${label}" [==[
#include <juce_audio_processors/format_types/juce_VST3Common.h>
]==] [==[
#include <juce_audio_processors/format_types/juce_VST3Common.h>
#include "PluginState.h"    // Vorlune: the state's bound
#include "Vst3StateChunk.h" // Vorlune: the state's trailer read without trusting its size
]==])
        _vorlune_replace_once(text "${label}" [==[
        ClientRemappedBuffer<FloatType> remappedBuffer { bufferMapper, data };
]==] [==[
        // Vorlune: a host may send a block longer than it announced; grow the scratch buffers first.
        if (data.numSamples > processSetup.maxSamplesPerBlock)
        {
            processSetup.maxSamplesPerBlock = data.numSamples;
            bufferMapper.prepare ((int) data.numSamples);
        }

        ClientRemappedBuffer<FloatType> remappedBuffer { bufferMapper, data };
]==])
        _vorlune_replace_once(text "${label}" [==[
        auto size = (uint64) sizeAsInt;

        // Check if this data was written with a newer JUCE version
        // and if it has the JUCE private data magic code at the end
        auto jucePrivDataIdentifierSize = std::strlen (kJucePrivateDataIdentifier);

        if ((size_t) size >= jucePrivDataIdentifierSize + sizeof (int64))
        {
            auto buffer = static_cast<const char*> (data);

            String magic (CharPointer_UTF8 (buffer + size - jucePrivDataIdentifierSize),
                          CharPointer_UTF8 (buffer + size));

            if (magic == kJucePrivateDataIdentifier)
            {
                // found a JUCE private data section
                uint64 privateDataSize;

                std::memcpy (&privateDataSize,
                             buffer + ((size_t) size - jucePrivDataIdentifierSize - sizeof (uint64)),
                             sizeof (uint64));

                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
            }
        }

        if (size > 0)
            pluginInstance->setStateInformation (data, static_cast<int> (size));
]==] [==[
        // Vorlune: the trailer's size is checked against the bytes present; a state whose
        // trailer lies reaches the plugin as an empty state, which it refuses. Of the private
        // data only the bypass flag the wrapper writes is read.
        const auto parts = Vst3StateChunk::split (data, sizeAsInt > 0 ? (size_t) sizeAsInt : 0);

        if (! parts.honest)
        {
            pluginInstance->setStateInformation (nullptr, 0);
            return;
        }

        if (parts.bypassed.has_value()
            && pluginInstance->getBypassParameter() == nullptr
            && comPluginInstance->getBypassParameter() != nullptr)
        {
            setBypassed (*parts.bypassed);
        }

        pluginInstance->setStateInformation (data, static_cast<int> (parts.pluginBytes));
]==])
        _vorlune_replace_once(text "${label}" [==[
            MemoryBlock block (static_cast<size_t> (size));

            // turns out that Cubase 9 might give you the incorrect stream size :-(
            Steinberg::int32 bytesRead = 1;
            int len;

            for (len = 0; bytesRead > 0 && len < static_cast<int> (block.getSize()); len += bytesRead)
                if (state->read (block.getData(), static_cast<int32> (block.getSize()), &bytesRead) != kResultOk)
                    break;
]==] [==[
            // Vorlune: never more than the plugin accepts, whatever size the stream claims, and
            // each piece read after the one before it.
            MemoryBlock block (jmin (static_cast<size_t> (size), PluginState::maximumHostStateBytes));

            // turns out that Cubase 9 might give you the incorrect stream size :-(
            Steinberg::int32 bytesRead = 1;
            int len;

            for (len = 0; bytesRead > 0 && len < static_cast<int> (block.getSize()); len += bytesRead)
            {
                const auto wanted = static_cast<int32> (static_cast<int> (block.getSize()) - len);
                bytesRead = 0;

                if (state->read (addBytesToPointer (block.getData(), len), wanted, &bytesRead) != kResultOk)
                    break;

                bytesRead = jlimit<int32> (0, wanted, bytesRead);
            }
]==])
        _vorlune_replace_once(text "${label}" [==[
                if (bytesRead <= 0 || (status != kResultTrue && ! detail::PluginUtilities::getHostType().isWavelab()))
                    break;

                allData.write (buffer, static_cast<size_t> (bytesRead));
]==] [==[
                if (bytesRead <= 0 || (status != kResultTrue && ! detail::PluginUtilities::getHostType().isWavelab()))
                    break;

                // Vorlune: never more than the plugin accepts, whatever the stream holds.
                const auto room = PluginState::maximumHostStateBytes - allData.getDataSize();
                allData.write (buffer, jmin (static_cast<size_t> (jmin ((Steinberg::int32) bytesPerBlock, bytesRead)), room));

                if (allData.getDataSize() >= PluginState::maximumHostStateBytes)
                    break;
]==])
        _vorlune_replace_once(text "${label}" [==[
                parameters.addParameter (new Vst::Parameter (toString ("MIDI CC " + String (c) + "|" + String (i)),
]==] [==[
                // Vorlune: only the controllers the instrument reads become parameters.
                if (i == Vst::kCtrlAllSoundsOff || i == Vst::kCtrlAllNotesOff)
                parameters.addParameter (new Vst::Parameter (toString ("MIDI CC " + String (c) + "|" + String (i)),
]==])
        _vorlune_replace_once(text "${label}" [==[
        resultID = midiControllerToParameter[channel][midiControllerNumber];
]==] [==[
        // Vorlune: only the controllers the instrument reads are mapped; the others are
        // answered with no parameter (not with "false", which makes some hosts stop asking).
        resultID = (midiControllerNumber == Vst::kCtrlAllSoundsOff || midiControllerNumber == Vst::kCtrlAllNotesOff)
                       ? midiControllerToParameter[channel][midiControllerNumber]
                       : Vst::kNoParamId;
]==])
    else()
        message(FATAL_ERROR "vorlune_patch_juce_wrapper: no changes for format ${format}")
    endif()

    set(output "${CMAKE_CURRENT_BINARY_DIR}/juce_audio_plugin_client_${format}.cpp")
    set(previous "")
    if(EXISTS "${output}")
        file(READ "${output}" previous)
    endif()
    if(NOT previous STREQUAL text)
        file(WRITE "${output}" "${text}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    set(${output_variable} "${output}" PARENT_SCOPE)
endfunction()
