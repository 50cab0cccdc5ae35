#pragma once

#include "ui/MainComponent.h"
#include "engine/VorluneEngine.h"
#include "MessageLoop.h"
#include "ScaleFolderWriter.h"
#include "EngineRecording.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <vector>


/** Helpers for driving a MainComponent the way the running program does, without a window or
    an audio device, and for comparing what it plays with an engine driven by hand. */
namespace screentest
{
/** Blocks as the audio device would ask the screen for them. */
inline Recording renderScreen (MainComponent& screen, int blocks)
{
    Recording recording;
    juce::AudioBuffer<float> block (2, blockSize);
    for (int i = 0; i < blocks; ++i)
    {
        block.setSize (2, blockSize, false, false, true);
        juce::AudioSourceChannelInfo info (block);
        screen.getNextAudioBlock (info);
        append (recording, block);
    }
    return recording;
}

} // namespace screentest
