// The preprocessor: one pass over a script text blanks the comments, records every pair of braces
// as a section and every label as a variable holding its offset; a second pass reads each statement
// once, without running it, to give the sections of if, elseif, else and loops their kinds.
// Offsets never change, because comments are blanked in place.

#include <string.h>

#include <unordered_set>

#include "t_script.h"
#include "farchive.h"
#include "w_wad.h"
#include "dobject.h"
#include "errorexits.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"

IMPLEMENT_POINTY_CLASS(DQsSection)
	DECLARE_POINTER(next)
END_POINTERS

DQsSection::DQsSection()
	: kind(SECTION_PLAIN), startOffset(0), endOffset(0), loopOffset(0), next(nullptr)
{
}

void DQsSection::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << kind << startOffset << endOffset << loopOffset << next;
}

DQsSection *DQsScript::NewSection(const char *brace)
{
	int32_t offset = MakeIndex(brace);
	int n = section_hash(offset);
	DQsSection *sec = new DQsSection;
	sec->startOffset = offset;
	sec->next = sectionChains[n];
	sectionChains[n] = sec;
	GC::WriteBarrier(this, sec);
	sectionIndexValid = false;
	return sec;
}

// The lookups answer as a walk of the chains would: the start chain of the offset, and for the
// ends all chains lowest first; the first section found for an offset wins.
void DQsScript::IndexSections()
{
	sectionStarts.clear();
	sectionEnds.clear();
	for (int n = 0; n < SECTIONCHAINS; n++)
	{
		for (DQsSection *sec = sectionChains[n]; sec != nullptr; sec = sec->next)
		{
			sectionStarts.emplace(sec->startOffset, sec);
			sectionEnds.emplace(sec->endOffset, sec);
		}
	}
	sectionIndexValid = true;
}

// Sections read from a savegame send the cursor to their offsets: both braces must be braces of
// this text, in order, and a loop's restart point must come before its opening brace. A chain that
// comes back to a section it holds would never end. What fails is dropped with a warning; a brace
// left without its section then ends the run that reaches it, as any unrecorded brace does.
void DQsScript::CheckLoadedSections()
{
	std::unordered_set<DObject *> seen;
	unsigned dropped = 0;
	for (int n = 0; n < SECTIONCHAINS; n++)
	{
		dropped += TrimLoadedChain(this, sectionChains[n], seen, [this](DQsSection *sec) {
			return text != nullptr && sec->startOffset >= 0 && sec->startOffset < sec->endOffset &&
				sec->endOffset < length && text[sec->startOffset] == '{' && text[sec->endOffset] == '}' &&
				(sec->kind != SECTION_LOOP || (sec->loopOffset >= 0 && sec->loopOffset <= sec->startOffset));
		});
	}
	if (dropped > 0)
	{
		Printf("Script %d: %u saved sections do not fit its text and are dropped\n", scriptNumber, dropped);
	}
	sectionIndexValid = false;
}

DQsSection *DQsScript::FindSectionStart(const char *brace)
{
	if (!sectionIndexValid)
	{
		IndexSections();
	}
	auto it = sectionStarts.find(MakeIndex(brace));
	return it != sectionStarts.end() ? it->second : nullptr;
}

DQsSection *DQsScript::FindSectionEnd(const char *brace)
{
	if (!sectionIndexValid)
	{
		IndexSections();
	}
	auto it = sectionEnds.find(MakeIndex(brace));
	return it != sectionEnds.end() ? it->second : nullptr;
}

void DQsScript::ClearSections()
{
	for (int n = 0; n < SECTIONCHAINS; n++)
	{
		DQsSection *sec = sectionChains[n];
		while (sec != nullptr)
		{
			DQsSection *next = sec->next;
			sec->Destroy();
			sec = next;
		}
		sectionChains[n] = nullptr;
	}
	sectionStarts.clear();
	sectionEnds.clear();
	sectionIndexValid = false;
}

// One scan does what matching each opening brace by a nested search would do: an explicit stack of
// open sections, so a text of many nested braces cannot exhaust the machine stack.
char *DQsScript::ProcessFindChar(char *from, char wanted)
{
	TArray<DQsSection *> open;
	char *p = from;

	while (*p != '\0')
	{
		if (*p == wanted && open.Size() == 0)
		{
			return p;
		}
		if (*p == '"')
		{
			p++;
			while (*p != '"' && *p != '\0')
			{
				if (*p == '\\' && p[1] != '\0')
				{
					p++;
				}
				p++;
			}
			if (*p == '\0')
			{
				break;
			}
		}
		else if (p[0] == '/' && p[1] == '*')
		{
			while (!(p[0] == '*' && p[1] == '/'))
			{
				if (*p == '\0')
				{
					script_error("script terminated inside comment\n");
				}
				*p++ = ' ';
			}
			p[0] = p[1] = ' ';
			p++;
		}
		else if (p[0] == '/' && p[1] == '/')
		{
			while (*p != '\n' && *p != '\0')
			{
				*p++ = ' ';
			}
			if (*p == '\0')
			{
				break;
			}
		}
		else if (*p == ':' && scriptNumber != -1)
		{
			char *q = p;
			while (q > text && !isop(q[-1]))
			{
				q--;
			}
			FString labelName(q, p - q);
			if (labelName.IsEmpty())
			{
				Printf(PRINT_BOLD, "Script %d: ':' encountrered in incorrect position!\n", scriptNumber);
			}
			DQsVariable *label = NewVariable(labelName.GetChars(), VAL_LABEL);
			// A label at the very start of the text resumes there; the label is read and dropped.
			label->number = q > text ? MakeIndex(q - 1) : 0;
		}
		else if (*p == '{')
		{
			open.Push(NewSection(p));
		}
		else if (*p == '}' && open.Size() > 0)
		{
			DQsSection *sec;
			open.Pop(sec);
			sec->endOffset = MakeIndex(p);
			sectionIndexValid = false;
		}
		p++;
	}
	// Ends were recorded after the sections were made.
	sectionIndexValid = false;
	if (open.Size() > 0)
	{
		I_Error("Script %d: section error: no ending brace\n", scriptNumber);
	}
	return nullptr;
}

void DQsScript::Preprocess()
{
	length = text != nullptr ? int(strlen(text)) : 0;
	if (text == nullptr)
	{
		return;
	}
	ProcessFindChar(text, 0);
	DryRunScript();
}

void DQsScript::DryRunScript()
{
	FParser parse(this);
	char *end = text + length;
	parse.cursor = text;
	try
	{
		while (parse.cursor < end && *parse.cursor != '\0')
		{
			parse.cursor = parse.GetTokens(parse.cursor);
			if (parse.tokenCount > 0 && parse.section != nullptr && parse.braceKind == BRACE_OPEN &&
				parse.tokenKinds[0] == TOK_FUNCTION)
			{
				const char *word = parse.tokens[0];
				if (!strcmp(word, "if"))
				{
					parse.section->kind = SECTION_IF;
				}
				else if (!strcmp(word, "elseif"))
				{
					parse.section->kind = SECTION_ELSEIF;
				}
				else if (!strcmp(word, "else"))
				{
					parse.section->kind = SECTION_ELSE;
				}
				else if (!strcmp(word, "while") || !strcmp(word, "for"))
				{
					parse.section->kind = SECTION_LOOP;
					parse.section->loopOffset = MakeIndex(parse.statementStart);
				}
			}
		}
	}
	catch (CQsError &err)
	{
		parse.ErrorMessage(err.message);
	}
}

// The lumps being included by the runs now under way, innermost last: a lump that includes itself,
// directly or through others, would never end.
static TArray<int> IncludeStack;

void DQsScript::ParseInclude(const char *lumpname)
{
	int lump = Wads.CheckNumForName(lumpname);
	if (lump < 0)
	{
		I_Error("include lump '%s' not found!\n", lumpname);
	}
	for (unsigned i = 0; i < IncludeStack.Size(); i++)
	{
		if (IncludeStack[i] == lump)
		{
			script_error("lump '%s' includes itself\n", lumpname);
		}
	}
	if (IncludeStack.Size() >= MAXINCLUDEDEPTH)
	{
		script_error("includes nested too deeply at '%s'\n", lumpname);
	}

	// The included text runs in this script (its variables land here) but keeps its braces in a
	// holder of its own, keyed from the start of its own buffer, so they are found while it runs and
	// never mix with this script's sections. Labels are not made in it: they would point into a
	// buffer that is freed afterwards.
	int len = Wads.LumpLength(lump);
	DQsScript *holder = new DQsScript;
	holder->scriptNumber = -1;
	holder->text = new char[size_t(len) + 10];
	Wads.ReadLump(lump, holder->text);
	holder->text[len] = '\0';
	holder->length = int(strlen(holder->text));
	GC::AddSoftRoot(holder);

	IncludeStack.Push(lump);
	try
	{
		holder->ProcessFindChar(holder->text, 0);
		FParser parse(this, holder);
		parse.Run(holder->text, holder->text, holder->text + holder->length);
	}
	catch (...)
	{
		int popped;
		IncludeStack.Pop(popped);
		GC::DelSoftRoot(holder);
		holder->Destroy();
		throw;
	}
	int popped;
	IncludeStack.Pop(popped);
	GC::DelSoftRoot(holder);
	holder->Destroy();
}
