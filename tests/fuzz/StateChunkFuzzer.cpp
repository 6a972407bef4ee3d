// libFuzzer target: arbitrary bytes handed to the plug-in as a state chunk, as
// a host does with whatever its project file holds. Every input is followed by
// the checks of StateChunkChecks.h; a violated one aborts, so libFuzzer keeps
// the input as a crash.
//
// Setting KALVANE_FUZZ_WRITE_FRESH_CHUNK=FILE writes a fresh processor's chunk
// to FILE and exits: the seed corpus's valid chunk comes from the plug-in itself.

#include "KalvaneProcessor.h"
#include "StateChunkChecks.h"
#include "state/XmlNesting.h"

#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// libFuzzer's interface: what it calls here, and its own mutator.
extern "C"
{
    int LLVMFuzzerInitialize (int* argc, char*** argv);
    int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
    size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed);
    size_t LLVMFuzzerMutate (uint8_t* data, size_t size, size_t maxSize);
}

namespace
{
struct Processors
{
    ORV::KalvaneProcessor fuzzed, mirror;
    juce::MemoryBlock fresh;
};

Processors* processors = nullptr;

// Hosts call the chunk functions on threads whose stacks can be far smaller
// than a command-line program's 8 MiB main stack, so each input runs on a
// thread with a small one: a nesting check that lets a deep document through
// ends in a stack overflow at a few thousand levels, well within -max_len.
constexpr size_t inputStackBytes = 512 * 1024;

struct Input
{
    const uint8_t* data;
    size_t size;
};

int elementDepth (const juce::XmlElement& root)
{
    std::vector<std::pair<const juce::XmlElement*, int>> pending{{&root, 1}};
    int deepest = 0;

    while (!pending.empty())
    {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        deepest = juce::jmax (deepest, depth);

        for (const auto* child : element->getChildIterator())
            if (!child->isTextElement())
                pending.push_back ({child, depth + 1});
    }

    return deepest;
}

// The nesting check, whatever the root's name: for any text the parser is
// given, it must never report less than the depth of what the parser builds.
// The text here is everything after the header up to a zero byte.
void checkNestingBound (const uint8_t* data, size_t size)
{
    if (size <= 8)
        return;

    const auto* text = data + 8;
    const auto* zero = static_cast<const uint8_t*> (std::memchr (text, 0, size - 8));
    const auto numBytes = zero != nullptr ? (size_t) (zero - text) : size - 8;

    if (numBytes == 0 || !ORV::isWellFormedUtf8 (text, numBytes))
        return;

    const auto string = juce::String::fromUTF8 (reinterpret_cast<const char*> (text), (int) numBytes);
    const auto bound = ORV::xmlNestingDepth (string);

    if (bound > ORV::maxStateNestingDepth)
        return;

    if (const auto xml = juce::parseXML (string))
    {
        if (const auto depth = elementDepth (*xml); depth > bound)
        {
            std::fprintf (stderr, "state chunk check failed: the parser nests %d levels where the nesting check found %d\n", depth, bound);
            std::abort();
        }
    }
}

void* runInput (void* argument)
{
    const auto& input = *static_cast<const Input*> (argument);
    auto& p = *processors;

    // Every input starts from a fresh state, so that a reported input
    // reproduces on its own.
    kalvane::test::restoreState (p.fuzzed, p.fresh);
    kalvane::test::restoreState (p.mirror, p.fresh);

    const auto outcome = kalvane::test::restoreAndCheck (p.fuzzed, p.mirror, input.data, input.size);

    if (!outcome.fault.empty())
    {
        std::fprintf (stderr, "state chunk check failed: %s\n", outcome.fault.c_str());
        std::abort();
    }

    checkNestingBound (input.data, input.size);
    return nullptr;
}

void writeFreshChunk (const char* path)
{
    const auto& chunk = processors->fresh;

    if (!juce::File::getCurrentWorkingDirectory().getChildFile (path).replaceWithData (chunk.getData(), chunk.getSize()))
    {
        std::fprintf (stderr, "cannot write %s\n", path);
        std::exit (1);
    }

    std::exit (0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The calling thread becomes JUCE's message thread for the whole run.
    juce::initialiseJuce_GUI();

    processors = new Processors();
    processors->fresh = kalvane::test::saveState (processors->fuzzed);

    if (const auto* path = std::getenv ("KALVANE_FUZZ_WRITE_FRESH_CHUNK"))
        writeFreshChunk (path);

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Input input{data, size};

    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, inputStackBytes);

    pthread_t thread;

    if (pthread_create (&thread, &attributes, runInput, &input) != 0)
        std::abort();

    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);
    return 0;
}

// Most mutations change the text's length, and with the length field left as
// it was the grown part is never read. Three mutations in four therefore set
// the field to the new text length (with or without a final zero byte); the
// rest leave it to the fuzzer.
extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    size = LLVMFuzzerMutate (data, size, maxSize);

    if (size >= 9 && std::memcmp (data, "VC2!", 4) == 0 && seed % 4 != 0)
    {
        const auto textLength = (uint32_t) (size - (seed % 4 == 1 ? 8 : 9));
        const juce::uint32 field = juce::ByteOrder::swapIfBigEndian (textLength);
        std::memcpy (data + 4, &field, 4);
    }

    return size;
}
