// The SIMD-oriented Fast Mersenne Twister with Mersenne exponent 607: the generator behind every
// named random stream. The state lives in FRandom (m_random.h); this header holds the parameter set
// and the 128-bit recursion step, written in plain 32-bit lanes so that every machine computes the
// same outputs bit for bit. Changing any constant here changes every demo and savegame.

#ifndef SFMT_H
#define SFMT_H

#include <cstdint>

namespace SFMT
{
	enum
	{
		MEXP = 607,
		N = MEXP / 128 + 1,		// 128-bit words of state: 5
		N32 = N * 4,			// the same state as 32-bit words: 20
		N64 = N * 2,			// and as 64-bit words: 10

		POS1 = 2,				// distance to the middle term of the recursion
		SL1 = 15,				// left shift of each 32-bit lane of the last word
		SL2 = 3,				// left shift of the first word as one 128-bit number, in bytes
		SR1 = 13,				// right shift of each 32-bit lane of the middle word
		SR2 = 3,				// right shift of the next-to-last word as one 128-bit number, in bytes
	};

	const uint32_t MSK1 = 0xfdff37ffu;
	const uint32_t MSK2 = 0xef7f3f7du;
	const uint32_t MSK3 = 0xff777b7du;
	const uint32_t MSK4 = 0x7ff7fb2fu;

	// Parity words for period certification.
	const uint32_t PARITY1 = 0x00000001u;
	const uint32_t PARITY2 = 0x00000000u;
	const uint32_t PARITY3 = 0x00000000u;
	const uint32_t PARITY4 = 0x5986f054u;
}

// One 128-bit word of the state; u[0] holds the least significant 32 bits.
union w128_t
{
	uint32_t u[4];
	uint64_t u64[2];
};

namespace SFMT
{
	// in shifted left as one 128-bit number by SL2 bytes.
	inline void lshift128(w128_t &out, const w128_t &in)
	{
		const int shift = SL2 * 8;
		uint64_t th = (uint64_t(in.u[3]) << 32) | in.u[2];
		uint64_t tl = (uint64_t(in.u[1]) << 32) | in.u[0];
		uint64_t oh = (th << shift) | (tl >> (64 - shift));
		uint64_t ol = tl << shift;
		out.u[0] = uint32_t(ol);
		out.u[1] = uint32_t(ol >> 32);
		out.u[2] = uint32_t(oh);
		out.u[3] = uint32_t(oh >> 32);
	}

	// in shifted right as one 128-bit number by SR2 bytes.
	inline void rshift128(w128_t &out, const w128_t &in)
	{
		const int shift = SR2 * 8;
		uint64_t th = (uint64_t(in.u[3]) << 32) | in.u[2];
		uint64_t tl = (uint64_t(in.u[1]) << 32) | in.u[0];
		uint64_t oh = th >> shift;
		uint64_t ol = (tl >> shift) | (th << (64 - shift));
		out.u[0] = uint32_t(ol);
		out.u[1] = uint32_t(ol >> 32);
		out.u[2] = uint32_t(oh);
		out.u[3] = uint32_t(oh >> 32);
	}

	// One step of the recursion: r = a ^ (a << SL2) ^ ((b >> SR1) & MSK) ^ (c >> SR2) ^ (d << SL1).
	// r may be the same object as a.
	inline void do_recursion(w128_t &r, const w128_t &a, const w128_t &b, const w128_t &c, const w128_t &d)
	{
		static const uint32_t msk[4] = { MSK1, MSK2, MSK3, MSK4 };
		w128_t x, y;
		lshift128(x, a);
		rshift128(y, c);
		for (int j = 0; j < 4; j++)
		{
			r.u[j] = a.u[j] ^ x.u[j] ^ ((b.u[j] >> SR1) & msk[j]) ^ y.u[j] ^ (d.u[j] << SL1);
		}
	}
}

#endif
