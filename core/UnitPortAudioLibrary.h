// PortAudio, with the sound servers and drivers it brings along (JACK, ALSA), is loaded
// when the first sound is played or the soft-phone first looks for its devices, not with
// the program: a start to the login form needs none of it.
#pragma once

#include <portaudio.h>

// The library's entry points that the sound player and the soft-phone use.
struct TPortAudioApi {
  decltype(&::Pa_Initialize) Initialize = nullptr;
  decltype(&::Pa_Terminate) Terminate = nullptr;
  decltype(&::Pa_GetErrorText) GetErrorText = nullptr;
  decltype(&::Pa_GetDeviceCount) GetDeviceCount = nullptr;
  decltype(&::Pa_GetDeviceInfo) GetDeviceInfo = nullptr;
  decltype(&::Pa_GetDefaultInputDevice) GetDefaultInputDevice = nullptr;
  decltype(&::Pa_GetDefaultOutputDevice) GetDefaultOutputDevice = nullptr;
  decltype(&::Pa_OpenStream) OpenStream = nullptr;
  decltype(&::Pa_StartStream) StartStream = nullptr;
  decltype(&::Pa_StopStream) StopStream = nullptr;
  decltype(&::Pa_AbortStream) AbortStream = nullptr;
  decltype(&::Pa_CloseStream) CloseStream = nullptr;
  decltype(&::Pa_WriteStream) WriteStream = nullptr;
};

// Loads "libportaudio.so.2" from the system's library folders on first use and points
// the libraries under it at the program's log; true once every entry point is bound,
// false for good when the library cannot be loaded. Safe from several threads at once.
bool LoadPortAudio();

// The bound entry points; only after LoadPortAudio answered true.
const TPortAudioApi &PortAudio();
