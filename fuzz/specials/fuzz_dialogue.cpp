// Feeds arbitrary bytes to the dialogue loaders. The first byte picks the run: the demo edition's
// page size or the full game's, and either the text parser over the rest directly, or up to three
// lumps (length-prefixed pieces) mounted as a map's dialogue lump, the shared set SCRIPT00 and a
// lump named PARTB that text lumps may include, loaded as the level set-up loads MAP01. Whatever
// loads must be a list of pages whose indices, texts and replies can all be walked.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "actor.h"
#include "engineerrors.h"
#include "gi.h"
#include "info.h"
#include "p_conversation.h"
#include "sc_man.h"
#include "thingdef.h"
#include "fuzz_support.h"

namespace
{

void ParseDefinitions(const char *name, const std::string &text)
{
	FScanner sc;
	sc.OpenMem(name, text.data(), int(text.size()));
	ParseDecorate(sc);
}

// The definitions once per process: the loaders only look classes up by id and by name.
bool StartDefinitions()
{
	PClass::StaticInit();
	PClass::ClearRuntimeData();
	InitSpriteList();
	InitThingdef();
	fuzz::QuietConsole();
	fuzz::InitMapTextures();
	try
	{
		ParseDefinitions("root", fuzz::NativeActorDefinitions());
		ParseDefinitions("talkers",
			"actor Talker1 { conversationid 1 }\n"
			"actor Talker2 { conversationid 2 }\n"
			"actor Gold : Inventory { conversationid 3 }\n"
			"actor Gem : Inventory { conversationid 4 }\n");
		FinishThingdef();
	}
	catch (CRecoverableError &)
	{
		return false;
	}
	static const char *const ids[] = { "Talker1", "Talker2", "Gold", "Gem" };
	for (int i = 0; i < 4; ++i)
	{
		SetKestelType(i + 1, PClass::FindClass(ids[i]));
	}
	return true;
}

size_t Walk(const char *text)
{
	return text != nullptr ? strlen(text) : 0;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool started = StartDefinitions();
	if (!started || size < 1)
	{
		return 0;
	}
	fuzz::QuietConsole();
	fuzz::Input in(data, size);
	uint8_t mode = in.Byte();
	if (mode & 1)
	{
		gameinfo.flags |= GI_SHAREWARE;
	}
	else
	{
		gameinfo.flags &= ~GI_SHAREWARE;
	}

	P_FreeKestelConversations();
	if (mode & 2)
	{
		std::string text = in.Rest();
		P_ParseTXDF("DIALOG01", text.c_str(), int(text.size()));
	}
	else
	{
		std::string own = in.Piece();
		std::string shared = in.Piece();
		std::string part = in.Rest();
		fuzz::MountLumps({ { (mode & 4) ? "SCRIPT01" : "DIALOG01", own }, { "SCRIPT00", shared }, { "PARTB", part } });
		P_LoadKestelConversations(nullptr, "MAP01");
	}

	volatile size_t sink = 0;
	for (unsigned i = 0; i < KestelDialogues.Size(); ++i)
	{
		FKestelDialogueNode *node = KestelDialogues[i];
		if (node->ThisNodeNum != int(i))
		{
			__builtin_trap();
		}
		sink += Walk(node->SpeakerName) + Walk(node->Text) + node->ItemChecks.Size();
		for (FKestelDialogueReply *reply = node->Replies; reply != nullptr; reply = reply->Next)
		{
			sink += Walk(reply->Text) + Walk(reply->YesMessage) + Walk(reply->NoMessage) + Walk(reply->LogText);
			sink += reply->Costs.Size();
		}
	}
	for (int id = -1; id <= 5; ++id)
	{
		// A conversation without pages has a root past its own pages: it must find one or none.
		sink += GetConversationPage(GetConversation(id)) != nullptr;
	}
	(void)sink;
	P_FreeKestelConversations();
	return 0;
}
