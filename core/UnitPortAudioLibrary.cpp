/*
 * Binds PortAudio's entry points at run time and hands them out as one table. LoadPortAudio makes
 * a single attempt, shared by all callers: it fills a local table and copies it to gPortAudio once
 * each name is found. PortAudio returns that table without checking, so it has to come second.
 */
#include "core/UnitPortAudioLibrary.h"

#include <atomic>
#include <mutex>

#include "core/MySSL.h"
#include "core/UnitSoundLibraryLog.h"

namespace {

constexpr const char *kPortAudioName = "libportaudio.so.2";

TPortAudioApi gPortAudio;  // written once, before gLoaded is set
std::atomic<bool> gLoaded{false};

}  // namespace

bool LoadPortAudio() {
  static std::once_flag once;
  std::call_once(once, [] {
    void *handle = OpenSystemLibrary(kPortAudioName);
    if (!handle) return;
    TPortAudioApi api;
    bool all = true;
    // &= does not short-circuit, so the remaining names are still looked up after a miss.
    all &= BindLibraryEntry(handle, "Pa_Initialize", api.Initialize);
    all &= BindLibraryEntry(handle, "Pa_Terminate", api.Terminate);
    all &= BindLibraryEntry(handle, "Pa_GetErrorText", api.GetErrorText);
    all &= BindLibraryEntry(handle, "Pa_GetDeviceCount", api.GetDeviceCount);
    all &= BindLibraryEntry(handle, "Pa_GetDeviceInfo", api.GetDeviceInfo);
    all &= BindLibraryEntry(handle, "Pa_GetDefaultInputDevice", api.GetDefaultInputDevice);
    all &= BindLibraryEntry(handle, "Pa_GetDefaultOutputDevice", api.GetDefaultOutputDevice);
    all &= BindLibraryEntry(handle, "Pa_OpenStream", api.OpenStream);
    all &= BindLibraryEntry(handle, "Pa_StartStream", api.StartStream);
    all &= BindLibraryEntry(handle, "Pa_StopStream", api.StopStream);
    all &= BindLibraryEntry(handle, "Pa_AbortStream", api.AbortStream);
    all &= BindLibraryEntry(handle, "Pa_CloseStream", api.CloseStream);
    all &= BindLibraryEntry(handle, "Pa_WriteStream", api.WriteStream);
    // One missing entry is enough to leave gPortAudio all null and the answer false.
    if (!all) return;
    // Before the first initialisation probes the devices.
    RouteSoundLibraryMessages(handle);
    gPortAudio = api;
    // Set last, so a caller that reads true also sees the filled table.
    gLoaded.store(true, std::memory_order_release);
  });
  return gLoaded.load(std::memory_order_acquire);
}

const TPortAudioApi &PortAudio() {
  return gPortAudio;
}
