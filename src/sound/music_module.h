// Tracker modules (IT, XM, S3M, MOD, STM, 669, PTM, PSM, MTM, OKT and the rest) played through
// libopenmpt into a stream of the sound output, with the module's statistics read from its own
// header where we know the format, else from the library.
#ifndef MUSIC_MODULE_H
#define MUSIC_MODULE_H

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

// The format the first bytes of a module of size bytes name, or MODLOADER_NONE (the file is then
// only taken when it carries the signature of a 31-sample MOD).
enum EModLoader
{
	MODLOADER_NONE, MODLOADER_IT, MODLOADER_XM, MODLOADER_S3M, MODLOADER_STM, MODLOADER_669, MODLOADER_PTM,
	MODLOADER_PSM, MODLOADER_OLDPSM, MODLOADER_MTM, MODLOADER_RIFF, MODLOADER_ASY, MODLOADER_OKT,
};
EModLoader MOD_IdentifyLoader(const uint8_t *head, size_t headlen, size_t size);

// Headers we refuse before the library sees them (a speed or tempo of 0, MOD patterns past the
// end of the file): null when the module may be loaded, else why not.
const char *MOD_CheckHeader(EModLoader loader, const uint8_t *data, size_t size);

// The statistics of an IT, XM, S3M or MOD file; false (and nothing set) when the header breaks
// any of its own rules.
bool MOD_ReadITStats(const uint8_t *data, size_t size, FModuleStats &stats);
bool MOD_ReadXMStats(const uint8_t *data, size_t size, FModuleStats &stats);
bool MOD_ReadS3MStats(const uint8_t *data, size_t size, FModuleStats &stats);
bool MOD_ReadMODStats(const uint8_t *data, size_t size, FModuleStats &stats);

// What the mod_interp and mod_volramp settings ask of the library: an interpolation filter length
// (1 none, 2 linear, 4 cubic, 8 windowed sinc) and a volume-ramping strength (0 off, -1 its own).
int MOD_InterpolationFilter(int interp);
int MOD_VolumeRamping(int volramp);

struct openmpt_module;

// Whether the first bytes of data of size bytes may start a module we take (a format named by its
// first bytes, or the signature of a 31-sample MOD): worth reading whole to find out.
bool MOD_MayBeModule(const uint8_t *head, size_t headlen, size_t size);

// A module loaded from memory after its header was checked, or null; loader says which format
// the first bytes named (MODLOADER_NONE for a MOD taken by its signature). The data must outlive
// nothing: the library copies it.
openmpt_module *MOD_LoadChecked(const uint8_t *data, size_t size, EModLoader &loader);

// A module song from the rest of the reader, or null (the reader's position is kept then).
MusInfo *MOD_OpenSong(FileReader &reader);

class input_mod : public StreamSong
{
public:
	explicit input_mod(openmpt_module *module);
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
	int decode_run(float *buffer, unsigned int samples);

	int SampleRate;
	int Interp;
	int VolRamp;
	int StartOrder = 0;
	double Delta;
	bool Eof = false;
	bool Started = false;		// open2 has run: the module is positioned for playback
	openmpt_module *Module;
	FCriticalSection Lock;
};

#endif
