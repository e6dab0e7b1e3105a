// The engine's own sound output: samples, voices, streams, 3D panning, the underwater filter and
// the reverb, mixed in software into an SDL audio device.

#include <SDL2/SDL.h>
#include <libopenmpt/libopenmpt.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <algorithm>
#include <cassert>
#include <atomic>
#include <chrono>

#include "i_mixer.h"
#include "i_httpstream.h"
#include "i_sounddecode.h"
#include "i_music.h"
#include "music_module.h"
#include "c_cvars.h"
#include "files.h"
#include "s_sound.h"
#include "printing.h"

CVAR(Int, snd_driver, 0, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(String, snd_speakermode, "Auto", CVF_ARCHIVE | CVF_GLOBAL);
CVAR(String, snd_output_format, "PCM-16", CVF_ARCHIVE | CVF_GLOBAL);
CVAR(String, snd_resampler, "Linear", CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Int, snd_buffercount, 12, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, snd_profile, false, 0);
CVAR(Bool, snd_waterreverb, true, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(String, snd_midipatchset, "", CVF_ARCHIVE | CVF_GLOBAL);
CUSTOM_CVAR(Int, snd_streambuffersize, 512, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < 16)
	{
		self = 16;
	}
	else if (self > 1024)
	{
		self = 1024;
	}
}
CUSTOM_CVAR(Float, snd_waterlp, 250, CVF_ARCHIVE | CVF_GLOBAL)
{
	// "nan" would make the filter itself NaN; it counts as switching the effect off.
	if (self != self)
	{
		self = 0.f;
	}
	else if (self < 10 && self != 0)
	{
		self = 10;
	}
	else if (self > 22000)
	{
		self = 22000;
	}
}

EXTERN_CVAR(String, snd_output);
EXTERN_CVAR(Int, snd_samplerate);
EXTERN_CVAR(Int, snd_buffersize);
EXTERN_CVAR(Int, snd_channels);
EXTERN_CVAR(Bool, snd_pitched);

// ---------------------------------------------------------------------------------------------
// Names of the output settings

struct FEnumList
{
	const char *Name;
	int Value;
};

// Output kinds, speaker modes and resamplers keep the numbers settings files have always used.
static const FEnumList OutputNames[] =
{
	{ "Auto", 0 }, { "Default", 0 }, { "No sound", 2 }, { "WASAPI", 6 }, { "ASIO", 7 },
	{ "OPENSL", 12 }, { "Android Audio Track", 11 }, { "ALSA", 9 }, { "PulseAudio", 8 },
	{ "Pulse", 8 }, { "Core Audio", 10 }, { nullptr, 0 }
};

static const FEnumList SpeakerModeNames[] =
{
	{ "Mono", 2 }, { "Stereo", 3 }, { "Quad", 4 }, { "Surround", 5 }, { "5.1", 6 }, { "7.1", 7 },
	{ "1", 2 }, { "2", 3 }, { "4", 4 }, { nullptr, 0 }
};

static const FEnumList ResamplerNames[] =
{
	{ "No Interpolation", 1 }, { "NoInterp", 1 }, { "Linear", 2 }, { "Cubic", 3 }, { "Spline", 4 },
	{ nullptr, 0 }
};

static int Enum_NumForName(const FEnumList *list, const char *name)
{
	for (; list->Name != nullptr; ++list)
	{
		if (strcasecmp(list->Name, name) == 0)
		{
			return list->Value;
		}
	}
	return -1;
}

static const char *Enum_NameForNum(const FEnumList *list, int value)
{
	for (; list->Name != nullptr; ++list)
	{
		if (list->Value == value)
		{
			return list->Name;
		}
	}
	return nullptr;
}

// Speakers of each speaker mode, and back.
static int SpeakerModeChannels(int mode)
{
	static const int channels[] = { 1, 2, 4, 5, 6, 8 };
	return mode >= 2 && mode <= 7 ? channels[mode - 2] : 2;
}

static int ChannelsSpeakerMode(int channels)
{
	switch (channels)
	{
	case 1: return 2;
	case 4: return 4;
	case 5: return 5;
	case 6: return 6;
	case 8: return 7;
	default: return 3;
	}
}

// The audio layer's driver for an output kind; null where it has none.
static const char *OutputDriver(int type)
{
	switch (type)
	{
	case 6: return "wasapi";
	case 8: return "pulseaudio";
	case 9: return "alsa";
	case 10: return "coreaudio";
	case 11: return "android";
	case 12: return "openslES";
	default: return nullptr;
	}
}

// Spreads the stereo mix over a device's speakers in the audio layer's order. The front pair
// carries the mix; rear and side pairs repeat it so that every speaker plays; centre and
// low-frequency channels stay silent, as nothing in the game is mixed for them.
void I_SpreadSpeakers(const float *stereo, float *out, int frames, int channels)
{
	static const signed char layouts[9][8] =
	{
		{ 0 },
		{ 0 },									// mono is handled apart
		{ 0, 1 },
		{ 0, 1, -1 },							// FL FR LFE
		{ 0, 1, 0, 1 },							// FL FR BL BR
		{ 0, 1, -1, 0, 1 },						// FL FR LFE BL BR
		{ 0, 1, -1, -1, 0, 1 },					// FL FR FC LFE SL SR
		{ 0, 1, -1, -1, -1, 0, 1 },				// FL FR FC LFE BC SL SR
		{ 0, 1, -1, -1, 0, 1, 0, 1 },			// FL FR FC LFE BL BR SL SR
	};
	if (channels <= 1)
	{
		for (int i = 0; i < frames; ++i)
		{
			out[i] = (stereo[i * 2] + stereo[i * 2 + 1]) * 0.5f;
		}
		return;
	}
	if (channels > 8) channels = 8;
	const signed char *map = layouts[channels];
	for (int i = 0; i < frames; ++i)
	{
		for (int c = 0; c < channels; ++c)
		{
			out[i * channels + c] = map[c] < 0 ? 0.f : stereo[i * 2 + map[c]];
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Samples and voices

struct FMixSample
{
	std::vector<float> Data;	// interleaved, Channels floats a frame
	// A back-and-forth loop: the sound up to the loop's end, then the loop's mirror image, so
	// that it loops forward. Only looping voices read it; a sound played once plays Data.
	std::vector<float> Bidi;
	int Channels = 1;
	int Rate = 11025;
	int64_t Frames = 0;			// frames in Data
	int64_t SoundFrames = 0;	// the sound's own length
	int64_t LoopStart = -1;		// loop [LoopStart, LoopEnd) in frames (of Bidi when it is there); -1: the whole sound
	int64_t LoopEnd = -1;
	int64_t MirrorAt = -1;		// a back-and-forth loop: where its mirror image starts in Bidi
	int Users = 0;
	bool Unloaded = false;
};

struct FMixVoice
{
	FMixSample *Sample = nullptr;
	FISoundChannel *Record = nullptr;
	uint64_t Pos = 0;			// 32.32 fixed point, in frames
	double Freq = 11025;
	float Volume = 1;
	bool Pausable = true;
	bool Loop = false;
	bool Bidi = false;			// a looping voice of a back-and-forth sound
	bool Is3D = false;
	bool Area = false;
	bool NoReverb = false;
	bool Virtual = false;
	bool Ended = false;
	bool MonoDown = false;		// a stereo sound heard from a point
	float GainL = 1, GainR = 1;
	float Doppler = 1;			// pitch factor of the source's and listener's motion
	TVector3<float> Velocity = { 0, 0, 0 };	// map units a second
	FRolloffInfo Rolloff = {};
	float DistScale = 1;
	TVector3<float> Position = { 0, 0, 0 };
	int Rank = 128;				// lower keeps its voice first: 128 less the sound's priority, 1 to 256
};

static const double FixedOne = 4294967296.0;

// The frames a voice reads, interleaved.
static const std::vector<float> &VoiceData(const FMixVoice *v)
{
	return v->Bidi ? v->Sample->Bidi : v->Sample->Data;
}

// The loop of a voice: [start, end) in frames, or start -1 when it does not loop.
static void VoiceLoop(const FMixVoice *v, int64_t &start, int64_t &end)
{
	const FMixSample *s = v->Sample;
	if (!v->Loop)
	{
		start = -1;
		end = s->Frames;
	}
	else if (v->Bidi)
	{
		start = s->LoopStart;
		end = s->LoopEnd;
	}
	else if (s->LoopStart >= 0)
	{
		start = s->LoopStart;
		end = s->LoopEnd;
	}
	else
	{
		start = 0;
		end = s->Frames;
	}
}

// Puts a position past the loop's end back inside it; false when a sound without a loop ended.
static bool WrapPosition(FMixVoice *v, int64_t start, int64_t end)
{
	int64_t idx = int64_t(v->Pos >> 32);
	if (idx < end)
	{
		return true;
	}
	if (start < 0 || end <= start)
	{
		v->Ended = true;
		return false;
	}
	idx = start + (idx - start) % (end - start);
	v->Pos = (uint64_t(idx) << 32) | (v->Pos & 0xffffffffu);
	return true;
}

// ---------------------------------------------------------------------------------------------
// Streams

class FMixStream : public SoundStream
{
public:
	FMixStream(MixerSoundRenderer *owner) : Owner(owner) {}
	~FMixStream() override;
	bool Play(bool looping, float volume) override;
	void Stop() override;
	void SetVolume(float volume) override;
	bool SetPaused(bool paused) override;
	unsigned int GetPosition() override;
	bool IsEnded() override;
	bool SetPosition(unsigned int ms_pos) override;
	bool SetOrder(int order) override;
	FString GetStats() override;

	// Adds frames of output at rate outRate to bus (interleaved stereo).
	void Mix(float *bus, int frames, int outRate);

	MixerSoundRenderer *Owner;
	SoundStreamCallback Callback = nullptr;
	void *UserData = nullptr;
	int Flags = 0;
	int Rate = 44100;
	int Channels = 2;
	int FrameBytes = 4;
	std::vector<BYTE> Raw;
	FSoundFileStream *File = nullptr;
	openmpt_module *Module = nullptr;	// a tracker module, rendered at Rate
	int64_t LoopStart = -1, LoopEnd = -1;
	int64_t FilePos = 0;

	std::vector<float> Chunk;	// decoded source frames, always stereo
	std::vector<float> Piece;	// a file's frames as read, before they become stereo
	int ChunkFrames = 0, ChunkPos = 0;
	float Prev[2] = {}, Cur[2] = {};
	double Frac = 1;
	// What the game thread reads and sets without waiting for the mixing thread.
	std::atomic<int64_t> Position{ 0 };	// source frames played
	std::atomic<bool> Playing{ false }, Paused{ false }, Looping{ false }, Ended{ false };
	std::atomic<float> Volume{ 1 };

private:
	bool Refill();
	bool RefillModule();
	bool NextFrame(float *frame);
};

FMixStream::~FMixStream()
{
	if (Owner != nullptr)
	{
		std::lock_guard<std::recursive_mutex> hold(Owner->StreamLock);
		auto &list = Owner->Streams;
		list.erase(std::remove(list.begin(), list.end(), this), list.end());
	}
	delete File;
	if (Module != nullptr)
	{
		openmpt_module_destroy(Module);
	}
}

// Decodes the next piece of the source into Chunk; false at the end.
bool FMixStream::Refill()
{
	ChunkPos = 0;
	ChunkFrames = 0;
	if (Callback != nullptr)
	{
		int frames = int(Raw.size()) / FrameBytes;
		if (!Callback(this, Raw.data(), int(Raw.size()), UserData))
		{
			Ended = true;
			return false;
		}
		Chunk.resize(size_t(frames) * 2);
		for (int i = 0; i < frames; ++i)
		{
			for (int c = 0; c < 2; ++c)
			{
				int sc = Channels == 1 ? 0 : c;
				size_t at = size_t(i) * Channels + sc;
				float value;
				if (Flags & SSF_FLOAT) value = ((const float *)Raw.data())[at];
				else if (Flags & SSF_BITS32) value = float(((const int32_t *)Raw.data())[at] / 2147483648.0);
				else if (Flags & SSF_BITS8) value = (int(Raw[at]) - 128) / 128.f;
				else value = ((const int16_t *)Raw.data())[at] / 32768.f;
				Chunk[size_t(i) * 2 + c] = value;
			}
		}
		ChunkFrames = frames;
		return frames > 0;
	}
	if (Module != nullptr)
	{
		return RefillModule();
	}
	if (File == nullptr)
	{
		return false;
	}
	const long want = 2048;
	// Kept between reads: a short looping file refills every few frames.
	Piece.resize(size_t(want) * size_t(File->Channels()));
	std::vector<float> &piece = Piece;
	for (int attempt = 0; attempt < 2; ++attempt)
	{
		long limit = want;
		if (Looping && LoopEnd > 0 && FilePos + limit > LoopEnd)
		{
			limit = long(LoopEnd - FilePos);
		}
		long got = limit > 0 ? File->ReadFloat(piece.data(), limit) : 0;
		if (got > 0)
		{
			FilePos += got;
			Chunk.resize(size_t(got) * 2);
			int ch = File->Channels();
			for (long i = 0; i < got; ++i)
			{
				Chunk[size_t(i) * 2] = piece[size_t(i) * ch];
				Chunk[size_t(i) * 2 + 1] = piece[size_t(i) * ch + (ch > 1 ? 1 : 0)];
			}
			ChunkFrames = int(got);
			return true;
		}
		if (!Looping)
		{
			break;
		}
		int64_t back = LoopStart > 0 ? LoopStart : 0;
		if (!File->SeekFrame(back))
		{
			break;
		}
		// Everything read before has been played: the position is where the loop starts again.
		FilePos = back;
		Position = back;
	}
	Ended = true;
	return false;
}

// A module follows its own jumps while looping; one that really ends starts over at its first order.
bool FMixStream::RefillModule()
{
	const size_t want = 2048;
	Chunk.resize(want * 2);
	size_t got = openmpt_module_read_interleaved_float_stereo(Module, Rate, want, Chunk.data());
	if (got == 0 && Looping)
	{
		openmpt_module_set_position_order_row(Module, 0, 0);
		got = openmpt_module_read_interleaved_float_stereo(Module, Rate, want, Chunk.data());
	}
	if (got == 0)
	{
		Ended = true;
		return false;
	}
	ChunkFrames = int(got);
	return true;
}

bool FMixStream::NextFrame(float *frame)
{
	if (ChunkPos >= ChunkFrames && !Refill())
	{
		return false;
	}
	assert(size_t(ChunkFrames) * 2 <= Chunk.size() && ChunkPos < ChunkFrames);
	frame[0] = Chunk[size_t(ChunkPos) * 2];
	frame[1] = Chunk[size_t(ChunkPos) * 2 + 1];
	ChunkPos++;
	Position.store(Position.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	return true;
}

void FMixStream::Mix(float *bus, int frames, int outRate)
{
	if (!Playing || Paused || Ended)
	{
		return;
	}
	const double step = double(Rate) / outRate;
	const float volume = Volume;
	for (int i = 0; i < frames; ++i)
	{
		while (Frac >= 1)
		{
			Prev[0] = Cur[0];
			Prev[1] = Cur[1];
			if (!NextFrame(Cur))
			{
				return;
			}
			Frac -= 1;
		}
		float f = float(Frac);
		bus[i * 2] += (Prev[0] + (Cur[0] - Prev[0]) * f) * volume;
		bus[i * 2 + 1] += (Prev[1] + (Cur[1] - Prev[1]) * f) * volume;
		Frac += step;
	}
}

bool FMixStream::Play(bool looping, float volume)
{
	if (Owner == nullptr)
	{
		return false;
	}
	std::lock_guard<std::recursive_mutex> hold(Owner->StreamLock);
	Looping = looping;
	// Playing starts a decoded source from its beginning: a song asked for again after it ended
	// (the same title music on the next pass) is heard again, not from its end. A fill callback
	// keeps its own place.
	if (Module != nullptr)
	{
		openmpt_module_set_repeat_count(Module, looping ? -1 : 0);
		openmpt_module_set_position_order_row(Module, 0, 0);
	}
	else if (File != nullptr && File->SeekFrame(0))
	{
		FilePos = 0;
	}
	Position = 0;
	ChunkFrames = ChunkPos = 0;
	Frac = 1;
	Prev[0] = Prev[1] = Cur[0] = Cur[1] = 0;
	Volume = volume;
	Playing = true;
	Paused = false;
	Ended = false;
	if (std::find(Owner->Streams.begin(), Owner->Streams.end(), this) == Owner->Streams.end())
	{
		Owner->Streams.push_back(this);
	}
	return true;
}

// The calls below do not wait for the mixing thread: a fill callback may be waiting on a lock
// that the caller holds.
void FMixStream::Stop()
{
	Playing = false;
}

void FMixStream::SetVolume(float volume)
{
	Volume = volume;
}

bool FMixStream::SetPaused(bool paused)
{
	if (Owner == nullptr || !Playing) return false;
	Paused = paused;
	return true;
}

unsigned int FMixStream::GetPosition()
{
	if (Owner == nullptr || Rate <= 0) return 0;
	return unsigned(Position.load() * 1000 / Rate);
}

bool FMixStream::IsEnded()
{
	return Owner == nullptr || Ended || !Playing;
}

bool FMixStream::SetPosition(unsigned int ms_pos)
{
	if (Owner == nullptr) return false;
	std::lock_guard<std::recursive_mutex> hold(Owner->StreamLock);
	if (Module != nullptr)
	{
		double seconds = ms_pos / 1000.0;
		if (seconds > openmpt_module_get_duration_seconds(Module)) return false;
		openmpt_module_set_position_seconds(Module, seconds);
		Position = int64_t(seconds * Rate);
		ChunkFrames = ChunkPos = 0;
		Ended = false;
		return true;
	}
	if (File == nullptr) return false;
	int64_t frame = int64_t(ms_pos) * Rate / 1000;
	if (frame > File->Frames() || !File->SeekFrame(frame)) return false;
	FilePos = frame;
	Position = frame;
	ChunkFrames = ChunkPos = 0;
	Ended = false;
	return true;
}

// Only a tracker module has orders; an order past its table is refused.
bool FMixStream::SetOrder(int order)
{
	if (Owner == nullptr || Module == nullptr) return false;
	std::lock_guard<std::recursive_mutex> hold(Owner->StreamLock);
	if (order < 0 || order >= openmpt_module_get_num_orders(Module)) return false;
	double seconds = openmpt_module_set_position_order_row(Module, order, 0);
	Position = int64_t(seconds * Rate);
	ChunkFrames = ChunkPos = 0;
	Ended = false;
	return true;
}

// A stream decodes as it plays, so it is always fully buffered while its source lasts.
FString FMixStream::GetStats()
{
	bool streaming = Playing && !Ended;
	FString out;
	out.Format("%s,%3d%% buffered, %s", streaming ? "Streaming" : "Ready", Ended ? 0 : 100, Ended ? "Starving" : "Well-fed");
	if (!Playing)
	{
		out += ", not playing";
		return out;
	}
	out.AppendFormat(", %u", GetPosition());
	if (File != nullptr && Rate > 0)
	{
		out.AppendFormat("/%u", unsigned(File->Frames() * 1000 / Rate));
	}
	else if (Module != nullptr)
	{
		out.AppendFormat("/%u", unsigned(openmpt_module_get_duration_seconds(Module) * 1000));
	}
	out.AppendFormat(" ms, %d%%", int(Volume.load() * 100));
	// A paused stream is still playing: it holds its place and resumes from it.
	if (Paused) out += ", paused";
	if (!Ended) out += ", playing";
	out.AppendFormat(", %g Hz", double(Rate));
	if (Ended) out += " XX";
	return out;
}

// ---------------------------------------------------------------------------------------------
// The reverb

void FMixReverb::Setup(int rate, const REVERB_PROPERTIES &p)
{
	// The wet level: reflections and late reverb together, lowered by the room level (in dB).
	float wetdb = 10.f * log10f(powf(10.f, p.Reflections / 1000.f) + powf(10.f, p.Reverb / 1000.f)) + p.Room / 100.f;
	wetdb = wetdb < -80.f ? -80.f : wetdb > 20.f ? 20.f : wetdb;
	WetGain = wetdb <= -60.f ? 0.f : powf(10.f, wetdb / 20.f) * 0.25f;

	static const int baseLengths[4] = { 1123, 1201, 1291, 1361 };
	static const int allpassLengths[2] = { 347, 113 };
	float size = p.EnvironmentSize / 7.5f;
	size = size < 0.3f ? 0.3f : size > 2.f ? 2.f : size;
	float decay = p.DecayTime > 0.1f ? p.DecayTime : 0.1f;
	float damp = (1.f - p.DecayHFRatio) * 0.8f;
	damp = damp < 0.f ? 0.f : damp > 0.8f ? 0.8f : damp;
	for (int side = 0; side < 2; ++side)
	{
		for (int i = 0; i < 4; ++i)
		{
			Comb &c = Combs[side][i];
			size_t len = size_t((baseLengths[i] + side * 23) * size * rate / 44100.f);
			len = len < 16 ? 16 : len;
			c.Buf.assign(len, 0.f);
			c.Pos = 0;
			c.Store = 0;
			// Each pass through the delay loses its share of 60 dB over the decay time.
			c.Feedback = powf(10.f, -3.f * (float(len) / rate) / decay);
			c.Damp = damp;
		}
		for (int i = 0; i < 2; ++i)
		{
			size_t len = size_t((allpassLengths[i] + side * 11) * rate / 44100.f);
			AllPasses[side][i].Buf.assign(len < 4 ? 4 : len, 0.f);
			AllPasses[side][i].Pos = 0;
		}
		float delay = p.ReflectionsDelay + p.ReverbDelay;
		size_t pre = size_t(delay * rate) + 1;
		PreDelay[side].assign(pre, 0.f);
	}
	PreDelayPos = 0;
}

void FMixReverb::Process(const float *in, float *out, int frames)
{
	if (WetGain <= 0 || PreDelay[0].empty())
	{
		return;
	}
	size_t prelen = PreDelay[0].size();
	for (int i = 0; i < frames; ++i)
	{
		for (int side = 0; side < 2; ++side)
		{
			float x = PreDelay[side][PreDelayPos];
			PreDelay[side][PreDelayPos] = in[i * 2 + side];
			float sum = 0;
			for (Comb &c : Combs[side])
			{
				float y = c.Buf[c.Pos];
				c.Store = y * (1 - c.Damp) + c.Store * c.Damp;
				c.Buf[c.Pos] = x + c.Store * c.Feedback;
				if (++c.Pos == c.Buf.size()) c.Pos = 0;
				sum += y;
			}
			for (AllPass &a : AllPasses[side])
			{
				float b = a.Buf[a.Pos];
				a.Buf[a.Pos] = sum + b * 0.5f;
				sum = b - sum;
				if (++a.Pos == a.Buf.size()) a.Pos = 0;
			}
			out[i * 2 + side] += sum * WetGain;
		}
		if (++PreDelayPos == prelen) PreDelayPos = 0;
	}
}

// ---------------------------------------------------------------------------------------------
// The output

static void DeviceCallback(void *userdata, Uint8 *stream, int len)
{
	MixerSoundRenderer *out = (MixerSoundRenderer *)userdata;
	out->RenderDevice((float *)stream, len / int(out->GetOutChannels() * sizeof(float)));
}

// Reads the settings that shape the output; the same for a device and a manual output.
void MixerSoundRenderer::ChooseOutput()
{
	int resampler = Enum_NumForName(ResamplerNames, snd_resampler);
	Resampler = resampler > 0 ? resampler : 2;
	int mode = Enum_NumForName(SpeakerModeNames, snd_speakermode);
	OutChannels = mode > 0 ? SpeakerModeChannels(mode) : 2;
	if (snd_buffersize != 0 || snd_buffercount != 0)
	{
		BufferLength = snd_buffersize <= 0 ? 1024 : snd_buffersize > 16384 ? 16384 : *snd_buffersize;
		BufferCount = snd_buffercount <= 0 ? 4 : snd_buffercount > 64 ? 64 : *snd_buffercount;
	}
}

bool MixerSoundRenderer::OpenDevice(const char *name, int channels, bool anyChannels, SDL_AudioSpec &have)
{
	SDL_AudioSpec want;
	memset(&want, 0, sizeof(want));
	int rate = snd_samplerate;
	want.freq = rate <= 0 ? 48000 : rate < 8000 ? 8000 : rate > 192000 ? 192000 : rate;
	want.format = AUDIO_F32SYS;
	want.channels = Uint8(channels);
	// The device holds every mixing block at once: that is the output's latency. 0 lets the
	// device choose.
	// A power of two: SDL's own buffers disagree about the size of any other.
	int64_t total = int64_t(BufferLength) * (BufferCount > 0 ? BufferCount : 1);
	int samples = total > 0 ? 1 : 0;
	while (samples > 0 && samples < total && samples < 32768)
	{
		samples <<= 1;
	}
	want.samples = Uint16(samples);
	want.callback = DeviceCallback;
	want.userdata = this;
	int allow = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE;
	if (anyChannels)
	{
		allow |= SDL_AUDIO_ALLOW_CHANNELS_CHANGE;
	}
	// The callback reads the speaker count, so it is set before the device can call.
	OutChannels = channels;
	Device = SDL_OpenAudioDevice(name, 0, &want, &have, allow);
	if (Device != 0)
	{
		OutChannels = have.channels;
	}
	return Device != 0;
}

MixerSoundRenderer::MixerSoundRenderer(bool manual, int manualRate)
{
	Manual = manual;
	PrevEnvironment = DefaultEnvironments[0];
	// One voice more than the setting asks for; the addition must not wrap at the end of the range.
	SetVoiceLimit(snd_channels < INT_MAX ? snd_channels + 1 : INT_MAX);
	AppliedLowpassCutoff = snd_waterlp;
	ChooseOutput();
	// The underwater reverb: a short, dense, dark room whose wet share lies 6 dB below the
	// filtered sound it follows. The underwater environment's own levels would make it 17 dB
	// above, so that going under water made everything louder and drove it into clipping.
	REVERB_PROPERTIES water = DefaultEnvironments[22]->Properties;
	water.DecayTime = 0.25f;
	water.Room = 0;
	water.Reflections = -10000;
	water.Reverb = -600;

	if (manual)
	{
		MixRate = manualRate > 0 ? manualRate : 48000;
		Reverb.Setup(MixRate, DefaultEnvironments[0]->Properties);
		WaterReverb.Setup(MixRate, water);
		StartedOk = true;
		return;
	}

	Printf("I_InitSound: Initializing the software mixer\n");
	if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
	{
		Printf("\034ICould not start SDL audio: %s\n", SDL_GetError());
		return;
	}
	int type = Enum_NumForName(OutputNames, snd_output);
	if (type == 2)
	{
		// "No sound": everything runs and time passes for the channels, but nothing is heard.
		OutputType = 2;
		int rate = snd_samplerate;
		MixRate = rate <= 0 ? 48000 : rate < 8000 ? 8000 : rate > 192000 ? 192000 : rate;
		Reverb.Setup(MixRate, DefaultEnvironments[0]->Properties);
		WaterReverb.Setup(MixRate, water);
		Lost = true;
		LostTicks = SDL_GetTicks64();
		StartedOk = true;
		return;
	}
	if (type > 0)
	{
		const char *driver = OutputDriver(type);
		if (driver != nullptr && SDL_AudioInit(driver) == 0)
		{
			OutputType = type;
		}
		else
		{
			Printf("\034HSetting output type '%s' failed. Using default instead. (%s)\n", *snd_output,
				driver != nullptr ? SDL_GetError() : "not available here");
			if (SDL_AudioInit(nullptr) != 0)
			{
				Printf("\034ICould not start SDL audio: %s\n", SDL_GetError());
				SDL_QuitSubSystem(SDL_INIT_AUDIO);
				return;
			}
		}
	}
	const char *name = nullptr;
	int count = SDL_GetNumAudioDevices(0);
	if (count > 0 && snd_driver >= 0 && snd_driver < count)
	{
		name = SDL_GetAudioDeviceName(snd_driver, 0);
		DeviceIndex = snd_driver;
	}
	else if (snd_driver != 0)
	{
		Printf("\034HDriver %d does not exist. Using 0.\n", *snd_driver);
	}
	int mode = Enum_NumForName(SpeakerModeNames, snd_speakermode);
	SDL_AudioSpec have;
	bool opened = OpenDevice(name, OutChannels, mode < 0, have);
	if (!opened && OutChannels != 2)
	{
		Printf("\034G  Buffer creation failed. Retrying with stereo output.\n");
		opened = OpenDevice(name, 2, false, have);
	}
	if (!opened)
	{
		Printf("\034INo working sound devices found: %s\n", SDL_GetError());
		SDL_QuitSubSystem(SDL_INIT_AUDIO);
		return;
	}
	MixRate = have.freq;
	// The buffer is rounded up to a power of two; the settings stay as asked.
	DeviceFrames = have.samples;
	if (BufferLength == 0)
	{
		BufferLength = DeviceFrames;
	}
	Reverb.Setup(MixRate, DefaultEnvironments[0]->Properties);
	WaterReverb.Setup(MixRate, water);
	StartedOk = true;
	SDL_PauseAudioDevice(Device, 0);
}

MixerSoundRenderer::~MixerSoundRenderer()
{
	if (Device != 0)
	{
		SDL_CloseAudioDevice(Device);
		Device = 0;
		SDL_QuitSubSystem(SDL_INIT_AUDIO);
	}
	else if (!Manual && StartedOk)
	{
		SDL_QuitSubSystem(SDL_INIT_AUDIO);	// the device went away earlier, or there was none
	}
	{
		std::lock_guard<std::recursive_mutex> hold(StreamLock);
		for (FMixStream *s : Streams)
		{
			s->Owner = nullptr;
		}
		Streams.clear();
	}
	std::lock_guard<std::recursive_mutex> hold(Lock);
	for (FMixVoice *v : Voices)
	{
		if (v->Record != nullptr && v->Record->OutputChannel == v)
		{
			v->Record->OutputChannel = nullptr;
		}
		if (--v->Sample->Users == 0 && v->Sample->Unloaded)
		{
			delete v->Sample;
		}
		delete v;
	}
	Voices.clear();
}

void MixerSoundRenderer::SetSfxVolume(float volume)
{
	std::lock_guard<std::recursive_mutex> hold(Lock);
	SfxVolume = volume;
}

void MixerSoundRenderer::SetMusicVolume(float volume)
{
	std::lock_guard<std::recursive_mutex> hold(Lock);
	MusicVolume = volume;
}

// A back-and-forth loop is played as a forward loop over the loop and its mirror image. The sound
// itself stays as it is for voices that play it once, tail and all.
static void MirrorLoop(FMixSample *s)
{
	int64_t start = s->LoopStart >= 0 ? s->LoopStart : 0;
	int64_t end = s->LoopStart >= 0 ? s->LoopEnd : s->Frames;
	if (end - start < 2)
	{
		return;
	}
	int ch = s->Channels;
	std::vector<float> &data = s->Bidi;
	data.reserve(size_t(2 * end - start - 2) * ch);
	data.assign(s->Data.begin(), s->Data.begin() + end * ch);
	for (int64_t f = end - 2; f > start; --f)
	{
		data.insert(data.end(), s->Data.begin() + f * ch, s->Data.begin() + (f + 1) * ch);
	}
	s->MirrorAt = end;
	s->LoopStart = start;
	s->LoopEnd = int64_t(data.size()) / ch;
}

SoundHandle MixerSoundRenderer::LoadSound(BYTE *sfxdata, int length)
{
	SoundHandle handle;
	if (sfxdata == nullptr || length <= 0)
	{
		return handle;
	}
	FDecodedSound decoded;
	if (!I_DecodeSoundFile(sfxdata, size_t(length), decoded))
	{
		DPrintf("Failed to allocate sample: not a sound file this output decodes\n");
		return handle;
	}
	FMixSample *s = new FMixSample;
	s->Rate = decoded.Rate;
	s->Frames = s->SoundFrames = decoded.Frames;
	if (decoded.Channels <= 2)
	{
		s->Channels = decoded.Channels;
		s->Data.swap(decoded.Samples);
	}
	else
	{
		// Only the front pair of a many-channel file is kept.
		s->Channels = 2;
		s->Data.resize(size_t(decoded.Frames) * 2);
		for (int64_t f = 0; f < decoded.Frames; ++f)
		{
			s->Data[size_t(f) * 2] = decoded.Samples[size_t(f) * decoded.Channels];
			s->Data[size_t(f) * 2 + 1] = decoded.Samples[size_t(f) * decoded.Channels + 1];
		}
	}
	FLoopTags tags;
	I_ReadLoopTags(sfxdata, size_t(length), tags);
	int64_t start, end;
	if (I_ResolveLoopTags(tags, s->Rate, s->Frames, start, end))
	{
		s->LoopStart = start;
		s->LoopEnd = end;
	}
	if (tags.Bidi)
	{
		MirrorLoop(s);
	}
	handle.data = s;
	return handle;
}

SoundHandle MixerSoundRenderer::LoadSoundRaw(BYTE *sfxdata, int length, int frequency, int channels, int bits,
	int loopstart, int loopend)
{
	SoundHandle handle;
	if (sfxdata == nullptr || length <= 0 || channels < 1 || channels > 2 || frequency <= 0)
	{
		return handle;
	}
	int width;
	switch (bits)
	{
	case -8:
		for (int i = 0; i < length; ++i)
		{
			sfxdata[i] ^= 0x80;
		}
		width = 1;
		break;
	case 8: width = 1; break;
	case 16: width = 2; break;
	case 32: width = 4; break;
	default: return handle;
	}
	int64_t frames = length / (width * channels);
	if (frames <= 0)
	{
		return handle;
	}
	FMixSample *s = new FMixSample;
	s->Rate = frequency;
	s->Channels = channels;
	s->Frames = s->SoundFrames = frames;
	s->Data.resize(size_t(frames) * channels);
	for (size_t i = 0; i < s->Data.size(); ++i)
	{
		const BYTE *p = sfxdata + i * width;
		float v;
		if (width == 1) v = (int(p[0]) - 128) / 128.f;
		else if (width == 2) v = int16_t(p[0] | (p[1] << 8)) / 32768.f;
		else v = float(int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24)) / 2147483648.0);
		s->Data[i] = v;
	}
	if (loopstart >= 0)
	{
		// The loop end given is the last frame played; -1 is the last frame of the sound.
		int64_t end = loopend < 0 ? frames : int64_t(loopend) + 1;
		if (loopstart < end && end <= frames)
		{
			s->LoopStart = loopstart;
			s->LoopEnd = end;
		}
		else
		{
			DPrintf("Loop points %d to %d do not fit a sound of %lld samples; ignored.\n", loopstart, loopend,
				(long long)frames);
		}
	}
	handle.data = s;
	return handle;
}

void MixerSoundRenderer::UnloadSound(SoundHandle sfx)
{
	FMixSample *s = (FMixSample *)sfx.data;
	if (s == nullptr)
	{
		return;
	}
	std::lock_guard<std::recursive_mutex> hold(Lock);
	s->Unloaded = true;
	if (s->Users == 0)
	{
		delete s;
	}
}

unsigned int MixerSoundRenderer::GetMSLength(SoundHandle sfx)
{
	FMixSample *s = (FMixSample *)sfx.data;
	return s != nullptr ? unsigned(s->SoundFrames * 1000 / s->Rate) : 0;
}

unsigned int MixerSoundRenderer::GetSampleLength(SoundHandle sfx)
{
	FMixSample *s = (FMixSample *)sfx.data;
	return s != nullptr ? unsigned(s->SoundFrames) : 0;
}

SoundStream *MixerSoundRenderer::CreateStream(SoundStreamCallback callback, int buffbytes, int flags, int samplerate,
	void *userdata)
{
	if (callback == nullptr || samplerate <= 0 || buffbytes <= 0)
	{
		return nullptr;
	}
	FMixStream *s = new FMixStream(this);
	s->Callback = callback;
	s->UserData = userdata;
	s->Flags = flags;
	s->Rate = samplerate;
	s->Channels = (flags & SSF_MONO) ? 1 : 2;
	int width = (flags & (SSF_FLOAT | SSF_BITS32)) ? 4 : (flags & SSF_BITS8) ? 1 : 2;
	s->FrameBytes = width * s->Channels;
	int frames = buffbytes / s->FrameBytes;
	s->Raw.resize(size_t(frames > 0 ? frames : 1) * s->FrameBytes);
	return s;
}

// The output plays tracker modules itself, with their orders, however the music settings choose
// to play module songs. Null, with the reader at start again, when the data is no module.
SoundStream *MixerSoundRenderer::OpenModuleStream(FileReader *reader, long start, long size, int flags)
{
	if (size <= 0 || size > MAX_MUSIC_SIZE)
	{
		return nullptr;
	}
	std::vector<uint8_t> data(static_cast<size_t>(size));
	EModLoader loader;
	openmpt_module *module = reader->Read(data.data(), size) == size ? MOD_LoadChecked(data.data(), data.size(), loader) : nullptr;
	if (module == nullptr)
	{
		reader->Seek(start, SEEK_SET);
		return nullptr;
	}
	delete reader;
	FMixStream *s = new FMixStream(this);
	s->Module = module;
	s->Rate = MixRate > 0 ? MixRate : 44100;
	s->Channels = 2;
	s->Looping = (flags & SSF_LOOP) != 0;
	return s;
}

SoundStream *MixerSoundRenderer::OpenStream(FileReader *reader, int flags)
{
	// Read the tags first: the reader then belongs to the decoder.
	FLoopTags tags;
	if (reader != nullptr)
	{
		long start = reader->Tell();
		BYTE head[65536];
		long got = reader->Read(head, sizeof(head));
		reader->Seek(start, SEEK_SET);
		if (I_IsMidiStreamData(head, got))
		{
			return I_OpenMidiStream(reader);
		}
		long size = reader->GetLength() - start;
		if (got > 0 && MOD_MayBeModule(head, size_t(got), size_t(size)))
		{
			SoundStream *module = OpenModuleStream(reader, start, size, flags);
			if (module != nullptr)
			{
				return module;
			}
		}
		if (got > 0)
		{
			I_ReadLoopTags(head, size_t(got), tags);
		}
	}
	FSoundFileStream *file = FSoundFileStream::Open(reader);
	if (file == nullptr)
	{
		return nullptr;
	}
	FMixStream *s = new FMixStream(this);
	s->File = file;
	s->Rate = file->Rate();
	s->Channels = file->Channels();
	s->Looping = (flags & SSF_LOOP) != 0;
	int64_t start, end;
	if (I_ResolveLoopTags(tags, s->Rate, file->Frames(), start, end))
	{
		s->LoopStart = start;
		s->LoopEnd = end;
	}
	return s;
}

// A name with an address is fetched from its server; anything else is a file.
SoundStream *MixerSoundRenderer::OpenStream(const char *filename, int flags)
{
	const char *scheme = filename != nullptr ? strstr(filename, "://") : nullptr;
	if (scheme != nullptr && scheme > filename)
	{
		return I_OpenURLStream(this, filename, flags);
	}
	FileReader *reader = new FileReader;
	if (filename == nullptr || !reader->Open(filename))
	{
		delete reader;
		return nullptr;
	}
	return OpenStream(reader, flags);
}

// ---------------------------------------------------------------------------------------------
// Channels

// The pitch factor of motion along the line between listener and source. Sound travels 340 metres
// a second at 96 map units a metre; the motion counts half, so that fast projectiles bend their
// pitch without howling.
static float DopplerFactor(const TVector3<float> &toSource, float dist, const TVector3<float> &sourceVel,
	const TVector3<float> &listenerVel)
{
	const float speed = 340.f * 96.f, scale = 0.5f;
	if (dist <= 0)
	{
		return 1;
	}
	float away = (sourceVel.X * toSource.X + sourceVel.Y * toSource.Y + sourceVel.Z * toSource.Z) / dist * scale;
	float toward = (listenerVel.X * toSource.X + listenerVel.Y * toSource.Y + listenerVel.Z * toSource.Z) / dist * scale;
	// Nothing outruns its own sound here: both speeds stay under nine tenths of it.
	const float limit = speed * 0.9f;
	away = away < -limit ? -limit : away > limit ? limit : away;
	toward = toward < -limit ? -limit : toward > limit ? limit : toward;
	return (speed + toward) / (speed + away);
}

void MixerSoundRenderer::ComputeGains(FMixVoice *v)
{
	v->MonoDown = false;
	v->Doppler = 1;
	if (!v->Is3D || !HaveListener || !Listener.HasActor)
	{
		v->GainL = v->GainR = v->Volume;
		return;
	}
	TVector3<float> d = v->Position - Listener.Position;
	float dist2 = d.X * d.X + d.Y * d.Y + d.Z * d.Z;
	if (!v->Area && dist2 < 1.6e-7f)
	{
		// A sound at the listener is heard head-relative.
		v->GainL = v->GainR = v->Volume;
		return;
	}
	float dist = sqrtf(dist2);
	v->Doppler = DopplerFactor(d, dist, v->Velocity, Listener.Velocity);
	v->MonoDown = v->Sample->Channels > 1;
	float gain = v->Volume * S_GetRolloff(&v->Rolloff, dist * v->DistScale, true);
	// The listener's right hand in output space (x east, z north, angles counter-clockwise).
	float a = Listener.FacingAngle;
	float pan = dist > 0 ? (d.X * sinf(a) - d.Z * cosf(a)) / dist : 0.f;
	pan = pan < -1 ? -1 : pan > 1 ? 1 : pan;
	if (v->Area)
	{
		// Close to an area sound it comes from all around.
		pan *= dist <= 32 ? dist / 32 : 1.f;
	}
	v->GainL = gain * (pan > 0 ? 1 - 0.75f * pan : 1.f);
	v->GainR = gain * (pan < 0 ? 1 + 0.75f * pan : 1.f);
}

FISoundChannel *MixerSoundRenderer::Setup(FMixVoice *v, FISoundChannel *reuse, int flags)
{
	FMixSample *s = v->Sample;
	s->Users++;
	v->Loop = (flags & SSTART_LOOP) != 0;
	v->Bidi = v->Loop && !s->Bidi.empty();
	v->Pausable = !(flags & SSTART_NOPAUSE);
	v->NoReverb = (flags & SSTART_NOREVERB) != 0;
	ComputeGains(v);

	// A channel coming back starts where it would be had it never stopped.
	if (reuse != nullptr)
	{
		uint64_t now = Clock;
		if (flags & SSTART_ABSTIME)
		{
			uint32_t seek = uint32_t(reuse->StartClock);
			v->Pos = uint64_t(seek) << 32;
			reuse->StartClock = now - uint64_t(double(seek) * MixRate / v->Freq);
		}
		// The time since the start counts modulo 2^64: a start put before the clock's first
		// sample (a savegame's channel restored just after the output began) wraps below zero
		// and still counts, while a start that lies ahead of now (the clock of an output that
		// came before this one) does not.
		else if (reuse->StartClock != 0 && int64_t(now - reuse->StartClock) > 0)
		{
			uint64_t ms = (now - reuse->StartClock) * 1000 / uint64_t(MixRate);
			uint64_t lenms = uint64_t(s->SoundFrames * 1000 / s->Rate);
			if (v->Loop && lenms != 0)
			{
				ms %= lenms;
			}
			v->Pos = uint64_t(ms * uint64_t(s->Rate) / 1000) << 32;
		}
		int64_t ls, le;
		VoiceLoop(v, ls, le);
		WrapPosition(v, ls, le);
		reuse->OutputChannel = v;
		v->Record = reuse;
	}
	else
	{
		FSoundChan *chan = S_GetChannel(v);
		chan->StartClock = Clock;
		v->Record = chan;
	}
	Voices.push_back(v);
	return v->Record;
}

FISoundChannel *MixerSoundRenderer::StartSound(SoundHandle sfx, float vol, int pitch, int chanflags,
	FISoundChannel *reuse_chan)
{
	FMixSample *s = (FMixSample *)sfx.data;
	if (s == nullptr)
	{
		return nullptr;
	}
	std::lock_guard<std::recursive_mutex> hold(Lock);
	FMixVoice *v = new FMixVoice;
	v->Sample = s;
	v->Freq = snd_pitched ? s->Rate * pitch / 128.0 : double(s->Rate);
	v->Volume = vol;
	return Setup(v, reuse_chan, chanflags);
}

FISoundChannel *MixerSoundRenderer::StartSound3D(SoundHandle sfx, SoundListener *listener, float vol,
	FRolloffInfo *rolloff, float distscale, int pitch, int priority, const TVector3<float> &pos,
	const TVector3<float> &vel, int /*channum*/, int chanflags, FISoundChannel *reuse_chan)
{
	FMixSample *s = (FMixSample *)sfx.data;
	if (s == nullptr)
	{
		return nullptr;
	}
	std::lock_guard<std::recursive_mutex> hold(Lock);
	if (listener != nullptr && listener->HasActor)
	{
		Listener = *listener;
		HaveListener = true;
	}
	FMixVoice *v = new FMixVoice;
	v->Sample = s;
	v->Freq = snd_pitched ? s->Rate * pitch / 128.0 : double(s->Rate);
	v->Volume = vol;
	v->Is3D = true;
	v->Rank = 128 - priority < 1 ? 1 : 128 - priority > 256 ? 256 : 128 - priority;
	v->Area = (chanflags & SSTART_AREA) != 0;
	v->Position = pos;
	v->Velocity = vel;
	v->Rolloff = rolloff != nullptr ? *rolloff : FRolloffInfo{ RK_LINEAR, 0, 0 };
	v->DistScale = distscale;
	FISoundChannel *chan = Setup(v, reuse_chan, chanflags);
	if (rolloff != nullptr)
	{
		chan->ChannelRolloff = *rolloff;
	}
	return chan;
}

void MixerSoundRenderer::RemoveVoice(FMixVoice *v)
{
	Voices.erase(std::remove(Voices.begin(), Voices.end(), v), Voices.end());
}

// Deletes a voice that is out of the list; its sample goes too when it was unloaded meanwhile.
static void FreeVoice(FMixVoice *v)
{
	if (--v->Sample->Users == 0 && v->Sample->Unloaded)
	{
		delete v->Sample;
	}
	delete v;
}

void MixerSoundRenderer::StopChannel(FISoundChannel *chan)
{
	if (chan == nullptr || chan->OutputChannel == nullptr)
	{
		return;
	}
	FMixVoice *v = (FMixVoice *)chan->OutputChannel;
	{
		std::lock_guard<std::recursive_mutex> hold(Lock);
		RemoveVoice(v);
	}
	// The channel system hears of the end now; it may still ask the voice's position.
	S_ChannelEnded(chan);
	std::lock_guard<std::recursive_mutex> hold(Lock);
	FreeVoice(v);
}

void MixerSoundRenderer::ChannelVolume(FISoundChannel *chan, float volume)
{
	if (chan == nullptr || chan->OutputChannel == nullptr) return;
	std::lock_guard<std::recursive_mutex> hold(Lock);
	FMixVoice *v = (FMixVoice *)chan->OutputChannel;
	v->Volume = volume;
	ComputeGains(v);
}

void MixerSoundRenderer::MarkStartTime(FISoundChannel *chan)
{
	std::lock_guard<std::recursive_mutex> hold(Lock);
	chan->StartClock = Clock;
}

unsigned int MixerSoundRenderer::GetPosition(FISoundChannel *chan)
{
	if (chan == nullptr || chan->OutputChannel == nullptr) return 0;
	std::lock_guard<std::recursive_mutex> hold(Lock);
	FMixVoice *v = (FMixVoice *)chan->OutputChannel;
	int64_t frame = int64_t(v->Pos >> 32);
	// Inside the mirror image of a back-and-forth loop the sound runs backwards.
	if (v->Bidi && frame >= v->Sample->MirrorAt)
	{
		frame = 2 * (v->Sample->MirrorAt - 1) - frame;
	}
	return unsigned(frame);
}

float MixerSoundRenderer::GetAudibility(FISoundChannel *chan)
{
	if (chan == nullptr || chan->OutputChannel == nullptr) return 0;
	std::lock_guard<std::recursive_mutex> hold(Lock);
	FMixVoice *v = (FMixVoice *)chan->OutputChannel;
	return std::max(v->GainL, v->GainR);
}

void MixerSoundRenderer::Sync(bool sync)
{
	if (sync)
	{
		Lock.lock();
		SyncDepth++;
	}
	else if (SyncDepth > 0)
	{
		SyncDepth--;
		Lock.unlock();
	}
}

void MixerSoundRenderer::SetSfxPaused(bool paused, int slot)
{
	std::lock_guard<std::recursive_mutex> hold(Lock);
	if (paused)
	{
		PausedSlots |= 1 << slot;
	}
	else
	{
		PausedSlots &= ~(1 << slot);
	}
}

void MixerSoundRenderer::SetInactive(EInactiveState inactive)
{
	std::lock_guard<std::recursive_mutex> hold(Lock);
	Muted = inactive == IS_SILENT;
	Halted = inactive == IS_HALTED;
}

void MixerSoundRenderer::UpdateSoundParams3D(SoundListener */*listener*/, FISoundChannel *chan, bool areasound,
	const TVector3<float> &pos, const TVector3<float> &vel)
{
	if (chan == nullptr || chan->OutputChannel == nullptr) return;
	std::lock_guard<std::recursive_mutex> hold(Lock);
	FMixVoice *v = (FMixVoice *)chan->OutputChannel;
	v->Position = pos;
	v->Velocity = vel;
	v->Area = areasound;
	ComputeGains(v);
}

void MixerSoundRenderer::UpdateListener(SoundListener *listener)
{
	if (listener == nullptr || !listener->HasActor)
	{
		return;
	}
	std::lock_guard<std::recursive_mutex> hold(Lock);
	Listener = *listener;
	HaveListener = true;
	ReverbContainer *env = ForcedEnvironment != nullptr ? ForcedEnvironment
		: listener->ReverbZone != nullptr ? listener->ReverbZone : DefaultEnvironments[0];
	if (env != PrevEnvironment || env->NeedsApply)
	{
		DPrintf("Reverb Environment %s\n", env->Name);
		env->NeedsApply = false;
		Reverb.Setup(MixRate, env->Properties);
		PrevEnvironment = env;
	}
	bool under = (listener->IsUnderwater && snd_waterlp != 0) || env->UseWaterEffect;
	Underwater = under;
	if (under)
	{
		// Four semitones down for the game's own sounds; interface sounds keep their pitch.
		PausablePitch = 0.7937005f;
		if (AppliedLowpassCutoff != snd_waterlp)
		{
			AppliedLowpassCutoff = snd_waterlp;
		}
		WaterReverbOn = snd_waterreverb;
	}
	else
	{
		PausablePitch = 1;
	}
	for (FMixVoice *v : Voices)
	{
		if (v->Is3D)
		{
			ComputeGains(v);
		}
	}
}

int MixerSoundRenderer::CountVoices(bool virtualOnly) const
{
	int count = 0;
	for (const FMixVoice *v : Voices)
	{
		if (!v->Ended && (!virtualOnly || v->Virtual))
		{
			count++;
		}
	}
	return count;
}

void MixerSoundRenderer::Revirtualize()
{
	std::vector<std::pair<FISoundChannel *, bool>> changed;
	{
		std::lock_guard<std::recursive_mutex> hold(Lock);
		std::vector<FMixVoice *> order;
		for (FMixVoice *v : Voices)
		{
			if (!v->Ended) order.push_back(v);
		}
		// The most important voices are heard, then the loudest; ties keep the older voice.
		std::stable_sort(order.begin(), order.end(), [](const FMixVoice *a, const FMixVoice *b)
		{
			if (a->Rank != b->Rank) return a->Rank < b->Rank;
			return std::max(a->GainL, a->GainR) > std::max(b->GainL, b->GainR);
		});
		for (size_t i = 0; i < order.size(); ++i)
		{
			bool virt = int(i) >= VoiceLimit;
			if (order[i]->Virtual != virt)
			{
				order[i]->Virtual = virt;
				changed.push_back({ order[i]->Record, virt });
			}
		}
	}
	for (auto &c : changed)
	{
		if (c.first != nullptr)
		{
			S_ChannelVirtualChanged(c.first, c.second);
		}
	}
}

void MixerSoundRenderer::DeviceLost()
{
	if (Device != 0)
	{
		SDL_CloseAudioDevice(Device);
		Device = 0;
	}
	if (!Lost)
	{
		Printf("\034GThe sound device stopped working. Sound continues in silence.\n");
	}
	Lost = true;
	LostTicks = SDL_GetTicks64();
}

// Without a device time still passes for the channels: sounds end and streams move on.
void MixerSoundRenderer::AdvanceLost()
{
	uint64_t now = SDL_GetTicks64();
	uint64_t ms = now - LostTicks;
	if (ms > 1000) ms = 1000;
	LostTicks = now;
	int frames = int(ms * uint64_t(MixRate) / 1000);
	if (frames > 0)
	{
		std::vector<float> scratch(size_t(frames) * 2);
		Render(scratch.data(), frames);
	}
}

void MixerSoundRenderer::UpdateSounds()
{
	if (Lost)
	{
		AdvanceLost();
	}
	else if (Device != 0 && SDL_WasInit(SDL_INIT_AUDIO) == 0)
	{
		// SDL was shut down under the device (a fatal error closes everything before its
		// message box): the program is ending, the device did not fail, so nothing is said.
		Device = 0;
		Lost = true;
		LostTicks = SDL_GetTicks64();
	}
	else if (Device != 0 && SDL_GetAudioDeviceStatus(Device) == SDL_AUDIO_STOPPED)
	{
		DeviceLost();
	}
	std::vector<FMixVoice *> ended;
	{
		std::lock_guard<std::recursive_mutex> hold(Lock);
		for (FMixVoice *v : Voices)
		{
			if (v->Ended) ended.push_back(v);
		}
		for (FMixVoice *v : ended)
		{
			RemoveVoice(v);
		}
	}
	for (FMixVoice *v : ended)
	{
		if (v->Record != nullptr && v->Record->OutputChannel == v)
		{
			S_ChannelEnded(v->Record);
		}
		std::lock_guard<std::recursive_mutex> hold(Lock);
		FreeVoice(v);
	}
	Revirtualize();
}

void MixerSoundRenderer::PrintStatus()
{
	const char *driver = SDL_GetCurrentAudioDriver();
	const char *type = OutputType != 0 ? Enum_NameForNum(OutputNames, OutputType)
		: Manual ? "Manual" : driver != nullptr ? driver : "Default";
	Printf("Output type: \034D%s\n", type);
	Printf("Speaker mode: \034D%s\n", Enum_NameForNum(SpeakerModeNames, ChannelsSpeakerMode(OutChannels)));
	Printf("\034NSoftware mixer sample rate: \034D%d\n", MixRate);
	if (Device != 0)
	{
		const char *name = SDL_GetAudioDeviceName(DeviceIndex, 0);
		Printf("Driver: \034D%d\034- (\034I%s\034-)\n", DeviceIndex, name != nullptr ? name : "Unknown");
	}
	if (BufferLength != 0)
	{
		Printf("\034NDSP buffers: \034D%u samples x %d\n", unsigned(BufferLength), BufferCount != 0 ? BufferCount : 1);
	}
	Printf("\034NVoices: \034D%d\034- heard at most, \034D%d\034- playing\n", VoiceLimit, CountVoices(false));
}

void MixerSoundRenderer::PrintDriversList()
{
	int count = SDL_GetNumAudioDevices(0);
	for (int i = 0; i < count; ++i)
	{
		const char *name = SDL_GetAudioDeviceName(i, 0);
		if (name != nullptr)
		{
			Printf("%d. %s\n", i, name);
		}
	}
}

// Time spent mixing against the length of sound mixed since the last look.
FString MixerSoundRenderer::GatherStats()
{
	std::lock_guard<std::recursive_mutex> hold(Lock);
	double span = RenderedSeconds > 0 ? RenderedSeconds : 1;
	double dsp = MixSeconds / span * 100, stream = StreamSeconds / span * 100;
	MixSeconds = StreamSeconds = RenderedSeconds = 0;
	FString out;
	out.Format("%d channels,\034K%5.2f\034-%% CPU (DSP:\034K%5.2f\034-%% Stream:\034K%5.2f\034-%% Geometry:\034K%5.2f\034-%% Update:\034K%5.2f\034-%%)",
		CountVoices(false) - CountVoices(true), dsp + stream, dsp, stream, 0.0, 0.0);
	return out;
}

short *MixerSoundRenderer::DecodeSample(int outlen, const void *coded, int sizebytes, ECodecType)
{
	if (outlen <= 0 || coded == nullptr || sizebytes <= 0)
	{
		return nullptr;
	}
	FSoundFileStream *s = FSoundFileStream::OpenMemory(coded, size_t(sizebytes));
	if (s == nullptr)
	{
		return nullptr;
	}
	if (s->Channels() != 1)
	{
		delete s;
		return nullptr;
	}
	short *out = (short *)calloc(1, size_t(outlen));
	if (out == nullptr)
	{
		delete s;
		return nullptr;
	}
	s->ReadShort(out, outlen / 2);
	delete s;
	return out;
}

SoundDecoder *MixerSoundRenderer::CreateDecoder(FileReader *reader)
{
	// The caller keeps the reader.
	FSoundFileStream *s = FSoundFileStream::Open(reader, false);
	if (s == nullptr)
	{
		return nullptr;
	}
	if (s->Channels() > 2)
	{
		delete s;
		return nullptr;
	}
	return new FSoundFileDecoder(s);
}

// ---------------------------------------------------------------------------------------------
// Mixing

// A frame of a voice's sample for the wider interpolators: frames past the loop's end come from
// its start, frames outside a sound that does not loop are silence.
static inline float VoiceTap(const float *d, int64_t count, int ch, int64_t i, int c, int64_t ls, int64_t le)
{
	if (i >= le)
	{
		if (ls < 0 || le <= ls) return 0.f;
		i = ls + (i - le) % (le - ls);
	}
	if (i < 0 || i >= count) return 0.f;
	return d[size_t(i) * ch + (ch > 1 ? c : 0)];
}

// Catmull-Rom through four frames: exact for anything up to a parabola.
static inline float Cubic(float pm1, float p0, float p1, float p2, float t)
{
	float a = -0.5f * pm1 + 1.5f * p0 - 1.5f * p1 + 0.5f * p2;
	float b = pm1 - 2.5f * p0 + 2.f * p1 - 0.5f * p2;
	float c = -0.5f * pm1 + 0.5f * p1;
	return ((a * t + b) * t + c) * t + p0;
}

// The polynomial through six frames (-2 .. 3 around the position).
static inline float SixPoint(const float *p, float t)
{
	float sum = 0;
	for (int k = 0; k < 6; ++k)
	{
		float w = 1;
		for (int j = 0; j < 6; ++j)
		{
			if (j != k) w *= (t - float(j - 2)) / float(k - j);
		}
		sum += p[k] * w;
	}
	return sum;
}

void MixerSoundRenderer::MixVoice(FMixVoice *v, int frames, float *bus, float *send)
{
	FMixSample *s = v->Sample;
	double pitch = (v->Pausable ? PausablePitch : 1.0) * v->Doppler;
	uint64_t step = uint64_t(v->Freq * pitch / MixRate * FixedOne);
	int64_t ls, le;
	VoiceLoop(v, ls, le);
	if (v->Virtual)
	{
		v->Pos += step * uint64_t(frames);
		WrapPosition(v, ls, le);
		return;
	}
	const std::vector<float> &data = VoiceData(v);
	const float *d = data.data();
	const float gl = v->GainL, gr = v->GainR;
	const int ch = s->Channels;
	const int64_t count = int64_t(data.size()) / ch;	// frames the voice reads
	const int resampler = Resampler;
	for (int i = 0; i < frames; ++i)
	{
		if (int64_t(v->Pos >> 32) >= le && !WrapPosition(v, ls, le))
		{
			return;
		}
		int64_t idx = int64_t(v->Pos >> 32);
		float frac = float(v->Pos & 0xffffffffu) * (1.f / 4294967296.f);
		float l, r;
		if (resampler == 2)
		{
			int64_t nx = idx + 1 < le ? idx + 1 : ls >= 0 ? ls : idx;
			if (ch == 1)
			{
				float a = d[idx];
				l = r = a + (d[nx] - a) * frac;
			}
			else
			{
				float a = d[idx * 2], b = d[idx * 2 + 1];
				l = a + (d[nx * 2] - a) * frac;
				r = b + (d[nx * 2 + 1] - b) * frac;
			}
		}
		else if (resampler == 1)
		{
			l = d[idx * ch];
			r = d[idx * ch + (ch > 1 ? 1 : 0)];
		}
		else
		{
			float side[2];
			for (int c = 0; c < (ch > 1 ? 2 : 1); ++c)
			{
				if (resampler == 3)
				{
					side[c] = Cubic(VoiceTap(d, count, ch, idx - 1, c, ls, le), VoiceTap(d, count, ch, idx, c, ls, le),
						VoiceTap(d, count, ch, idx + 1, c, ls, le), VoiceTap(d, count, ch, idx + 2, c, ls, le), frac);
				}
				else
				{
					float p[6];
					for (int k = 0; k < 6; ++k) p[k] = VoiceTap(d, count, ch, idx - 2 + k, c, ls, le);
					side[c] = SixPoint(p, frac);
				}
			}
			l = side[0];
			r = ch > 1 ? side[1] : side[0];
		}
		if (ch > 1 && v->MonoDown)
		{
			l = r = (l + r) * 0.5f;
		}
		bus[i * 2] += l * gl;
		bus[i * 2 + 1] += r * gr;
		if (send != nullptr)
		{
			send[i * 2] += l * gl;
			send[i * 2 + 1] += r * gr;
		}
		v->Pos += step;
	}
	if (int64_t(v->Pos >> 32) >= le)
	{
		WrapPosition(v, ls, le);
	}
}

// Two one-pole stages: a gentle 12 dB per octave above the cutoff.
void MixerSoundRenderer::ApplyLowpass(float *buf, int frames)
{
	float cutoff = AppliedLowpassCutoff > 10 ? AppliedLowpassCutoff : 10.f;
	float a = 1.f - expf(-6.2831853f * cutoff / MixRate);
	for (int i = 0; i < frames; ++i)
	{
		for (int c = 0; c < 2; ++c)
		{
			float x = buf[i * 2 + c];
			LowpassState[c][0] += a * (x - LowpassState[c][0]);
			LowpassState[c][1] += a * (LowpassState[c][0] - LowpassState[c][1]);
			buf[i * 2 + c] = LowpassState[c][1];
		}
	}
}

void MixerSoundRenderer::RenderDevice(float *out, int frames)
{
	if (OutChannels == 2)
	{
		Render(out, frames);
		return;
	}
	if (DeviceMix.size() < size_t(frames) * 2)
	{
		DeviceMix.resize(size_t(frames) * 2);
	}
	Render(DeviceMix.data(), frames);
	I_SpreadSpeakers(DeviceMix.data(), out, frames, OutChannels);
}

void MixerSoundRenderer::Render(float *out, int frames)
{
	using Clock_t = std::chrono::steady_clock;
	const Clock_t::time_point began = Clock_t::now();
	Clock_t::time_point streamsBegan;
	size_t n = size_t(frames) * 2;
	float sv, mv;
	{
		std::lock_guard<std::recursive_mutex> hold(Lock);
		if (Halted)
		{
			memset(out, 0, n * sizeof(float));
			return;
		}
		SfxBus.assign(n, 0.f);
		bool reverb = Reverb.Active();
		if (reverb)
		{
			SendBus.assign(n, 0.f);
		}
		for (FMixVoice *v : Voices)
		{
			if (v->Ended || (v->Pausable && PausedSlots != 0))
			{
				continue;
			}
			MixVoice(v, frames, SfxBus.data(), reverb && !v->NoReverb ? SendBus.data() : nullptr);
		}
		if (reverb)
		{
			Reverb.Process(SendBus.data(), SfxBus.data(), frames);
		}
		if (Underwater)
		{
			// Only the filtered sound is heard (a little of the dry sound without the water reverb).
			WetBus = SfxBus;
			ApplyLowpass(WetBus.data(), frames);
			float dry = WaterReverbOn ? 0.f : 0.1f;
			for (size_t i = 0; i < n; ++i)
			{
				SfxBus[i] = SfxBus[i] * dry + WetBus[i];
			}
			if (WaterReverbOn)
			{
				WaterReverb.Process(WetBus.data(), SfxBus.data(), frames);
			}
		}
		float master = Muted ? 0.f : 1.f;
		sv = SfxVolume * master;
		mv = MusicVolume * master;
		Clock += uint64_t(frames);
	}
	// Music is mixed outside the effects' lock: fill callbacks take locks of their own.
	streamsBegan = Clock_t::now();
	MusicBus.assign(n, 0.f);
	{
		std::lock_guard<std::recursive_mutex> hold(StreamLock);
		for (FMixStream *s : Streams)
		{
			s->Mix(MusicBus.data(), frames, MixRate);
		}
	}
	for (size_t i = 0; i < n; ++i)
	{
		float x = SfxBus[i] * sv + MusicBus[i] * mv;
		out[i] = x < -1.f ? -1.f : x > 1.f ? 1.f : x;
	}
	const Clock_t::time_point ended = Clock_t::now();
	std::lock_guard<std::recursive_mutex> hold(Lock);
	MixSeconds += std::chrono::duration<double>(streamsBegan - began).count();
	StreamSeconds += std::chrono::duration<double>(ended - streamsBegan).count();
	RenderedSeconds += double(frames) / MixRate;
}

// ---------------------------------------------------------------------------------------------

SoundRenderer *I_CreateMixerOutput()
{
	return new MixerSoundRenderer(false);
}
