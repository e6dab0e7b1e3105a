// Wave files of rendered music: the 32-bit float stereo WAV form that `writewave` writes, with every
// failed write reported on the console.
#ifndef MUSIC_WAVEWRITER_H
#define MUSIC_WAVEWRITER_H

#include <stdio.h>

class SoftSynthMIDIDevice;

// Opens filename and writes the 68-byte header with zero lengths. Null when the file cannot be
// created (nothing printed) or the header cannot be written ("Failed to write ...").
FILE *WaveWriter_Start(const char *filename, int samplerate);
// Renders the device's whole song into the file; 0 at the song's end, 1 after a failed write
// ("Could not write entire wave file: ..."). The block in which the song ends is not written.
int WaveWriter_Render(SoftSynthMIDIDevice *device, FILE *file);
// Fills in both lengths and closes the file; false (and "Could not finish writing wave file: ...")
// when that fails.
bool WaveWriter_Finish(FILE *file);

#endif
