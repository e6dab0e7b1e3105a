// Wave files of rendered music: the 32-bit float stereo WAV form that `writewave` writes, with every
// failed write reported on the console and the file that had the name kept unless the new one is
// complete.
#ifndef MUSIC_WAVEWRITER_H
#define MUSIC_WAVEWRITER_H

#include <stdint.h>
#include <stdio.h>

#include "m_misc.h"

class SoftSynthMIDIDevice;

// The most sample bytes a wave file takes: its lengths are 32-bit, the file's counting the 60
// header bytes after it too, and the samples go in whole blocks of 16,384 bytes. A song that
// runs on (a delay of hours in a damaged file) stops there rather than fill the disk.
enum : uint32_t { WAVE_MAX_DATA = 0xFFFFC000u };

// Opens filename, through a temporary file beside it, and writes the 68-byte header with zero
// lengths. False when the file cannot be created (nothing printed) or the header cannot be written
// ("Failed to write ..."); the file that had the name is kept either way.
bool WaveWriter_Start(FReplacementFile &out, const char *filename, int samplerate);
// Renders the device's whole song into the file; 0 at the song's end, 1 after a failed write
// ("Could not write entire wave file: ..."). The block in which the song ends is not written.
// Past maxdata bytes of samples the rest of the song is left out, with a message, and 0 returned.
int WaveWriter_Render(SoftSynthMIDIDevice *device, FILE *file, uint32_t maxdata = WAVE_MAX_DATA);
// Fills in both lengths and closes the file, which then takes the name. After a failed render
// (complete false), or when finishing fails ("Could not finish writing wave file: ..."), the file
// that had the name is kept. True when the new file took the name.
bool WaveWriter_Finish(FReplacementFile &out, bool complete);

#endif
