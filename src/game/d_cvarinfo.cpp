// CVARINFO: settings that add-ons declare for their own scripts.

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include "d_main.h"
#include <stdint.h>
#include "c_cvars.h"
#include "gameconfigfile.h"
#include "gi.h"
#include "sc_man.h"
#include "w_wad.h"
#include "qstring.h"

// Reads the CVARINFO lumps one after another and creates a cvar for each declaration of the form
// scope, type, name, optional default and semicolon, as in "server int foo = 5;". Problems are
// reported through the scanner, which knows the place in the lump. The game configuration is told
// once at the end, after all lumps, and only when at least one declaration was read.
void ParseCVarInfo()
{
	int lump, lastlump = 0;
	bool addedcvars = false;

	while ((lump = Wads.FindLump("CVARINFO", &lastlump)) != -1)
	{
		FScanner sc(lump);
		sc.SetCMode(true);
		while (sc.GetToken())
		{
			FString defaultval;
			ECVarType cvartype = CVT_Bool;
			// Declared cvars are archived unless "noarchive" takes the flag away; CVF_MOD stays on
			// whatever the attributes say.
			uint32_t cvarflags = CVF_MOD | CVF_ARCHIVE;

			// Attributes are plain identifiers while type names are tokens of their own, so the
			// first type ends the loop and attributes may stand in any order.
			while (sc.TokenType == TK_Identifier)
			{
				if (strcasecmp(sc.TokenText, "server") == 0) cvarflags |= CVF_SERVERINFO;
				else if (strcasecmp(sc.TokenText, "user") == 0) cvarflags |= CVF_USERINFO;
				else if (strcasecmp(sc.TokenText, "noarchive") == 0) cvarflags &= ~CVF_ARCHIVE;
				else sc.ScriptError("Unknown cvar attribute '%s'", sc.TokenText);
				sc.MustGetAnyToken();
			}
			// The double negation reduces each flag to true or false; equal results mean that both
			// scopes or neither were given, and both cases are errors.
			if (!!(cvarflags & CVF_SERVERINFO) == !!(cvarflags & CVF_USERINFO))
			{
				sc.ScriptError("One of 'server' or 'user' must be specified");
			}
			switch (sc.TokenType)
			{
			case TK_Bool: cvartype = CVT_Bool; break;
			case TK_Int: cvartype = CVT_Int; break;
			case TK_Float: cvartype = CVT_Float; break;
			case TK_String: cvartype = CVT_String; break;
			case TK_Color: cvartype = CVT_Color; break;
			default: sc.ScriptError("Bad cvar type '%s'", sc.TokenText);
			}
			sc.MustGetToken(TK_Identifier);
			FString cvarname = sc.TokenText;
			if (FindCVar(cvarname, nullptr) != nullptr)
			{
				sc.ScriptError("cvar '%s' already exists", cvarname.GetChars());
			}
			if (sc.CheckToken('='))
			{
				switch (cvartype)
				{
				case CVT_Bool:
					if (!sc.CheckToken(TK_True) && !sc.CheckToken(TK_False))
					{
						sc.ScriptError("Expected true or false");
					}
					break;
				case CVT_Int: sc.MustGetNumber(); break;
				case CVT_Float: sc.MustGetFloat(); break;
				default: sc.MustGetString(); break;
				}
				defaultval = sc.TokenText;
			}
			FBaseCVar *cvar = C_CreateCVar(cvarname, cvartype, cvarflags);
			if (defaultval.IsNotEmpty() && cvar != nullptr)
			{
				// The default is kept as text and handed over as a string for every type, leaving
				// the conversion to the cvar: "5" serves an int as well as a string.
				UCVarValue val;
				val.String = defaultval.GetChars();
				cvar->SetGenericRepDefault(val, CVT_String);
			}
			sc.MustGetToken(';');
			addedcvars = true;
		}
	}
	if (addedcvars && GameConfig != nullptr)
	{
		GameConfig->DoModSetup(gameinfo.ConfigName);
	}
}
