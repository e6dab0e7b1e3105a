// A small assembler for compiled level-script modules: the tests write p-codes with their operands,
// scripts, functions, strings and variables, and get the bytes of a module in one of the layouts
// the loader reads (classic, chunked, compact, or chunked and compact wrapped in a classic header).
#ifndef TESTS_SUPPORT_ACSASSEMBLER_H
#define TESTS_SUPPORT_ACSASSEMBLER_H

#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

#include "files.h"
#include "p_acs.h"

namespace testsupport
{

class AcsAssembler
{
public:
	enum Form { Classic, Chunked, Compact, WrappedChunked, WrappedCompact };

	explicit AcsAssembler(Form form = Chunked) : form(form)
	{
		// The header, then padding so every module is at least 32 bytes; code starts at 32.
		code.assign(32, 0);
	}

	bool IsCompact() const { return form == Compact || form == WrappedCompact; }
	uint32_t Here() const { return uint32_t(code.size()); }

	// A p-code number in the module's encoding.
	AcsAssembler &Op(int pcode)
	{
		if (!IsCompact()) return Put32(pcode);
		if (pcode >= 240)
		{
			code.push_back(uint8_t(240 + (pcode - 240) / 256));
			code.push_back(uint8_t((pcode - 240) % 256));
		}
		else
		{
			code.push_back(uint8_t(pcode));
		}
		return *this;
	}
	// An index operand: one byte in the compact encoding, else four.
	AcsAssembler &Idx(int v)
	{
		if (IsCompact()) { code.push_back(uint8_t(v)); return *this; }
		return Put32(v);
	}
	AcsAssembler &Imm(int32_t v) { return Put32(v); }
	AcsAssembler &Byte(uint8_t v) { code.push_back(v); return *this; }
	AcsAssembler &Align4() { while (code.size() % 4) code.push_back(0); return *this; }

	// The common forms.
	AcsAssembler &Push(int32_t v) { return Op(3).Imm(v); }
	AcsAssembler &Op1(int pcode, int idx) { return Op(pcode).Idx(idx); }
	AcsAssembler &End() { return Op(1); }

	// Labels: a 4-byte immediate that is filled with the label's offset when the label is placed.
	int NewLabel() { labels.push_back(-1); return int(labels.size() - 1); }
	AcsAssembler &Place(int label) { labels[label] = int(Here()); return *this; }
	AcsAssembler &ImmLabel(int label)
	{
		fixups.push_back({ uint32_t(code.size()), label });
		return Put32(0);
	}
	AcsAssembler &Jump(int pcode, int label) { return Op(pcode).ImmLabel(label); }

	// Directory entries.
	void Script(int num, int type, int args, uint32_t offset)
	{
		scripts.push_back({ num, type, args, offset, -1 });
	}
	void ScriptVars(int num, int count) { svct.push_back({ num, count }); }
	void ScriptFlags(int num, int flags) { sflg.push_back({ num, flags }); }
	void ScriptArrays(int num, std::vector<int32_t> sizes) { sary.push_back({ num, sizes }); }
	void Function(int args, int locals, bool returns, uint32_t offset, int library = 0)
	{
		funcs.push_back({ args, locals, returns ? 1 : 0, library, offset, -1 });
	}
	// A function whose code starts at the label.
	void FunctionAt(int args, int locals, bool returns, int label)
	{
		funcs.push_back({ args, locals, returns ? 1 : 0, 0, 0, label });
	}
	// A script whose code starts at the label.
	void ScriptAt(int num, int type, int args, int label)
	{
		scripts.push_back({ num, type, args, 0, label });
	}
	void FunctionArrays(int func, std::vector<int32_t> sizes) { fary.push_back({ func, sizes }); }
	int String(const std::string &s) { strings.push_back(s); return int(strings.size() - 1); }
	void ScriptName(const std::string &s) { snam.push_back(s); }
	void FunctionName(const std::string &s) { fnam.push_back(s); }
	void MapVarInit(int first, std::vector<int32_t> values) { mini.push_back({ first, values }); }
	void MapArray(int var, int size) { aray.push_back({ var, size }); }
	void ArrayInit(int var, std::vector<int32_t> values) { aini.push_back({ var, values }); }
	void JumpTarget(int label) { jumps.push_back(label); }
	// Any chunk, as it stands.
	void RawChunk(const char *id, std::vector<uint8_t> data) { raw.push_back({ std::string(id, 4), data }); }
	// Whether string tables are scrambled (STRE) instead of plain.
	bool scramble = false;

	std::vector<uint8_t> Build() const
	{
		std::vector<uint8_t> out = code;
		for (const Fixup &f : fixups)
		{
			Store32(out, f.at, uint32_t(labels[f.label]));
		}
		memcpy(&out[0], "ACS", 3);
		if (form == Classic || form == WrappedChunked || form == WrappedCompact)
		{
			out[3] = 0;
		}
		else
		{
			out[3] = form == Compact ? 'e' : 'E';
		}
		if (form == Classic)
		{
			uint32_t dir = uint32_t(out.size());
			Store32(out, 4, dir);
			Put32(out, uint32_t(scripts.size()));
			for (const Entry &s : scripts)
			{
				Put32(out, uint32_t(s.num + s.type * 1000));
				Put32(out, s.At(labels));
				Put32(out, uint32_t(s.args));
			}
			std::vector<uint8_t> table;
			Put32(table, uint32_t(strings.size()));
			uint32_t at = uint32_t(out.size()) + 4 + 4 * uint32_t(strings.size());
			std::vector<uint8_t> text;
			for (const std::string &s : strings)
			{
				Put32(table, at + uint32_t(text.size()));
				text.insert(text.end(), s.begin(), s.end());
				text.push_back(0);
			}
			out.insert(out.end(), table.begin(), table.end());
			out.insert(out.end(), text.begin(), text.end());
			return out;
		}
		uint32_t first = uint32_t(out.size());
		bool wrapped = form == WrappedChunked || form == WrappedCompact;
		// The directory: 8-byte entries in the wrapped layout, 12-byte ones otherwise.
		std::vector<uint8_t> sptr;
		for (const Entry &s : scripts)
		{
			Put16(sptr, uint16_t(s.num));
			if (wrapped)
			{
				sptr.push_back(uint8_t(s.type));
				sptr.push_back(uint8_t(s.args));
				Put32(sptr, s.At(labels));
			}
			else
			{
				Put16(sptr, uint16_t(s.type));
				Put32(sptr, s.At(labels));
				Put32(sptr, uint32_t(s.args));
			}
		}
		if (!scripts.empty()) AddChunk(out, "SPTR", sptr);
		if (!strings.empty()) AddChunk(out, scramble ? "STRE" : "STRL", StringTable(strings, true, scramble));
		if (!snam.empty()) AddChunk(out, "SNAM", StringTable(snam, false, false));
		if (!fnam.empty()) AddChunk(out, "FNAM", StringTable(fnam, false, false));
		if (!funcs.empty())
		{
			std::vector<uint8_t> d;
			for (const Func &f : funcs)
			{
				d.push_back(uint8_t(f.args));
				d.push_back(uint8_t(f.locals));
				d.push_back(uint8_t(f.returns));
				d.push_back(uint8_t(f.library));
				Put32(d, f.label >= 0 ? uint32_t(labels[f.label]) : f.offset);
			}
			AddChunk(out, "FUNC", d);
		}
		for (const Pair &p : sflg) { std::vector<uint8_t> d; Put16(d, uint16_t(p.a)); Put16(d, uint16_t(p.b)); AddChunk(out, "SFLG", d); }
		for (const Pair &p : svct) { std::vector<uint8_t> d; Put16(d, uint16_t(p.a)); Put16(d, uint16_t(p.b)); AddChunk(out, "SVCT", d); }
		for (const Sizes &s : sary) AddChunk(out, "SARY", SizeChunk(s));
		for (const Sizes &s : fary) AddChunk(out, "FARY", SizeChunk(s));
		if (!aray.empty())
		{
			std::vector<uint8_t> d;
			for (const Pair &p : aray) { Put32(d, uint32_t(p.a)); Put32(d, uint32_t(p.b)); }
			AddChunk(out, "ARAY", d);
		}
		for (const Sizes &s : mini) { std::vector<uint8_t> d; Put32(d, uint32_t(s.num)); for (int32_t v : s.sizes) Put32(d, uint32_t(v)); AddChunk(out, "MINI", d); }
		for (const Sizes &s : aini) { std::vector<uint8_t> d; Put32(d, uint32_t(s.num)); for (int32_t v : s.sizes) Put32(d, uint32_t(v)); AddChunk(out, "AINI", d); }
		if (!jumps.empty())
		{
			std::vector<uint8_t> d;
			for (int l : jumps) Put32(d, uint32_t(labels[l]));
			AddChunk(out, "JUMP", d);
		}
		for (const Raw &r : raw) AddChunk(out, r.id.c_str(), r.data);
		if (wrapped)
		{
			Put32(out, first);
			out.insert(out.end(), { 'A', 'C', 'S', uint8_t(form == WrappedCompact ? 'e' : 'E') });
			Store32(out, 4, uint32_t(out.size()));
			Put32(out, 0);		// an empty classic directory
			Put32(out, 0);		// and string table
		}
		else
		{
			Store32(out, 4, first);
		}
		return out;
	}

private:
	struct Entry { int num, type, args; uint32_t offset; int label; uint32_t At(const std::vector<int> &l) const { return label >= 0 ? uint32_t(l[label]) : offset; } };
	struct Func { int args, locals, returns, library; uint32_t offset; int label; };
	struct Pair { int a, b; };
	struct Sizes { int num; std::vector<int32_t> sizes; };
	struct Fixup { uint32_t at; int label; };
	struct Raw { std::string id; std::vector<uint8_t> data; };

	AcsAssembler &Put32(int32_t v) { Put32(code, uint32_t(v)); return *this; }
	static void Put32(std::vector<uint8_t> &v, uint32_t x)
	{
		for (int i = 0; i < 4; i++) v.push_back(uint8_t(x >> (i * 8)));
	}
	static void Put16(std::vector<uint8_t> &v, uint16_t x)
	{
		v.push_back(uint8_t(x));
		v.push_back(uint8_t(x >> 8));
	}
	static void Store32(std::vector<uint8_t> &v, uint32_t at, uint32_t x)
	{
		for (int i = 0; i < 4; i++) v[at + i] = uint8_t(x >> (i * 8));
	}
	static void AddChunk(std::vector<uint8_t> &out, const char *id, const std::vector<uint8_t> &data)
	{
		out.insert(out.end(), id, id + 4);
		Put32(out, uint32_t(data.size()));
		out.insert(out.end(), data.begin(), data.end());
	}
	static std::vector<uint8_t> SizeChunk(const Sizes &s)
	{
		std::vector<uint8_t> d;
		Put16(d, uint16_t(s.num));
		for (int32_t v : s.sizes) Put32(d, uint32_t(v));
		return d;
	}
	// A count-and-offsets table; the STRL form has the three-word prefix. Offsets count from the
	// table's start. Scrambling uses the module format's key.
	static std::vector<uint8_t> StringTable(const std::vector<std::string> &list, bool prefixed, bool scramble)
	{
		std::vector<uint8_t> d;
		if (prefixed) Put32(d, 0);
		Put32(d, uint32_t(list.size()));
		if (prefixed) Put32(d, 0);
		uint32_t at = uint32_t(d.size() + 4 * list.size());
		std::vector<uint8_t> text;
		for (const std::string &s : list)
		{
			uint32_t ofs = at + uint32_t(text.size());
			Put32(d, ofs);
			for (size_t b = 0; b <= s.size(); b++)
			{
				uint8_t c = b < s.size() ? uint8_t(s[b]) : 0;
				if (scramble) c ^= uint8_t(ofs * 157135u + (b >> 1));
				text.push_back(c);
			}
		}
		d.insert(d.end(), text.begin(), text.end());
		return d;
	}

	Form form;
	std::vector<uint8_t> code;
	std::vector<int> labels;
	std::vector<Fixup> fixups;
	std::vector<Entry> scripts;
	std::vector<Pair> svct, sflg, aray;
	std::vector<Sizes> sary, fary, mini, aini;
	std::vector<Func> funcs;
	std::vector<std::string> strings, snam, fnam;
	std::vector<int> jumps;
	std::vector<Raw> raw;
};

// Loads the bytes as the map's own module would be loaded: from a stream, as "BEHAVIOR".
inline FBehavior *LoadAcsModule(const std::vector<uint8_t> &bytes)
{
	MemoryReader reader((const char *)bytes.data(), long(bytes.size()));
	return FBehavior::StaticLoadModule(-1, &reader, int(bytes.size()));
}

}

#endif
