// The sound libraries under PortAudio (ALSA, JACK) print their complaints straight to
// the terminal while the audio devices are probed, some sixty lines on a machine with
// no sound card or sound server. Their own message handlers are pointed at the
// program's log instead.
#pragma once

// Call before PortAudio is first initialised; later calls do nothing. The handlers are
// looked up in the loaded library `portAudio` and the libraries it brought along; a
// library that is not there is left alone. Each distinct line is logged once a run.
void RouteSoundLibraryMessages(void *portAudio);
