// The text dialogue format: conversations, pages and replies written as key = value blocks in the
// syntax of text maps. Two namespaces: "kestel" names classes by conversation id and logs by LOG
// lump number, "mirsk" names classes by name and writes log texts out.

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "p_conversation.h"
#include "actor.h"
#include "engineerrors.h"
#include "m_clampint.h"
#include "p_txmf.h"
#include "s_sound.h"
#include "textures.h"
#include "dobject.h"
#include "dobjtype.h"
#include "name.h"
#include "printing.h"
#include "qstring.h"
#include "sc_man.h"
#include "tarray.h"

// Reads a dialogue lump and adds its pages to KestelDialogues. P_ParseTXDF creates a parser for
// one lump, and Parse settles the namespace first, because the meaning of actor, log and voice
// values depends on it. Control then descends from conversation to page to choice and to item
// check or cost, each method being entered after its opening brace and leaving once it has
// consumed the closing one. Unknown keys are ignored and unknown blocks skipped. Pages are linked
// to their speaker only at the end of the conversation.
class TXDFParser : public TXMFParserBase
{
	bool mirsk = false;		// the "mirsk" namespace; else "kestel"

	// Passes over the rest of a block whose "{" was read.
	void SkipBlockBody()
	{
		// The count starts at 1 for the brace already read, so nested blocks are passed over whole
		// and the loop stops at the brace that closes the outer one.
		int level = 1;
		while (sc.GetToken())
		{
			if (sc.TokenType == '}')
			{
				if (--level == 0) return;
			}
			else if (sc.TokenType == '{')
			{
				++level;
			}
		}
		sc.ScriptError("Unexpected end of dialogue in a skipped block");
	}

	// An unknown or unsuitable class name gives a message and nullptr, and parsing goes on.
	// Callers store that null, so a misspelt item does not lose the rest of the dialogue.
	const PClass *CheckActorType(const char *key)
	{
		if (!mirsk)
		{
			return GetKestelType(CheckInt(key));
		}
		const char *name = CheckString(key);
		const PClass *cls = PClass::FindClass(name);
		if (cls == nullptr)
		{
			sc.ScriptMessage("Unknown actor class '%s'", name);
			return nullptr;
		}
		if (!cls->IsDescendantOf(RUNTIME_CLASS(AActor)))
		{
			sc.ScriptMessage("'%s' is not an actor type", name);
			return nullptr;
		}
		return cls;
	}

	// Item checks and costs share their form: an item and an amount under two key names.
	FKestelDialogueItemCheck ParseItemCheck(FName amountKey)
	{
		FKestelDialogueItemCheck check;
		while (!sc.CheckToken('}'))
		{
			FName key = ParseKey();
			if (key == NAME_Item)
			{
				check.Item = CheckActorType(lastKey);
			}
			else if (key == amountKey)
			{
				check.Amount = CheckInt(lastKey);
			}
		}
		return check;
	}

	bool ParseIfItem(FKestelDialogueNode *node)
	{
		node->ItemChecks.Push(ParseItemCheck(NAME_Count));
		return true;
	}

	bool ParseCost(FKestelDialogueReply *reply)
	{
		reply->Costs.Push(ParseItemCheck(NAME_Amount));
		return true;
	}

	// replyptr is a reference to the caller's pointer to the last empty link. Storing the reply
	// there and moving on to its Next keeps the replies in file order without searching the list.
	bool ParseChoice(FKestelDialogueReply **&replyptr)
	{
		FKestelDialogueReply *reply = new FKestelDialogueReply;
		*replyptr = reply;
		replyptr = &reply->Next;

		FString text, yes, no, log;
		int nextPage = 0;
		bool closeDialog = false;
		while (!sc.CheckToken('}'))
		{
			bool block = false;
			FName key = ParseKey(true, &block);
			if (block)
			{
				if (key == NAME_Cost)
				{
					ParseCost(reply);
				}
				else
				{
					SkipBlockBody();
				}
				continue;
			}
			switch (key.GetIndex())
			{
			case NAME_Text:
				text = CheckString(lastKey);
				break;
			case NAME_Displaycost:
				reply->NeedsGold = CheckBool(lastKey);
				break;
			case NAME_Yesmessage:
				yes = CheckString(lastKey);
				break;
			case NAME_Nomessage:
				no = CheckString(lastKey);
				break;
			case NAME_Log:
			{
				const char *value = CheckString(lastKey);
				if (mirsk)
				{
					log = value;
				}
				else if (strlen(value) > 3 && strncasecmp(value, "LOG", 3) == 0)
				{
					// A number past the range saturates instead of wrapping.
					reply->LogNumber = ClampToInt(strtod(value + 3, nullptr));
				}
				else
				{
					sc.ScriptMessage("Log must be in the format of LOG# to compile, ignoring.");
				}
				break;
			}
			case NAME_Giveitem:
				reply->GiveClass = CheckActorType(lastKey);
				break;
			case NAME_Special:
				reply->Special = CheckInt(lastKey);
				if (reply->Special < 0 || reply->Special > 255)
				{
					// A special outside 0 to 255 is replaced by 0. Arguments already read or still
					// to come are stored regardless.
					reply->Special = 0;
				}
				break;
			case NAME_Arg0:
			case NAME_Arg1:
			case NAME_Arg2:
			case NAME_Arg3:
			case NAME_Arg4:
				// The subtraction relies on the five argument names having consecutive indices, so
				// Arg3 lands in slot 3.
				reply->SpecialArgs[key.GetIndex() - NAME_Arg0] = CheckInt(lastKey);
				break;
			case NAME_Nextpage:
				nextPage = CheckInt(lastKey);
				break;
			case NAME_Closedialog:
				closeDialog = CheckBool(lastKey);
				break;
			default:
				break;
			}
		}
		// These checks wait until the block is closed because the keys may come in any order. Only
		// the first cost counts: an amount below 1 leaves no price to display, and without a valid
		// item the refusal text is not stored.
		if (reply->Costs.Size() > 0 && reply->Costs[0].Amount < 1)
		{
			reply->NeedsGold = false;
		}
		reply->Text = P_CopyDialogueText(text);
		reply->YesMessage = P_CopyDialogueText(yes);
		if (mirsk)
		{
			reply->LogText = P_CopyDialogueText(log);
		}
		if (reply->Costs.Size() > 0 && reply->Costs[0].Item != nullptr)
		{
			reply->NoMessage = P_CopyDialogueText(no);
		}
		// A reply goes on to its page at once unless it closes the dialogue; then the page only
		// becomes where the character's next conversation starts. The negation saturates, so the
		// most negative number does not stay negative.
		reply->NextPage = closeDialog ? nextPage : ClampToInt(-double(nextPage));
		return true;
	}

	bool ParsePage()
	{
		FKestelDialogueNode *node = new FKestelDialogueNode;
		// The page is in the global list before its body is read, and its number is its index
		// there. Numbering therefore runs on across conversations and lumps.
		node->ThisNodeNum = int(KestelDialogues.Push(node));
		node->ItemCheckJump = -1;

		FString speakerName, dialogue;
		// This starts at the head of the reply list and is moved on by each ParseChoice call, so
		// it must live as long as the loop.
		FKestelDialogueReply **replyptr = &node->Replies;
		while (!sc.CheckToken('}'))
		{
			bool block = false;
			FName key = ParseKey(true, &block);
			if (block)
			{
				if (key == NAME_Ifitem)
				{
					if (!ParseIfItem(node)) return false;
				}
				else if (key == NAME_Choice)
				{
					if (!ParseChoice(replyptr)) return false;
				}
				else
				{
					SkipBlockBody();
				}
				continue;
			}
			switch (key.GetIndex())
			{
			case NAME_Name:
				speakerName = CheckString(lastKey);
				break;
			case NAME_Panel:
				node->Backdrop = TexMan.CheckForTexture(CheckString(lastKey), TEXUSE_Graphic, TEXFIND_AnyType);
				break;
			case NAME_Voice:
			{
				const char *name = CheckString(lastKey);
				if (*name != 0)
				{
					// The name is looked up under the voice folder first. Only the mirsk form
					// falls back to the bare name, and an empty name leaves the voice as it was.
					FString sound = "kvox/";
					sound += name;
					node->Voice = S_FindSound(sound);
					if (node->Voice == 0 && mirsk)
					{
						node->Voice = S_FindSound(name);
					}
				}
				break;
			}
			case NAME_Dialog:
				dialogue = CheckString(lastKey);
				break;
			case NAME_Drop:
				node->DropClass = CheckActorType(lastKey);
				break;
			case NAME_Link:
				node->ItemCheckJump = CheckInt(lastKey);
				break;
			default:
				break;
			}
		}
		// The texts are collected in locals and copied once at the end, so a repeated key simply
		// replaces the earlier value.
		node->SpeakerName = P_CopyDialogueText(speakerName);
		node->Text = P_CopyDialogueText(dialogue);
		return true;
	}

	bool ParseConversation()
	{
		const PClass *type = nullptr;
		int dlgid = -1;
		unsigned start = KestelDialogues.Size();
		while (!sc.CheckToken('}'))
		{
			bool block = false;
			FName key = ParseKey(true, &block);
			if (block)
			{
				if (key == NAME_Page)
				{
					if (!ParsePage()) return false;
				}
				else
				{
					SkipBlockBody();
				}
				continue;
			}
			if (key == NAME_Actor)
			{
				if (mirsk)
				{
					type = CheckActorType(lastKey);
				}
				else
				{
					dlgid = CheckInt(lastKey);
					type = GetKestelType(dlgid);
				}
			}
			else if (key == NAME_Id && mirsk)
			{
				dlgid = CheckInt(lastKey);
			}
		}
		if (type == nullptr && dlgid == 0)
		{
			sc.ScriptMessage("No valid actor type defined in conversation.");
			return false;
		}
		SetConversation(dlgid, type, int(start));
		// The actor key may follow the pages in the block, so the speaker is stamped on
		// afterwards, on each page from start onwards.
		for (unsigned i = start; i < KestelDialogues.Size(); ++i)
		{
			KestelDialogues[i]->SpeakerClass = type;
		}
		return true;
	}

public:
	bool Parse(const char *name, const char *text, int length)
	{
		sc.OpenMem(name, text, length);
		sc.SetCMode(true);
		if (!sc.GetString() || !sc.Compare("namespace"))
		{
			sc.ScriptMessage("Map does not define a namespace.\n");
			return false;
		}
		sc.MustGetToken('=');
		sc.MustGetToken(TK_StringConst);
		if (sc.Compare("mirsk"))
		{
			mirsk = true;
		}
		else if (!sc.Compare("kestel"))
		{
			sc.ScriptMessage("Unknown namespace %s. Ignoring dialogue lump.\n", sc.TokenText);
			return false;
		}
		sc.MustGetToken(';');

		while (sc.GetString())
		{
			// The brace is consumed here, as ParseConversation expects. A conversation word
			// without one falls through to Skip.
			if (sc.Compare("conversation") && sc.CheckToken('{'))
			{
				if (!ParseConversation()) return false;
			}
			else if (sc.Compare("include"))
			{
				sc.MustGetToken('=');
				sc.MustGetToken(TK_StringConst);
				FString lump = sc.TokenText;
				sc.MustGetToken(';');
				LoadScriptFile(lump, true, 0);
			}
			else
			{
				Skip();
			}
		}
		return true;
	}
};

bool P_ParseTXDF(const char *name, const char *text, int length)
{
	TXDFParser parser;
	try
	{
		return parser.Parse(name, text, length);
	}
	catch (CRecoverableError &error)
	{
		// A script error thrown anywhere below ends up here, so a malformed lump is reported on
		// the console and returns false without stopping the game.
		Printf("%s", error.GetMessage());
		return false;
	}
}
