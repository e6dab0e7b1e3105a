// The engine's printf. Everything of one call lives on its stack: digits, exponent and prefix are
// built in fixed buffers, and padding is written straight from constant tables in pieces of at
// most 16 characters, so a conversion costs a handful of output calls and no allocation of its
// own. Floating-point digits come from dtoa and go back to it at the end of their conversion.

#include <clocale>
#include <stdint.h>
#include <string.h>
#include "qstrformat.h"
#include "gdtoa/gdtoa.h"

namespace StringFormat
{
	// Both digit tables are indexed by the low bits of a value. Octal and binary use them too,
	// since a mask of 7 or 1 reaches just the leading entries.
	static const char hexits[16 + 1] = "0123456789abcdef";
	static const char HEXits[16 + 1] = "0123456789ABCDEF";
	// The two pad tables hold 16 characters, and the callers below pass that 16 as padsize. The
	// figures must agree, or the padding would run past the table.
	static const char spaces[16 + 1] = "                ";
	static const char zeroes[16 + 1] = "0000000000000000";

	// All of these share one int, so each needs its own bit. The marks carry results from the
	// conversion cases to the common assembly step: F_SIGNED permits a sign, and F_FPT selects the
	// floating-point body.
	enum
	{
		// Flags given in the format.
		F_MINUS = 1,
		F_PLUS = 2,
		F_ZERO = 4,
		F_BLANK = 8,
		F_HASH = 16,

		// Marks set while converting.
		F_SIGNED = 32,
		F_NEGATIVE = 64,
		F_ZEROVALUE = 128,
		F_FPT = 256,
	};

	// DEFAULT, hh and h fetch an int argument; the others fetch a 64-bit one.
	enum ESize
	{
		DEFAULT,
		SIZE_hh,
		SIZE_h,
		SIZE_l,
		SIZE_ll,	// also written I64
		SIZE_I,
		SIZE_t,
		SIZE_z,
	};

	// A gap of 40 goes out as 16, 16 and 8. Zero or a negative gap writes nothing, so callers may
	// pass a plain difference such as precision - ndig without testing it.
	static int writepad(OutputFunc output, void *data, const char *pad, int padsize, int spaceToFill)
	{
		int len = 0;
		while (spaceToFill > 0)
		{
			int count = spaceToFill > padsize ? padsize : spaceToFill;
			spaceToFill -= count;
			len += output(data, pad, count);
		}
		return len;
	}

	// Writes up to count characters of [p, ep), then pads with the rest of count.
	static int printandpad(OutputFunc output, void *data, const char *p, const char *ep, int count, const char *with, int padsize)
	{
		int len = 0;
		ptrdiff_t avail = ep - p;
		// With the digits "15" and a count of 4, m is 2 and two pad characters follow. A count of
		// zero or less writes neither text nor padding.
		int m = avail < count ? int(avail) : count;
		if (m > 0)
		{
			len += output(data, p, m);
		}
		else
		{
			m = 0;
		}
		return len + writepad(output, data, with, padsize, count - m);
	}

	// The exponent text: the letter, its sign and at least two digits.
	static int exponent(char *p0, int expo, int fmtch)
	{
		char *p = p0;
		char expbuf[12];
		char *t = expbuf + sizeof(expbuf);

		*p++ = char(fmtch);
		unsigned int mag;
		if (expo < 0)
		{
			// Negating as unsigned is defined for the lowest int too.
			mag = 0u - unsigned(expo);
			*p++ = '-';
		}
		else
		{
			mag = unsigned(expo);
			*p++ = '+';
		}
		// Digits come out lowest first, so they are stored backwards from the end of expbuf and
		// copied forwards afterwards. For -5 this makes "5", the next test puts a 0 before it, and
		// the result is e-05.
		do
		{
			*--t = char('0' + mag % 10);
			mag /= 10;
		} while (mag != 0);
		if (expbuf + sizeof(expbuf) - t < 2) *--t = '0';
		while (t < expbuf + sizeof(expbuf)) *p++ = *t++;
		return int(p - p0);
	}

	// Reads a run of decimal digits, saturating instead of overflowing.
	static int readnumber(const char *&c)
	{
		int value = 0;
		while (*c >= '0' && *c <= '9')
		{
			int digit = *c++ - '0';
			// The limit is tested before multiplying, so the product cannot overflow. From
			// 214748364, the digit 7 still gives 2147483647, while an 8 saturates.
			value = value > (0x7fffffff - digit) / 10 ? 0x7fffffff : value * 10 + digit;
		}
		return value;
	}

	// Each turn of the loop prints the literal text since base, parses one conversion, lets its
	// case describe the result in obuff, bufflen and the flags, and then assembles it in one
	// shared place. A new conversion therefore has to fill those variables and leave the printing
	// to the end. base must point at the next unprinted literal character whenever the loop
	// continues.
	int VWorker(OutputFunc output, void *data, const char *fmt, va_list arglist)
	{
		const char *c = fmt;
		const char *base = fmt;
		int len = 0;

		for (;;)
		{
			while (*c != 0 && *c != '%') ++c;
			if (*c == 0)
			{
				// The last run goes out even when it is empty.
				return len + output(data, base, int(c - base));
			}
			if (c != base)
			{
				len += output(data, base, int(c - base));
			}
			++c;	// past the '%'

			int flags = 0;
			int width = -1;
			int precision = -1;
			ESize size = DEFAULT;

			// Flags may come in any order and may repeat. A leading 0 is taken here as a flag,
			// which is why a width starts with 1 to 9.
			for (;; ++c)
			{
				if (*c == '-') flags |= F_MINUS;
				else if (*c == '+') flags |= F_PLUS;
				else if (*c == '0') flags |= F_ZERO;
				else if (*c == ' ') flags |= F_BLANK;
				else if (*c == '#') flags |= F_HASH;
				else break;
			}

			if (*c == '*')
			{
				++c;
				width = va_arg(arglist, int);
				if (width < 0)
				{
					flags |= F_MINUS;
					// INT32_MIN has no positive counterpart in an int, so it becomes the largest
					// width.
					width = width == INT32_MIN ? 0x7fffffff : -width;
				}
			}
			else if (*c >= '1' && *c <= '9')
			{
				width = readnumber(c);
			}

			// Minus overrides zero and plus overrides blank. This waits until the width is read
			// because a negative '*' width also sets F_MINUS.
			if (flags & F_MINUS) flags &= ~F_ZERO;
			if (flags & F_PLUS) flags &= ~F_BLANK;

			if (*c == '.')
			{
				++c;
				if (*c == '*')
				{
					++c;
					precision = va_arg(arglist, int);
					if (precision < 0) precision = -1;
				}
				else
				{
					// A '.' without digits reads as precision 0, which differs from the -1 that
					// stands for no precision.
					precision = readnumber(c);
				}
			}

			if (*c == 'h')
			{
				++c;
				if (*c == 'h') { ++c; size = SIZE_hh; }
				else size = SIZE_h;
			}
			else if (*c == 'l')
			{
				++c;
				if (*c == 'l') { ++c; size = SIZE_ll; }
				else size = SIZE_l;
			}
			else if (*c == 'I')
			{
				++c;
				if (*c == '6')
				{
					++c;
					if (*c == '4') { ++c; size = SIZE_ll; }
				}
				else
				{
					size = SIZE_I;
				}
			}
			else if (*c == 't')
			{
				++c;
				size = SIZE_t;
			}
			else if (*c == 'z')
			{
				++c;
				size = SIZE_z;
			}

			const char type = *c;
			if (type == 0)
			{
				// The format ends inside a conversion: it prints nothing.
				base = c;
				continue;
			}
			++c;
			if (type == '%')
			{
				// The next literal run starts at this '%' and prints it.
				base = c - 1;
				continue;
			}
			base = c;

			// The longest integer is a 64-bit value in base 2, 64 digits, so 80 characters are
			// enough. Precision zeros are written separately and never stored here, whatever the
			// precision.
			char intbuf[80];
			char prefix[3];
			char expbuf[8];
			const char *obuff = nullptr;	// the body
			long long bufflen = 0;			// wide: a floating-point body grows with the precision
			int precisionzeros = 0;
			int prefixlen = 0;
			const char *digits = hexits;
			char signchar = 0;
			char prefixchar = 0;
			char decimal_point = '.';
			int expchar = 'e';
			int expsize = 0;
			int ndig = 0;
			int expt = 0;
			char *dtoaresult = nullptr;

			switch (type)
			{
			case 'p':
			case 'X':
				digits = HEXits;
				/* fall through */
			case 'd': case 'i': case 'u': case 'o': case 'x': case 'B':
			{
				uint64_t int64arg = 0;
				uint32_t intarg = 0;
				bool is64;
				int radixbits = type == 'o' ? 3 : type == 'B' ? 1 : 4;
				bool decimal = type == 'd' || type == 'i' || type == 'u';
				bool issigned = type == 'd' || type == 'i';

				if (type == 'p')
				{
					int64arg = uint64_t(uintptr_t(va_arg(arglist, void *)));
					is64 = true;
					// A precision given in the format is overridden here, so leading zeros fill
					// the pointer up to 16 digits.
					precision = 16;
				}
				else if (size == SIZE_l || size == SIZE_ll || size == SIZE_I || size == SIZE_t || size == SIZE_z)
				{
					int64arg = va_arg(arglist, unsigned long long);
					is64 = true;
				}
				else
				{
					int32_t v = va_arg(arglist, int);
					// The value is narrowed with its sign and then widened again: %hhu with 200
					// becomes -56 and prints 4294967240.
					if (size == SIZE_hh) v = int8_t(v);
					else if (size == SIZE_h) v = int16_t(v);
					intarg = uint32_t(v);
					is64 = false;
				}
				// The default of 1 makes a zero print as "0". An explicit precision of 0 makes a
				// zero print no digit at all.
				if (precision < 0) precision = 1;

				// Digits are stored backwards from the end of intbuf, so the finished text starts
				// at ibuff and needs no reversing.
				char *ibuff = intbuf + sizeof(intbuf);
				bool done = false;
				if (is64)
				{
					if (int64arg == 0)
					{
						// The digit loops would yield nothing for zero, so done skips them. The
						// mark also keeps the '#' prefix away from a zero.
						flags |= F_ZEROVALUE;
						done = true;
					}
					else
					{
						if (issigned)
						{
							if (int64_t(int64arg) < 0)
							{
								flags |= F_NEGATIVE;
								// Unsigned subtraction gives the right magnitude even for the
								// lowest 64-bit value, 9223372036854775808.
								int64arg = 0 - int64arg;
							}
							flags |= F_SIGNED;
						}
						// 64-bit division only while the value needs it.
						if (decimal)
						{
							// For 4294967296 this stores the 6 and leaves 429496729, which the
							// 32-bit loop below finishes.
							while (int64arg > 0x7fffffff)
							{
								*--ibuff = char('0' + int64arg % 10);
								int64arg /= 10;
							}
						}
						else
						{
							while (int64arg > 0xffffffff)
							{
								*--ibuff = digits[int64arg & ((1u << radixbits) - 1)];
								int64arg >>= radixbits;
							}
						}
						intarg = uint32_t(int64arg);
					}
				}
				else
				{
					if (intarg == 0)
					{
						flags |= F_ZEROVALUE;
						done = true;
					}
					else if (issigned)
					{
						if (int32_t(intarg) < 0)
						{
							flags |= F_NEGATIVE;
							intarg = 0u - intarg;
						}
						flags |= F_SIGNED;
					}
				}
				if (!done)
				{
					if (decimal)
					{
						// The remainder of a 64-bit value is zero once its low digits are out.
						while (intarg != 0)
						{
							*--ibuff = char('0' + intarg % 10);
							intarg /= 10;
						}
					}
					else
					{
						while (intarg != 0)
						{
							*--ibuff = digits[intarg & ((1u << radixbits) - 1)];
							intarg >>= radixbits;
						}
					}
				}
				else if (precision != 0)
				{
					*--ibuff = '0';
				}
				obuff = ibuff;
				bufflen = int(intbuf + sizeof(intbuf) - ibuff);

				if ((flags & F_HASH) && !(flags & F_ZEROVALUE))
				{
					if (type == 'o')
					{
						// Octal's '#' only has to ensure a leading 0. The value 8 gives "10" and
						// gets a 0 in front; with %#.3o the precision zero already supplies it.
						// signchar is free to carry it, as octal never sets F_SIGNED.
						if (bufflen >= precision) signchar = '0';
					}
					else if (type == 'x') prefixchar = 'x';
					else if (type == 'X' || type == 'p') prefixchar = 'X';
					else if (type == 'B') prefixchar = '!';
				}
				precisionzeros = precision > bufflen ? int(precision - bufflen) : 0;
				break;
			}

			case 'c':
				intbuf[0] = char(va_arg(arglist, int));
				obuff = intbuf;
				bufflen = 1;
				break;

			case 's':
			{
				const char *str = va_arg(arglist, const char *);
				if (str == nullptr)
				{
					obuff = "(null)";
					bufflen = 6;
				}
				else
				{
					obuff = str;
					if (precision < 0)
					{
						bufflen = int(strlen(str));
					}
					else
					{
						// The search stops after precision characters, so a string cut by its
						// precision needs no terminator.
						const void *end = memchr(str, 0, size_t(precision));
						bufflen = end != nullptr ? int(static_cast<const char *>(end) - str) : precision;
					}
				}
				break;
			}

			case 'n':
				// Format strings may come from data, so %n stores nothing; its argument is
				// still taken so that later conversions stay in step.
				(void)va_arg(arglist, void *);
				break;

			case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
			{
				if (type == 'f' || type == 'F')
				{
					expchar = 0;
				}
				else if (type == 'e' || type == 'E')
				{
					expchar = type;
					// For %e the precision becomes a count of significant digits, one before the
					// point and the rest after it. The default of 6 decimals is therefore 7.
					precision = precision < 0 ? 7 : precision < 0x7fffffff ? precision + 1 : precision;
				}
				else
				{
					expchar = type - ('g' - 'e');
					if (precision == 0) precision = 1;
				}
				if (precision < 0) precision = 6;

				double number = va_arg(arglist, double);
				int signflag;
				char *dtoaend;
				// Mode 2 asks for that many significant digits, mode 3 for that many digits after
				// the point. dtoa drops trailing zeros and puts the position of the point in expt:
				// 1500 gives "15" and 4, 0.05 gives "5" and -1.
				dtoaresult = dtoa(number, expchar ? 2 : 3, precision, &expt, &signflag, &dtoaend);
				ndig = int(dtoaend - dtoaresult);
				obuff = dtoaresult;

				const char *dp = localeconv()->decimal_point;
				decimal_point = dp != nullptr && dp[0] != 0 ? dp[0] : '.';

				flags |= F_SIGNED;
				if (signflag) flags |= F_NEGATIVE;
				bool upper = type == 'F' || type == 'E' || type == 'G';
				// dtoa reports infinity and NaN with the position 9999. Both print as words, so
				// zero padding is switched off, and a NaN also loses its sign.
				if (expt == 9999)
				{
					if (*dtoaresult == 'N')
					{
						obuff = upper ? "NAN" : "nan";
						flags &= ~F_SIGNED;
					}
					else
					{
						obuff = upper ? "INF" : "inf";
					}
					bufflen = 3;
					flags &= ~F_ZERO;
				}
				else
				{
					flags |= F_FPT;
					if (type == 'g' || type == 'G')
					{
						// %g uses plain notation when the decimal exponent, expt - 1, is at least
						// -4 and below the precision. At the default 6, 1500 prints plainly, while
						// 1234567 has expt 7 and prints as 1.23457e+06.
						if (expt > -4 && expt <= precision)
						{
							expchar = 0;
							// From here precision counts digits after the point. Without '#' only
							// the digits dtoa returned are kept: 0.00012 has 2 digits and expt -3,
							// giving 5 decimals; 1500 gives -2, clamped to 0.
							precision = (flags & F_HASH) ? precision - expt : ndig - expt;
							if (precision < 0) precision = 0;
						}
						else if (!(flags & F_HASH))
						{
							precision = ndig;
						}
					}
					if (expchar)
					{
						expsize = exponent(expbuf, expt - 1, expchar);
						// bufflen must equal what the assembly step prints for this body, since
						// the width padding is worked out from it before any digit is written.
						bufflen = expsize + (long long)precision;
						if (precision > 1 || (flags & F_HASH)) ++bufflen;
					}
					else
					{
						bufflen = expt > 0 ? expt : 1;
						if (precision > 0 || (flags & F_HASH)) bufflen += precision + 1LL;
					}
				}
				break;
			}

			default:
				// Unknown conversions take no argument and print only the width padding.
				break;
			}

			// Assemble: sign and prefix, padding, precision zeros, body, trailing padding.
			if (flags & F_SIGNED)
			{
				if (flags & F_NEGATIVE) signchar = '-';
				else if (flags & F_PLUS) signchar = '+';
				else if (flags & F_BLANK) signchar = ' ';
			}
			if (signchar != 0) prefix[prefixlen++] = signchar;
			if (prefixchar != 0)
			{
				prefix[prefixlen++] = '0';
				prefix[prefixlen++] = prefixchar;
			}

			long long total = prefixlen + (long long)precisionzeros + bufflen;
			bool prefixdone = false;
			// Zero padding goes between sign and digits, so the prefix is written first: %05d of
			// -42 prints -0042. With space padding the prefix has to follow the padding instead.
			if ((flags & (F_ZERO | F_MINUS)) == F_ZERO && prefixlen > 0)
			{
				len += output(data, prefix, prefixlen);
				prefixdone = true;
			}
			if (!(flags & F_MINUS) && total < width)
			{
				len += writepad(output, data, (flags & F_ZERO) ? zeroes : spaces, 16, int(width - total));
			}
			if (!prefixdone && prefixlen > 0)
			{
				len += output(data, prefix, prefixlen);
			}
			len += writepad(output, data, zeroes, 16, precisionzeros);

			if (!(flags & F_FPT))
			{
				if (bufflen > 0) len += output(data, obuff, int(bufflen));
			}
			else
			{
				const char *dend = dtoaresult + ndig;
				if (expchar)
				{
					if (precision > 1 || (flags & F_HASH))
					{
						intbuf[0] = dtoaresult[0];
						intbuf[1] = decimal_point;
						len += output(data, intbuf, 2);
						len += output(data, dtoaresult + 1, ndig - 1);
						// dtoa left out the trailing zeros, so they are put back here.
						len += writepad(output, data, zeroes, 16, precision - ndig);
					}
					else
					{
						len += output(data, dtoaresult, 1);
					}
					len += output(data, expbuf, expsize);
				}
				else if (expt > 0)
				{
					// For 1500 this prints "15" and two zeros. after then equals dend, so all the
					// decimals are padding.
					len += printandpad(output, data, dtoaresult, dend, expt, zeroes, 16);
					if (precision > 0 || (flags & F_HASH))
					{
						len += output(data, &decimal_point, 1);
					}
					const char *after = ndig > expt ? dtoaresult + expt : dend;
					len += printandpad(output, data, after, dend, precision, zeroes, 16);
				}
				else
				{
					len += output(data, zeroes, 1);
					if (precision > 0 || (flags & F_HASH))
					{
						len += output(data, &decimal_point, 1);
					}
					// For 0.05 at precision 6 this writes the one zero after the point, and the
					// next call prints the 5 and four more zeros.
					len += writepad(output, data, zeroes, 16, -expt);
					len += printandpad(output, data, dtoaresult, dend, precision + expt, zeroes, 16);
				}
			}

			if ((flags & F_MINUS) && total < width)
			{
				len += writepad(output, data, spaces, 16, int(width - total));
			}
			// Each path of a floating-point conversion comes through here, so the digits must not
			// be used after this line.
			if (dtoaresult != nullptr) freedtoa(dtoaresult);
		}
	}

	int Worker(OutputFunc output, void *data, const char *fmt, ...)
	{
		va_list arglist;
		va_start(arglist, fmt);
		int len = VWorker(output, data, fmt, arglist);
		va_end(arglist);
		return len;
	}
}

struct myvsnprintf_state
{
	char *buffer;
	size_t maxlen;		// characters that may be stored, the terminator excluded
	size_t curlen;		// characters stored so far
	int ideallen;		// every character offered, saturating
};

// Once the buffer is full, pieces are still counted in ideallen but no longer stored, which is how
// the full length is known after a cut.
static int myvsnprintf_helper(void *data, const char *cstr, int cstr_len)
{
	myvsnprintf_state *state = static_cast<myvsnprintf_state *>(data);

	// Subtracting on the left keeps the test itself from overflowing.
	if (0x7fffffff - cstr_len < state->ideallen) state->ideallen = 0x7fffffff;
	else state->ideallen += cstr_len;

	if (state->curlen + cstr_len > state->maxlen)
	{
		cstr_len = int(state->maxlen - state->curlen);
	}
	if (cstr_len > 0)
	{
		memcpy(state->buffer + state->curlen, cstr, cstr_len);
		state->curlen += cstr_len;
	}
	return cstr_len;
}

// With a size of 0 the buffer is never touched, so such a call just measures the text.
int myvsnprintf(char *buffer, size_t size, const char *format, va_list argptr)
{
	size_t capacity = size != 0 ? size - 1 : 0;
	bool terminate = size != 0;
	if (capacity > 0x7fffffff)
	{
		// A size this large is a caller's mistake: write nothing rather than run off the end.
		capacity = 0;
		terminate = false;
	}
	myvsnprintf_state state = { buffer, capacity, 0, 0 };
	StringFormat::VWorker(myvsnprintf_helper, &state, format, argptr);
	if (terminate) buffer[state.curlen] = 0;
	return state.ideallen;
}

int mysnprintf(char *buffer, size_t size, const char *format, ...)
{
	va_list argptr;
	va_start(argptr, format);
	int len = myvsnprintf(buffer, size, format, argptr);
	va_end(argptr);
	return len;
}
