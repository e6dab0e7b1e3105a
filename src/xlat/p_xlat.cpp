// Translation at load: a classic line's type, flags and tag and a classic sector's type become the
// engine's special, arguments, activation, line flags and sector type through the tables of the
// loaded translator file.

#include <string.h>

#include "xlat.h"
#include "mapdata.h"
#include "m_swap.h"
#include "p_tags.h"
#include "r_defs.h"
#include "basictypes.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"

//==========================================================================
//
// Argument expressions
//
//==========================================================================

// The grammar only stores well-formed code; an unknown operation still ends the walk safely.
static const int *EvalExpr(int *dest, const int *xnode, FXlatExprState *state)
{
	int op = *xnode;
	if (op < 0 || op >= XEXP_COUNT)
	{
		*dest = 0;
		return xnode - 1;
	}
	return XlatExprEval[op](dest, xnode, state);
}

// Evaluates the two operands of the binary operation at xnode: the right one's code ends just
// before the operation, the left one's just before the right one's.
static const int *EvalOperands(int &a, int &b, const int *xnode, FXlatExprState *state)
{
	const int *next = EvalExpr(&b, xnode - 1, state);
	return EvalExpr(&a, next, state);
}

static void Div0Check(int &a, int &b, const FXlatExprState *state)
{
	if (b == 0)
	{
		Printf("Xlat: Division by 0 for line type %d\n", state->classicType);
		a = 0;
		b = 1;
	}
}

const int *Expr_Const(int *dest, const int *xnode, FXlatExprState *)
{
	*dest = xnode[-1];
	return xnode - 2;
}

const int *Expr_Tag(int *dest, const int *xnode, FXlatExprState *state)
{
	*dest = state->lineTag;
	state->constantOnly = false;
	return xnode - 1;
}

// Sums and products wrap at 32 bits, computed unsigned so that no overflow is undefined.
const int *Expr_Add(int *dest, const int *xnode, FXlatExprState *state)
{
	int a, b;
	const int *next = EvalOperands(a, b, xnode, state);
	*dest = int(unsigned(a) + unsigned(b));
	return next;
}

const int *Expr_Sub(int *dest, const int *xnode, FXlatExprState *state)
{
	int a, b;
	const int *next = EvalOperands(a, b, xnode, state);
	*dest = int(unsigned(a) - unsigned(b));
	return next;
}

const int *Expr_Mul(int *dest, const int *xnode, FXlatExprState *state)
{
	int a, b;
	const int *next = EvalOperands(a, b, xnode, state);
	*dest = int(unsigned(a) * unsigned(b));
	return next;
}

const int *Expr_Div(int *dest, const int *xnode, FXlatExprState *state)
{
	int a, b;
	const int *next = EvalOperands(a, b, xnode, state);
	Div0Check(a, b, state);
	*dest = XlatDivide(a, b);
	return next;
}

const int *Expr_Mod(int *dest, const int *xnode, FXlatExprState *state)
{
	int a, b;
	const int *next = EvalOperands(a, b, xnode, state);
	Div0Check(a, b, state);
	*dest = XlatRemainder(a, b);
	return next;
}

const int *Expr_And(int *dest, const int *xnode, FXlatExprState *state)
{
	int a, b;
	const int *next = EvalOperands(a, b, xnode, state);
	*dest = a & b;
	return next;
}

const int *Expr_Or(int *dest, const int *xnode, FXlatExprState *state)
{
	int a, b;
	const int *next = EvalOperands(a, b, xnode, state);
	*dest = a | b;
	return next;
}

const int *Expr_Xor(int *dest, const int *xnode, FXlatExprState *state)
{
	int a, b;
	const int *next = EvalOperands(a, b, xnode, state);
	*dest = a ^ b;
	return next;
}

const int *Expr_Neg(int *dest, const int *xnode, FXlatExprState *state)
{
	int a;
	const int *next = EvalExpr(&a, xnode - 1, state);
	*dest = int(0u - unsigned(a));
	return next;
}

const XlatExprEvalFunc XlatExprEval[XEXP_COUNT] =
{
	Expr_Const,
	Expr_Tag,
	Expr_Add,
	Expr_Sub,
	Expr_Mul,
	Expr_Div,
	Expr_Mod,
	Expr_And,
	Expr_Or,
	Expr_Xor,
	Expr_Neg,
};

//==========================================================================
//
// Lines
//
//==========================================================================

// The activation bit of an activation type; impacts and crossings by anything both become impact
// plus projectile crossing.
static DWORD ActivationOf(DWORD flags)
{
	DWORD activation = 1u << GET_SPAC(int(flags));
	if (activation == SPAC_AnyCross || activation == SPAC_Impact)
	{
		activation = SPAC_Impact | SPAC_PCross;
	}
	return activation;
}

// A generalized type: the first range that encloses it decides; false when none does.
static bool TranslateFrap(line_t *ld, unsigned special, int tag, DWORD newflags, bool passthrough)
{
	for (int i = 0; i < NumFrapish; i++)
	{
		const FFrapTranslator &frap = Frapish[i];
		if (special < frap.firstType || special > frap.lastType)
		{
			continue;
		}

		ld->special = frap.engineSpecial;
		DWORD activation;
		switch (special & 7)
		{
		case 0: case 1:
			activation = SPAC_Cross;
			break;
		case 2: case 3: case 6: case 7:
			activation = passthrough ? SPAC_UseThrough : SPAC_Use;
			break;
		default:
			activation = SPAC_Impact;
			break;
		}
		if (special & 1)
		{
			newflags |= ML_REPEAT_SPECIAL;
		}

		ld->args[0] = tag;
		ld->args[1] = ld->args[2] = ld->args[3] = ld->args[4] = 0;

		for (const FFrapArg &arg : frap.argLines)
		{
			int result = 0;
			bool found = false;
			if (arg.useConstant)
			{
				result = arg.constant;
				found = true;
			}
			else
			{
				unsigned bits = special & arg.filterMask;
				for (int j = 0; j < arg.listLength; j++)
				{
					if (arg.filters[j] == bits)
					{
						result = arg.results[j];
						found = true;
					}
				}
			}
			if (!found)
			{
				continue;
			}
			if (arg.target == FRAPTARGET_Flags)
			{
				// The six flag bits from the repeatable bit up.
				int value = int(newflags >> 9) & 0x3F;
				value = arg.orMode ? (value | result) : result;
				newflags = (newflags & ~0x7E00u) | (DWORD(value & 0x3F) << 9);
			}
			else
			{
				int &target = ld->args[arg.target + 1];
				target = arg.orMode ? (target | result) : result;
			}
		}

		// Doors worked by hand open the sector behind the line: the tag only names the light.
		if ((special & 6) == 6)
		{
			if (ld->special == 202)
			{
				ld->args[2] |= 0x80;
			}
			else
			{
				ld->args[0] = 0;
			}
		}

		ld->flags = newflags;
		if ((newflags & ML_MONSTERSCANACTIVATE) && activation == SPAC_Cross)
		{
			activation = SPAC_AnyCross;
		}
		ld->activation = activation;
		return true;
	}
	return false;
}

void P_TranslateLineDef(line_t *ld, maplinedef_t *mld, int lineindexforid)
{
	unsigned special = WORD(LittleShort(mld->special));
	int tag = SWORD(LittleShort(mld->tag));
	DWORD flags = WORD(LittleShort(mld->flags));

	if (LastTranslator.IsEmpty())
	{
		// No translator was loaded (a map read outside the level set-up): the flags that both
		// numberings share pass unchanged and the special is dropped.
		if (lineindexforid >= 0)
		{
			tagManager.AddLineID(lineindexforid, tag);
		}
		ld->special = 0;
		ld->flags = flags & 0x1FF;
		ld->activation = 0;
		memset(ld->args, 0, sizeof(ld->args));
		return;
	}

	// Mask entries take bits away before any bit is translated.
	DWORD kept = flags;
	for (int i = 0; i < 16; i++)
	{
		if ((flags & (1u << i)) && LineFlagTranslations[i].isMask)
		{
			kept &= DWORD(LineFlagTranslations[i].newValue);
		}
	}

	DWORD newflags = 0;
	bool passthrough = false;
	for (int i = 0; i < 16; i++)
	{
		if (!(kept & (1u << i)) || LineFlagTranslations[i].isMask)
		{
			continue;
		}
		switch (LineFlagTranslations[i].newValue)
		{
		case XLATFLAG_PassThrough:
			passthrough = true;
			break;
		case XLATFLAG_Translucent75:
			ld->Alpha = 0xC000;
			break;
		case XLATFLAG_Translucent25:
			ld->Alpha = 0x4000;
			break;
		default:
			newflags |= DWORD(LineFlagTranslations[i].newValue);
			break;
		}
	}

	if (lineindexforid >= 0)
	{
		tagManager.AddLineID(lineindexforid, tag);
	}

	if (special == 0)
	{
		ld->special = 0;
		ld->flags = newflags;
		ld->activation = 0;
		ld->args[0] = tag;
		ld->args[1] = ld->args[2] = ld->args[3] = ld->args[4] = 0;
		return;
	}

	if (special < SimpleLineTranslations.Size() && SimpleLineTranslations[special].special != 0)
	{
		const FLineTrans &linetrans = SimpleLineTranslations[special];
		FXlatExprState state = { int(special), tag, true };

		ld->special = linetrans.special;
		newflags |= DWORD(linetrans.flags & 0x1F) << 9;
		if (linetrans.flags & XLATF_FirstSideOnly)
		{
			newflags |= ML_FIRSTSIDEONLY;
		}
		ld->activation = ActivationOf(newflags);
		newflags &= ~DWORD(ML_SPAC_MASK);
		if (passthrough && ld->activation == SPAC_Use)
		{
			ld->activation = SPAC_UseThrough;
		}

		for (int i = 0; i < 5; i++)
		{
			switch ((linetrans.flags >> (XLATF_ArgKindShift + 2 * i)) & 3)
			{
			case XLATARG_Tag:
				ld->args[i] = tag;
				break;
			case XLATARG_Expression:
				EvalExpr(&ld->args[i], &XlatExpressions[linetrans.args[i]], &state);
				break;
			default:
				ld->args[i] = linetrans.args[i];
				break;
			}
		}

		// Monsters never use secret lines: that would give them away.
		if ((newflags & ML_SECRET) && (ld->activation & (SPAC_Use | SPAC_UseThrough)))
		{
			newflags &= ~DWORD(ML_MONSTERSCANACTIVATE);
		}
		ld->flags = newflags;
		return;
	}

	if (TranslateFrap(ld, special, tag, newflags, passthrough))
	{
		return;
	}

	ld->special = 0;
	ld->flags = newflags;
	ld->activation = 0;
	memset(ld->args, 0, sizeof(ld->args));
}

//==========================================================================
//
// Sectors
//
//==========================================================================

int P_TranslateSectorSpecial(int special)
{
	int high = 0;

	// The bit fields from the last declared to the first.
	for (int i = int(SectorMasks.Size()) - 1; i >= 0; i--)
	{
		const FSectorMask &mask = SectorMasks[i];
		int bits = special & mask.bits;
		if (bits == 0)
		{
			continue;
		}
		special &= ~bits;
		if (mask.direction == 1)
		{
			high |= int(unsigned(bits) << mask.amount);
		}
		else if (mask.direction == -1)
		{
			high |= bits >> mask.amount;
		}
		else if (mask.amount != 1)
		{
			high |= bits;
		}
	}

	if (unsigned(special) >= SectorTranslations.Size())
	{
		return special | high;
	}
	const FSectorTrans &trans = SectorTranslations[special];
	if (trans.allowBits || high == 0)
	{
		return high | trans.engineType;
	}
	return high;
}
