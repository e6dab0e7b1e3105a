// GUS patch loading for the second synthesizer: every sample becomes 16-bit signed mono data
// played forwards (ping-pong loops unrolled, reversed data turned round), and its envelope bytes
// become rates and targets for the output rate. Every count, length and loop point read from the
// file is checked against the file and the sample before it is used.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "wildmidi_lib.h"

// The time one envelope stage takes to cross the full scale, by rate byte: six bits of count,
// two of range.
static float EnvTime(int i)
{
	int k = i & 63, r = i >> 6;
	return k == 0 ? 0.f : float(0.091728 * double(1 << (3 * r)) / k);
}

#define ENV_TIME_ROW(b) EnvTime(b+0), EnvTime(b+1), EnvTime(b+2), EnvTime(b+3), EnvTime(b+4), EnvTime(b+5), EnvTime(b+6), EnvTime(b+7)
#define ENV_TIME_ROWS(b) ENV_TIME_ROW(b), ENV_TIME_ROW(b+8), ENV_TIME_ROW(b+16), ENV_TIME_ROW(b+24)
const float env_time_table[256] =
{
	ENV_TIME_ROWS(0), ENV_TIME_ROWS(32), ENV_TIME_ROWS(64), ENV_TIME_ROWS(96),
	ENV_TIME_ROWS(128), ENV_TIME_ROWS(160), ENV_TIME_ROWS(192), ENV_TIME_ROWS(224),
};

// A converted sample may not outgrow 22.10 fixed point (with its two spare samples).
enum { MAX_SAMPLE_FRAMES = (1 << 22) - 4 };

static const char *const converter_names[16] =
{
	"convert_8s", "convert_16s", "convert_8u", "convert_16u",
	"convert_8sp", "convert_16sp", "convert_8up", "convert_16up",
	"convert_8sr", "convert_16sr", "convert_8ur", "convert_16ur",
	"convert_8srp", "convert_16srp", "convert_8urp", "convert_16urp",
};

void _WM_free_samples(_sample *s)
{
	while (s != nullptr)
	{
		_sample *next = s->next;
		free(s->data);
		free(s);
		s = next;
	}
}

static uint8_t SwapNibbles(uint8_t b)
{
	return uint8_t(((b & 0x0F) << 4) | ((b & 0xF0) >> 4));
}

// On entry data_length and the loop points are the header's byte counts, already checked against
// the file; on return they are sample counts of the converted data.
int _WM_convert_sample(const uint8_t *data, _sample *gus_sample)
{
	int index = ((gus_sample->modes & 0x18) >> 1) | (gus_sample->modes & 0x03);
	bool is16 = (gus_sample->modes & SAMPLE_16BIT) != 0;
	bool isunsigned = (gus_sample->modes & SAMPLE_UNSIGNED) != 0;
	uint32_t width = is16 ? 2 : 1;
	uint32_t n = gus_sample->data_length / width;
	uint32_t s = gus_sample->loop_start / width;
	uint32_t e = gus_sample->loop_end / width;
	bool pingpong = (gus_sample->modes & SAMPLE_PINGPONG) != 0;
	bool reverse = (gus_sample->modes & SAMPLE_REVERSE) != 0;

	// Loop points beyond the data are pulled back into it; an unrolled loop needs its end on a
	// sample of the data.
	if (e > n) e = n;
	if (pingpong && n > 0 && e > n - 1) e = n - 1;
	if (s > e) s = e;
	if (n == 0) pingpong = false;
	uint32_t d = e - s;

	uint64_t outlen = pingpong ? uint64_t(n) + 2 * uint64_t(d) : n;
	if (outlen > MAX_SAMPLE_FRAMES)
	{
		_WM_ERROR(converter_names[index], __LINE__, WM_ERR_LONGFIL, "(sample too long)", 0);
		return -1;
	}
	std::vector<int16_t> x(n);
	for (uint32_t i = 0; i < n; ++i)
	{
		if (is16)
		{
			uint8_t lo = data[2 * i], hi = data[2 * i + 1];
			if (isunsigned) hi ^= 0x80;
			x[i] = int16_t(uint16_t(lo | (hi << 8)));
		}
		else
		{
			uint8_t b = data[i];
			if (isunsigned) b ^= 0x80;
			x[i] = int16_t(int8_t(b) * 256);
		}
	}
	int16_t *out = (int16_t *)calloc(size_t(outlen) + 2, sizeof(int16_t));
	if (out == nullptr)
	{
		if (index == 0)
		{
			_WM_ERROR_NEW("(%s:%i) ERROR: calloc failed (%s)", "convert_8s", __LINE__, strerror(errno));
		}
		else
		{
			_WM_ERROR(converter_names[index], __LINE__, WM_ERR_MEM, "to parse sample", errno);
		}
		return -1;
	}
	size_t o = 0;
	if (!pingpong && !reverse)
	{
		for (uint32_t i = 0; i < n; ++i) out[o++] = x[i];
	}
	else if (!pingpong)
	{
		for (uint32_t i = 0; i < n; ++i) out[o++] = x[n - 1 - i];
		uint32_t ns = n - e, ne = n - s;
		s = ns;
		e = ne;
		gus_sample->loop_fraction = SwapNibbles(gus_sample->loop_fraction);
	}
	else if (!reverse)
	{
		for (uint32_t i = 0; i <= e; ++i) out[o++] = x[i];
		for (uint32_t i = e; i-- > s; ) out[o++] = x[i];
		for (uint32_t i = s + 1; i <= e; ++i) out[o++] = x[i];
		for (uint32_t i = e + 1; i < n; ++i) out[o++] = x[i];
		s = e;
		e = e + 2 * d;
	}
	else
	{
		for (uint32_t i = n; i-- > e; ) out[o++] = x[i];
		for (uint32_t i = e; i-- > s; ) out[o++] = x[i];
		for (uint32_t i = s + 1; i <= e; ++i) out[o++] = x[i];
		for (uint32_t i = e; i-- > s; ) out[o++] = x[i];
		for (uint32_t i = s; i-- > 0; ) out[o++] = x[i];
		// The loop is mirrored like the data: it starts at x[E-1], n - e samples in, and runs one
		// period of the unrolled loop. Left at the old loop end it would cover the data before or
		// after the loop whenever the loop is not in the middle of the sample.
		s = n - e;
		e = s + 2 * d;
	}
	gus_sample->data = out;
	gus_sample->data_length = uint32_t(outlen);
	gus_sample->loop_start = s;
	gus_sample->loop_end = e;
	gus_sample->modes &= uint8_t(~(SAMPLE_UNSIGNED | SAMPLE_PINGPONG | SAMPLE_REVERSE));
	return 0;
}

static uint32_t LE32(const uint8_t *p)
{
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

static int32_t EnvRate(double time)
{
	float product = float(_WM_SampleRate) * float(time);
	return int32_t(double(WM_ENV_FULL) / double(product));
}

_sample *_WM_load_gus_pat(const char *filename, int /*fix_release*/)
{
	unsigned long size = 0;
	uint8_t *buf = _WM_BufferFile(filename, &size, false);
	if (buf == nullptr)
	{
		return nullptr;
	}
	auto fail = [&](int code, const char *text, _sample *list) -> _sample *
	{
		if (code >= 0)
		{
			_WM_ERROR("_WM_load_gus_pat", __LINE__, code, text, 0);
		}
		_WM_ERROR("_WM_load_gus_pat", __LINE__, WM_ERR_LOAD, filename, 0);
		_WM_free_samples(list);
		free(buf);
		return nullptr;
	};
	if (size < 239)
	{
		return fail(WM_ERR_CORUPT, "(too short)", nullptr);
	}
	if ((memcmp(buf, "GF1PATCH110\0ID#000002", 22) != 0 && memcmp(buf, "GF1PATCH100\0ID#000002", 22) != 0)
		|| buf[82] > 1 || buf[151] > 1)
	{
		return fail(WM_ERR_INVALID, "(unsupported format)", nullptr);
	}
	int count = buf[198];
	unsigned long pos = 239;
	_sample *first = nullptr, **link = &first;
	for (int i = 0; i < count; ++i)
	{
		if (size - pos < 96)
		{
			return fail(WM_ERR_CORUPT, "(too short)", first);
		}
		const uint8_t *h = buf + pos;
		_sample *smp = (_sample *)calloc(1, sizeof(_sample));
		if (smp == nullptr)
		{
			_WM_ERROR("_WM_load_gus_pat", __LINE__, WM_ERR_MEM, nullptr, 0);
			return fail(-1, nullptr, first);
		}
		*link = smp;
		link = &smp->next;
		smp->loop_fraction = h[7];
		smp->data_length = LE32(h + 8);
		smp->loop_start = LE32(h + 12);
		smp->loop_end = LE32(h + 16);
		smp->rate = uint16_t(h[20] | (h[21] << 8));
		smp->freq_low = LE32(h + 22);
		smp->freq_high = LE32(h + 26);
		smp->freq_root = LE32(h + 30);
		smp->modes = h[55];
		// A rate or root frequency of 0 would give notes an endless or undefined pitch.
		uint64_t div = smp->rate == 0 ? 0 : (uint64_t(smp->freq_root) * 512 / smp->rate) * 2;
		if (div == 0)
		{
			return fail(WM_ERR_INVALID, "(sample rate or root frequency of 0)", first);
		}
		smp->inc_div = div > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(div);
		if (smp->loop_start > smp->loop_end)
		{
			uint32_t t = smp->loop_start;
			smp->loop_start = smp->loop_end;
			smp->loop_end = t;
			smp->loop_fraction = SwapNibbles(smp->loop_fraction);
		}
		uint8_t rates[6];
		memcpy(rates, h + 37, 6);
		// Release stages in order of falling time: the longest first.
		for (int a = 3; a < 6; ++a)
		{
			for (int b = a + 1; b < 6; ++b)
			{
				if (env_time_table[rates[b]] > env_time_table[rates[a]])
				{
					uint8_t t = rates[a];
					rates[a] = rates[b];
					rates[b] = t;
				}
			}
		}
		for (int j = 0; j < 6; ++j)
		{
			if (smp->modes & SAMPLE_ENVELOPE)
			{
				smp->env_target[j] = 16448 * h[43 + j];
				float t = env_time_table[rates[j]];
				if (t == 0.f)
				{
					_WM_ERROR_NEW("%s: Warning: found invalid envelope(%lu) rate setting in %s. Using %f instead.",
						"_WM_load_gus_pat", (unsigned long)j, filename, double(env_time_table[63]));
					t = env_time_table[63];
				}
				smp->env_rate[j] = EnvRate(t);
			}
			else
			{
				smp->env_target[j] = WM_ENV_FULL;
				smp->env_rate[j] = EnvRate(env_time_table[63]);
			}
		}
		smp->env_target[6] = 0;
		smp->env_rate[6] = EnvRate(env_time_table[63]);
		pos += 96;
		uint32_t length = smp->data_length;
		if (length > size - pos)
		{
			return fail(WM_ERR_CORUPT, "(sample data past the end of the file)", first);
		}
		if (_WM_convert_sample(buf + pos, smp) == -1)
		{
			return fail(-1, nullptr, first);
		}
		pos += length;
		smp->loop_start = (smp->loop_start << 10) + ((smp->loop_fraction & 0x0F) << 6);
		smp->loop_end = (smp->loop_end << 10) + ((smp->loop_fraction & 0xF0) >> 4 << 6);
		uint32_t datalen = smp->data_length << 10;
		// Fractions never carry a loop point past the data.
		if (smp->loop_end > datalen) smp->loop_end = datalen;
		if (smp->loop_start > smp->loop_end) smp->loop_start = smp->loop_end;
		smp->loop_size = smp->loop_end - smp->loop_start;
		smp->data_length = datalen;
		// A loop of no length cannot be played round; such a sample plays once.
		if (smp->loop_size == 0)
		{
			smp->modes &= uint8_t(~SAMPLE_LOOP);
		}
	}
	free(buf);
	return first;
}
