#pragma once

#include "KalvaneProcessor.h"
#include "editor/KalvaneEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace juce
{
// JUCE's own dispatcher of one queued message (the message loop's body).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Delivers every message queued for the message thread (asynchronous
    updates, clicks triggered from code). */
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** A processor and its faceplate editor, built in this process (no window),
    with HOME pointing at a fresh temporary folder so that the user settings
    file is the test's own. The desktop scale is put back afterwards. */
class InProcessEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* currentHome = std::getenv ("HOME"))
            previousHome = currentHome;

        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kalvane-editor-home-" + juce::String (juce::Random::getSystemRandom().nextInt64()), "");
        ASSERT_TRUE (home.createDirectory());
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        editor.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        home.deleteRecursively();

        if (previousHome.isNotEmpty())
            ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    }

    /** The settings file every editor of the user reads. */
    juce::File settingsFile() const { return home.getChildFile (".config/Orvanne/settings.json"); }

    ORV::KalvaneEditor& openEditor()
    {
        editor = std::make_unique<ORV::KalvaneEditor> (processor);
        return *editor;
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.valueTreeState.getParameter (id); }

    juce::File home;
    juce::String previousHome;
    ORV::KalvaneProcessor processor;
    std::unique_ptr<ORV::KalvaneEditor> editor;
};
