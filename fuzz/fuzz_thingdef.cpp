// Reads arbitrary text as an actor definition lump after a small root class, then finishes the
// definitions: parsing and finishing must end with classes or an error, never a crash or a hang.
// Each input starts from a fresh class registry.

#include <stddef.h>
#include <stdint.h>

#include "actor.h"
#include "dobjgc.h"
#include "doomerrors.h"
#include "info.h"
#include "sc_man.h"
#include "thingdef/thingdef.h"
#include "thingdef/thingdef_exp.h"

namespace
{

const char Root[] =
	"actor Actor native {\n"
	"  Health 1000\n  Radius 20\n  Height 16\n"
	"  states {\n  Spawn:\n    TNT1 A -1\n    stop\n  }\n}\n"
	"actor Inventory native {}\nactor Ammo : Inventory native {}\nactor Armor : Inventory native {}\n"
	"actor BasicArmor : Armor native {}\nactor BasicArmorBonus : Armor native {}\n"
	"actor BasicArmorPickup : Armor native {}\nactor SorvuArmor : Armor native {}\n"
	"actor Health : Inventory native {}\nactor HealthPickup : Inventory native {}\n"
	"actor PuzzleItem : Inventory native {}\nactor Weapon : Inventory native {}\n"
	"actor WeaponPiece : Inventory native {}\nactor Powerup : Inventory native {}\n"
	"actor PowerupGiver : Inventory native {}\nactor PowerSpeed : Powerup native {}\n"
	"actor PlayerPawn native {}\nactor MorphProjectile native {}\nactor PowerMorph : Powerup native {}\n";

void ParseText(const char *name, const char *text, size_t size)
{
	FScanner sc;
	sc.OpenMem(name, text, int(size));
	ParseDecorate(sc);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	PClass::StaticInit();
	PClass::ClearRuntimeData();
	InitSpriteList();
	StateParams.Clear();
	GlobalSymbols.ReleaseSymbols();
	DropItemList.Clear();
	VOzirirPosition::ResetErrorCounter();
	InitThingdef();
	try
	{
		ParseText("root", Root, sizeof(Root) - 1);
		ParseText("fuzz", (const char *)data, size);
		if (VOzirirPosition::ErrorCounter == 0)
		{
			FinishThingdef();
		}
	}
	catch (CRecoverableError &)
	{
	}
	// Defining a native class makes and destroys one instance; the collector frees them, as it
	// does in the running engine.
	GC::FullGC();
	return 0;
}
