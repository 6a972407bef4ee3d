#pragma once

namespace vsthost
{

/** Marks the calling thread as inside a process call for as long as it lives,
    so that audioMasterGetCurrentProcessLevel can tell the audio thread from
    the others (a plug-in may call back from its own threads meanwhile). */
class ProcessScope
{
public:
    ProcessScope() noexcept { ++depth(); }
    ~ProcessScope() { --depth(); }

    ProcessScope (const ProcessScope&) = delete;
    ProcessScope& operator= (const ProcessScope&) = delete;

    static bool isActive() noexcept { return depth() > 0; }

private:
    static int& depth() noexcept
    {
        thread_local int value = 0;
        return value;
    }
};

} // namespace vsthost
