// Tracker modules (IT, XM, S3M, MOD) played through the DUMB library into a stream of the sound
// output, with the module's statistics read from its own header.
#ifndef MUSIC_DUMB_H
#define MUSIC_DUMB_H

#include "music_streamsong.h"
#include "tarray.h"

// What the statistics line shows of a module, read from its file.
struct FModuleStats
{
	FString Codec;
	int NumChannels = 0;
	int NumPatterns = 0;
	int NumOrders = 0;
	TArray<int> Orders;			// the pattern at each order
	TArray<int> PatternRows;	// rows of each pattern
};

// The loader the first bytes of a module of size bytes choose, or MODLOADER_NONE (the MOD loader
// is then tried). Formats this DUMB has no loader for are recognised but load as MOD.
enum EModLoader
{
	MODLOADER_NONE, MODLOADER_IT, MODLOADER_XM, MODLOADER_S3M, MODLOADER_STM, MODLOADER_669, MODLOADER_PTM,
	MODLOADER_PSM, MODLOADER_OLDPSM, MODLOADER_MTM, MODLOADER_RIFF, MODLOADER_ASY, MODLOADER_OKT,
};
EModLoader MOD_IdentifyLoader(const uint8_t *head, size_t headlen, size_t size);

// What the loader's library would take from the header without checking: null when the module
// may be loaded, else why not.
const char *MOD_CheckHeader(EModLoader loader, const uint8_t *data, size_t size);

// The statistics of an IT, XM, S3M or MOD file; false (and nothing set) when the header breaks
// any of its own rules.
bool MOD_ReadITStats(const uint8_t *data, size_t size, FModuleStats &stats);
bool MOD_ReadXMStats(const uint8_t *data, size_t size, FModuleStats &stats);
bool MOD_ReadS3MStats(const uint8_t *data, size_t size, FModuleStats &stats);
bool MOD_ReadMODStats(const uint8_t *data, size_t size, FModuleStats &stats);

// A module song from the rest of the reader, or null (the reader's position is kept then).
MusInfo *MOD_OpenSong(FileReader &reader);

struct DUH;
struct DUH_SIGRENDERER;

class input_mod : public StreamSong
{
public:
	explicit input_mod(DUH *myduh);
	~input_mod();
	void Play(bool looping, int subsong) override;
	bool SetSubsong(int subsong) override;
	FString GetStats() override;

	static bool read(SoundStream *stream, void *buff, int len, void *userdata);

	FModuleStats Stats;
	int GetSampleRate() const { return SampleRate; }
	double GetDelta() const { return Delta; }

protected:
	bool open2(long pos);
	long render(double volume, double delta, long samples, int *buffer);
	int decode_run(int *buffer, unsigned int samples);

	int SampleRate;
	int Interp;
	int VolRamp;
	int StartOrder = 0;
	double Delta;
	bool Eof = false;
	DUH *Duh;
	DUH_SIGRENDERER *Renderer = nullptr;
	FCriticalSection Lock;
	int Buffer[2 * 4096];
};

#endif
