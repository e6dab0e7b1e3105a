// Feeds arbitrary bytes to song detection with an output that makes streams, so that chip music
// and modules reach their libraries and are rendered for a few fills, to the CDDA file reader and
// to the module header readers; nothing may
// read outside the data, hang or grow without bound.
#include <stddef.h>
#include <stdint.h>
#include <memory>
#include <vector>

#include "music_streamsong.h"
#include "music_module.h"
#include "i_sound.h"
#include "files.h"
#include "fuzz_support.h"

namespace
{

class FuzzStream : public SoundStream
{
public:
	FuzzStream(SoundStreamCallback cb, void *ud, int bytes) : Callback(cb), UserData(ud), Bytes(bytes) {}
	bool Play(bool, float) override { return true; }
	void Stop() override {}
	void SetVolume(float) override {}
	bool SetPaused(bool) override { return true; }
	unsigned int GetPosition() override { return 0; }
	bool IsEnded() override { return false; }

	SoundStreamCallback Callback;
	void *UserData;
	int Bytes;
};

class FuzzOutput : public NullSoundRenderer
{
public:
	float GetOutputRate() override { return 22050; }
	SoundStream *CreateStream(SoundStreamCallback cb, int bytes, int, int, void *ud) override
	{
		return Last = new FuzzStream(cb, ud, bytes);
	}
	SoundStream *OpenStream(FileReader *reader, int) override
	{
		delete reader;
		return nullptr;
	}
	FuzzStream *Last = nullptr;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool once = (fuzz::QuietConsole(), true);
	(void)once;
	{
		MemoryArrayReader reader((const char *)data, long(size));
		int track;
		uint32_t id;
		CDDAFile::ReadTrack(reader, track, id);
		FModuleStats stats;
		MOD_ReadITStats(data, size, stats);
		MOD_ReadXMStats(data, size, stats);
		MOD_ReadS3MStats(data, size, stats);
		MOD_ReadMODStats(data, size, stats);
		MOD_IdentifyLoader(data, size < 64 ? size : 64, size);
	}

	static FuzzOutput out;
	SoundRenderer *saved = GSnd;
	GSnd = &out;
	out.Last = nullptr;
	std::unique_ptr<MusInfo> song(I_RegisterSong(new MemoryArrayReader((const char *)data, long(size)), nullptr));
	if (song != nullptr && out.Last != nullptr)
	{
		song->Play(false, 0);
		std::vector<uint8_t> buf(size_t(out.Last->Bytes));
		for (int i = 0; i < 3; ++i)
		{
			if (!out.Last->Callback(out.Last, buf.data(), out.Last->Bytes, out.Last->UserData))
			{
				break;
			}
		}
		song->SetSubsong(1);
		song->GetStats();
	}
	song.reset();
	GSnd = saved;
	return 0;
}
