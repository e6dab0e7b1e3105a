// The class registry: native registration order and lookup, pointer-field tables, placeholders and
// run-time classes, metadata, symbols, the two listing commands and shutdown.

#include <string.h>
#include <strings.h>
#include <vector>
#include <gtest/gtest.h>

#include "dobject.h"
#include "dthinker.h"
#include "engineerrors.h"
#include "qstring.h"
#include "support/consolecapture.h"
#include "support/startedconsole.h"

// A small native hierarchy with pointer fields:
//   TypeTestBase (2 pointers) <- TypeTestShare (none of its own) <- TypeTestMore (1 pointer)
//   TypeTestPlain (no pointers anywhere)
class DTypeTestBase : public DObject
{
	DECLARE_POINTY_CLASS(DTypeTestBase, DObject)
public:
	DObject *First = nullptr;
	// A plain integer between the two pointer fields, so their offsets are not one pointer size
	// apart and a table that merely counted up from First would give a wrong second entry.
	int Filler = 7;
	TObjPtr<DObject> Second = nullptr;
};
IMPLEMENT_POINTY_CLASS(DTypeTestBase)
	DECLARE_POINTER(First)
	DECLARE_POINTER(Second)
END_POINTERS

class DTypeTestShare : public DTypeTestBase
{
	DECLARE_CLASS(DTypeTestShare, DTypeTestBase)
public:
	// The native constructor sets this. DerivedClassesCopyDefaultsMetadataAndActorInfo fills the
	// same bytes of the default image with 0x5A and still expects 42, which shows the constructor
	// runs after the image is copied.
	int Value = 42;
};
IMPLEMENT_CLASS(DTypeTestShare)

class DTypeTestMore : public DTypeTestShare
{
	DECLARE_POINTY_CLASS(DTypeTestMore, DTypeTestShare)
public:
	DObject *Third = nullptr;
};
IMPLEMENT_POINTY_CLASS(DTypeTestMore)
	DECLARE_POINTER(Third)
END_POINTERS

class DTypeTestPlain : public DObject
{
	DECLARE_CLASS(DTypeTestPlain, DObject)
public:
	int Native = 0;
	// Overrides the member initializer's 0, so reading 1234 proves that this constructor ran on an
	// object made through its class record.
	DTypeTestPlain() : Native(1234) {}
};
IMPLEMENT_CLASS(DTypeTestPlain)

// Two native names that differ only in letter case are one FName.
class DTypeDupe : public DObject
{
	DECLARE_CLASS(DTypeDupe, DObject)
};
IMPLEMENT_CLASS(DTypeDupe)

class DTYPEDUPE : public DObject
{
	DECLARE_CLASS(DTYPEDUPE, DObject)
};
IMPLEMENT_CLASS(DTYPEDUPE)

// For the listing: a root with two children.
class DTypeTree : public DObject
{
	DECLARE_CLASS(DTypeTree, DObject)
};
IMPLEMENT_CLASS(DTypeTree)

class DTypeTreeKidA : public DTypeTree
{
	// Sorts before DTypeTreeKidB and is registered first, which is why the tree listing prints it
	// second.
	DECLARE_CLASS(DTypeTreeKidA, DTypeTree)
};
IMPLEMENT_CLASS(DTypeTreeKidA)

class DTypeTreeKidB : public DTypeTree
{
	DECLARE_CLASS(DTypeTreeKidB, DTypeTree)
};
IMPLEMENT_CLASS(DTypeTreeKidB)

// Registers the native classes once per process and keeps what that printed.
static const FString &InitOutput()
{
	static FString output;
	static bool done;
	if (!done)
	{
		done = true;
		// Colour codes are kept because the duplicate-name test searches this text for a message
		// that starts with one. A later registration, such as the one after ClearRuntimeData, is
		// not added here.
		output = testsupport::CaptureConsoleWithColors([]() { PClass::StaticInit(); }).c_str();
	}
	return output;
}

class ClassRegistry : public testing::Test
{
protected:
	// The tests share one registry for the whole process. Run-time classes made by one test are
	// still there in the next until ClearRuntimeData runs, so each test uses class names of its
	// own and compares counts with a value taken at its start.
	void SetUp() override
	{
		InitOutput();
	}
};

// A stand-in for the actor definitions' per-class information.
struct FActorInfo
{
	// Points back to the class the information was made for. The derived-class test uses it to
	// tell fresh information from a copy of the parent's.
	PClass *Class;
	int EdNum;
	int SpawnID;
	int GameFilter;
};

static FActorInfo *FakeCreate(PClass *cls)
{
	// Allocated with new because FakeFree releases it with delete; the two functions must change
	// together.
	return new FActorInfo{ cls, -1, 0, 0 };
}

static void FakeFree(FActorInfo *info)
{
	delete info;
}

// Writes through all three pointers without checking them, so each must point to an int.
static void FakeDescribe(const FActorInfo *info, int *ednum, int *spawnid, int *gamefilter)
{
	*ednum = info->EdNum;
	*spawnid = info->SpawnID;
	*gamefilter = info->GameFilter;
}

// Must run before InitializeActorInfo, and before deriving from a class that has actor
// information. The hooks are global and stay set after the test; installing them again just stores
// the same three functions.
static void InstallFakeActorInfo()
{
	ActorInfoOps.Create = FakeCreate;
	ActorInfoOps.Free = FakeFree;
	ActorInfoOps.Describe = FakeDescribe;
}

// Calls a listing command directly and returns what it printed. The first argument is the
// command's own name, as in argv, so a class name is argument 1.
static FString Capture(void (*func)(int, const char *const *), std::initializer_list<const char *> args)
{
	std::vector<const char *> argv(args);
	// The test library allows one stdout capture at a time, so func must not start another. If
	// func threw, this capture would stay open.
	testing::internal::CaptureStdout();
	func(int(argv.size()), argv.data());
	return testing::internal::GetCapturedStdout().c_str();
}

TEST_F(ClassRegistry, NativeClassesAreRegisteredInByteOrderOfTheirPrefixedNames)
{
	ASSERT_GE(PClass::m_Types.Size(), 10u);
	// The registration list is sorted in place; the records take their indices in that order.
	const ClassReg *previous = nullptr;
	// The head and tail slots are markers and hold no registration, so the walk starts one past
	// the head and stops before the tail.
	for (FClassRegSlot *slot = CRegHead() + 1; slot < CRegTail(); ++slot)
	{
		ASSERT_NE(*slot, nullptr);
		if (previous != nullptr)
		{
			// Strictly less, since two registrations with the same bytes would be a repeated
			// class. DTYPEDUPE and DTypeDupe pass: they differ at the third character, where 'Y'
			// (0x59) is below 'y' (0x79).
			EXPECT_LT(strcmp(previous->Name, (*slot)->Name), 0) << (*slot)->Name;
			EXPECT_LT(previous->MyClass->ClassIndex, (*slot)->MyClass->ClassIndex) << (*slot)->Name;
		}
		// The registered name loses its leading D. The expected text goes through FName because a
		// name keeps its first spelling: the record of DTypeDupe reads TYPEDUPE, and comparing
		// with the raw text would fail.
		EXPECT_STREQ((*slot)->MyClass->TypeName.GetChars() + 0, FName((*slot)->Name + 1).GetChars());
		previous = *slot;
	}
	for (unsigned int i = 0; i < PClass::m_Types.Size(); ++i)
	{
		// Holds for run-time classes too, so a class index can be used directly as a position in
		// m_Types.
		EXPECT_EQ(PClass::m_Types[i]->ClassIndex, i);
	}
	// Byte order of "D..." names: upper case sorts before lower case.
	EXPECT_LT(RUNTIME_CLASS(DObject)->ClassIndex, RUNTIME_CLASS(DSectorMarker)->ClassIndex);
	EXPECT_LT(RUNTIME_CLASS(DSectorMarker)->ClassIndex, RUNTIME_CLASS(DThinker)->ClassIndex);
	EXPECT_LT(RUNTIME_CLASS(DTYPEDUPE)->ClassIndex, RUNTIME_CLASS(DTypeDupe)->ClassIndex);
	EXPECT_LT(RUNTIME_CLASS(DThinker)->ClassIndex, RUNTIME_CLASS(DTypeTestBase)->ClassIndex);
	EXPECT_LT(RUNTIME_CLASS(DTypeTestBase)->ClassIndex, RUNTIME_CLASS(DTypeTestMore)->ClassIndex);
}

TEST_F(ClassRegistry, RegistrationFillsTheRecordFromItsDeclaration)
{
	const PClass *thinker = PClass::FindClass("Thinker");
	ASSERT_EQ(thinker, RUNTIME_CLASS(DThinker));
	EXPECT_STREQ(thinker->TypeName.GetChars(), "Thinker");
	EXPECT_EQ(thinker->ParentClass, RUNTIME_CLASS(DObject));
	EXPECT_EQ(thinker->Size, sizeof(DThinker));
	EXPECT_EQ(thinker->Pointers, nullptr);
	EXPECT_EQ(thinker->ConstructNative, &DThinker::InPlaceConstructor);
	EXPECT_EQ(PClass::m_Types[thinker->ClassIndex], thinker);
	EXPECT_EQ(RUNTIME_CLASS(DObject)->ParentClass, nullptr);
	EXPECT_EQ(PClass::FindClass(NAME_Object), RUNTIME_CLASS(DObject));
	// Class names are looked up without regard to letter case, since they are compared as FNames.
	EXPECT_EQ(PClass::FindClass(FString("typetestbase")), RUNTIME_CLASS(DTypeTestBase));
	EXPECT_EQ(RUNTIME_CLASS(DTypeTestBase)->Pointers, DTypeTestBase::PointerOffsets);
}

TEST_F(ClassRegistry, LookupsOfUnknownTextCreateNoName)
{
	EXPECT_EQ(PClass::FindClass(FName()), nullptr);
	EXPECT_EQ(PClass::FindClass(""), nullptr);
	EXPECT_EQ(PClass::FindClass("NoSuchClassAnywhere17"), nullptr);
	// The second argument asks for an existing name without creating one. It has to come after the
	// lookup above, as it checks that FindClass left no new name behind.
	EXPECT_EQ(FName("NoSuchClassAnywhere17", true), NAME_None);
	// A known name that is no class.
	EXPECT_EQ(PClass::FindClass(NAME_Actor), PClass::FindClass("Actor"));
}

TEST_F(ClassRegistry, HashChainsAreSortedByNameIndex)
{
	for (int i = 0; i < PClass::HASH_SIZE; ++i)
	{
		// Compares neighbours, so it stops at the last entry of a chain; a bucket with a single
		// class has nothing to compare.
		for (PClass *cls = PClass::TypeHash[i]; cls != nullptr && cls->HashNext != nullptr; cls = cls->HashNext)
		{
			// Equal indices are allowed because DTYPEDUPE and DTypeDupe have the same name and
			// therefore sit in the same chain.
			EXPECT_LE(cls->TypeName.GetIndex(), cls->HashNext->TypeName.GetIndex()) << "bucket " << i;
			EXPECT_EQ(unsigned(cls->TypeName.GetIndex()) % PClass::HASH_SIZE, unsigned(i));
		}
	}
}

TEST_F(ClassRegistry, NamesDifferingOnlyInCaseAreReportedAndTheNewerIsFound)
{
	// DTYPEDUPE sorts first, so DTypeDupe is the second registration of the name.
	EXPECT_NE(InitOutput().IndexOf("\034GTried to register class 'TYPEDUPE' more than once.\n"), -1)
		<< InitOutput().GetChars();
	EXPECT_EQ(RUNTIME_CLASS(DTypeDupe)->TypeName, RUNTIME_CLASS(DTYPEDUPE)->TypeName);
	EXPECT_EQ(PClass::FindClass("TypeDupe"), RUNTIME_CLASS(DTypeDupe));
}

TEST_F(ClassRegistry, FlatPointerListsJoinAncestorsAndShareWhenNothingIsAdded)
{
	PClass *base = RUNTIME_CLASS(DTypeTestBase);
	PClass *share = RUNTIME_CLASS(DTypeTestShare);
	PClass *more = RUNTIME_CLASS(DTypeTestMore);
	PClass *plain = RUNTIME_CLASS(DTypeTestPlain);
	// Building the list of the most derived class also builds those of its ancestors: base and
	// share are read below without a call of their own.
	more->BuildFlatPointers();
	plain->BuildFlatPointers();

	// DObject has no pointer fields, so the base's list holds just its own two.
	EXPECT_EQ(base->FlatPointers[0], DTypeTestBase::PointerOffsets[0]);
	EXPECT_EQ(base->FlatPointers[1], DTypeTestBase::PointerOffsets[1]);
	EXPECT_EQ(base->FlatPointers[2], PCLASS_POINTERS_END);
	// The same array, not an equal one. A class that adds no pointers borrows its parent's list,
	// so whoever frees the lists must not free this one twice.
	EXPECT_EQ(share->FlatPointers, base->FlatPointers);
	ASSERT_NE(more->FlatPointers, nullptr);
	// The offsets locate the fields (a TObjPtr's address is that of its stored pointer).
	DTypeTestMore *obj = new DTypeTestMore;
	DObject **fields[] = { &obj->First, (DObject **)&obj->Second, &obj->Third };
	for (size_t i = 0; i < countof(fields); ++i)
	{
		// Entries are byte offsets from the start of the object, ancestors' fields first: First,
		// Second, then Third.
		EXPECT_EQ((DObject **)((BYTE *)obj + more->FlatPointers[i]), fields[i]) << "entry " << i;
	}
	EXPECT_EQ(more->FlatPointers[3], PCLASS_POINTERS_END);
	obj->Destroy();
	// Classes with no pointers in their whole ancestry use the common empty list instead of an
	// array of their own.
	EXPECT_EQ(plain->FlatPointers, TheEnd);
	EXPECT_EQ(RUNTIME_CLASS(DObject)->FlatPointers, TheEnd);
}

TEST_F(ClassRegistry, ObjectsMadeByTheirClassRecordAreNativeObjectsOfThatClass)
{
	DObject *obj = RUNTIME_CLASS(DTypeTestPlain)->CreateNew();
	EXPECT_EQ(obj->GetClass(), RUNTIME_CLASS(DTypeTestPlain));
	EXPECT_EQ(static_cast<DTypeTestPlain *>(obj)->Native, 1234);
	EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(DObject)));
	obj->Destroy();
}

TEST_F(ClassRegistry, AncestryIsReflexive)
{
	const PClass *base = RUNTIME_CLASS(DTypeTestBase), *more = RUNTIME_CLASS(DTypeTestMore);
	EXPECT_TRUE(base->IsAncestorOf(more));
	EXPECT_TRUE(more->IsDescendantOf(base));
	EXPECT_TRUE(more->IsDescendantOf(more));
	EXPECT_FALSE(base->IsDescendantOf(more));
	EXPECT_FALSE(RUNTIME_CLASS(DTypeTestPlain)->IsDescendantOf(base));
}

TEST_F(ClassRegistry, PlaceholdersAreFilledInPlaceWhenDefined)
{
	InstallFakeActorInfo();
	PClass *base = RUNTIME_CLASS(DTypeTestBase);
	// An earlier test may already have given this class its information, and the registry outlives
	// the test.
	if (base->ActorInfo == nullptr)
	{
		base->InitializeActorInfo();
	}
	unsigned int types = PClass::m_Types.Size();

	PClass *placeholder = base->FindClassTentative("TypeTestLater");
	ASSERT_NE(placeholder, nullptr);
	// This size marks a class that has been named but not defined. It is also what the refused
	// definition in the next test must leave in place.
	EXPECT_EQ(placeholder->Size, ~0u);
	EXPECT_TRUE(placeholder->bRuntimeClass);
	EXPECT_EQ(placeholder->ParentClass, base);
	EXPECT_EQ(placeholder->ConstructNative, nullptr);
	EXPECT_EQ(PClass::m_Types.Size(), types + 1);
	EXPECT_EQ(base->FindClassTentative("TypeTestLater"), placeholder);
	EXPECT_EQ(base->FindClassTentative(FName()), nullptr);
	// Nothing can be made of it yet.
	EXPECT_THROW(placeholder->CreateNew(), CRecoverableError);

	WORD index = placeholder->ClassIndex;
	// The class is defined from DTypeTestShare although the placeholder was asked for under
	// DTypeTestBase. That is accepted because DTypeTestShare descends from DTypeTestBase, and the
	// parent then moves to the nearer class.
	PClass *defined = RUNTIME_CLASS(DTypeTestShare)->CreateDerivedClass("TypeTestLater", sizeof(DTypeTestShare) + 8);
	// The record keeps its address and index, so pointers taken while it was a placeholder now
	// lead to the finished class.
	EXPECT_EQ(defined, placeholder);
	EXPECT_EQ(defined->ClassIndex, index);
	EXPECT_EQ(PClass::m_Types.Size(), types + 1);
	EXPECT_EQ(defined->ParentClass, RUNTIME_CLASS(DTypeTestShare));
	EXPECT_EQ(defined->Size, sizeof(DTypeTestShare) + 8);
	// A run-time class has no native constructor of its own and takes the one of its nearest
	// native ancestor.
	EXPECT_EQ(defined->ConstructNative, &DTypeTestShare::InPlaceConstructor);
	EXPECT_EQ(defined->NativeClass(), RUNTIME_CLASS(DTypeTestShare));
	EXPECT_EQ(PClass::FindClass("TypeTestLater"), defined);
}

TEST_F(ClassRegistry, APlaceholderDefinedUnderTheWrongParentIsRefused)
{
	PClass *placeholder = RUNTIME_CLASS(DTypeTestBase)->FindClassTentative("TypeTestMisplaced");
	try
	{
		// DTypeTestPlain does not descend from DTypeTestBase, the class the placeholder was
		// promised to inherit from.
		RUNTIME_CLASS(DTypeTestPlain)->CreateDerivedClass("TypeTestMisplaced", sizeof(DTypeTestPlain));
		FAIL() << "no error";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_STREQ(err.GetMessage(), "TypeTestMisplaced must inherit from TypeTestBase but doesn't.");
	}
	// The refusal comes before anything is changed, so the placeholder can still be defined under
	// a proper parent.
	EXPECT_EQ(placeholder->Size, ~0u);
	EXPECT_EQ(placeholder->ParentClass, RUNTIME_CLASS(DTypeTestBase));
}

TEST_F(ClassRegistry, DerivedClassesCopyDefaultsMetadataAndActorInfo)
{
	InstallFakeActorInfo();
	PClass *base = RUNTIME_CLASS(DTypeTestShare);
	if (base->ActorInfo == nullptr)
	{
		base->InitializeActorInfo();
	}
	ASSERT_NE(base->Defaults, nullptr);
	// Marks just the bytes DTypeTestShare adds after its base. The part of the image that belongs
	// to DObject and DTypeTestBase stays as it was.
	memset(base->Defaults + sizeof(DTypeTestBase), 0x5A, sizeof(DTypeTestShare) - sizeof(DTypeTestBase));
	base->Meta.SetMetaInt(77, 5);
	unsigned int actors = PClass::m_RuntimeActors.Size();

	// 500 is larger than the native class, so the new image has two parts to check: bytes copied
	// from the parent, then zeros up to the end.
	PClass *derived = base->CreateDerivedClass("TypeTestDerived", 500);
	EXPECT_TRUE(derived->bRuntimeClass);
	EXPECT_EQ(derived->Size, 500u);
	EXPECT_EQ(derived->Meta.GetMetaInt(77), 5);
	// Symbols are linked and not copied: the child's table searches the parent's, unlike the
	// metadata above, which is the child's own copy.
	EXPECT_EQ(derived->Symbols.GetParentTable(), &base->Symbols);
	ASSERT_NE(derived->ActorInfo, nullptr);
	EXPECT_NE(derived->ActorInfo, base->ActorInfo);
	EXPECT_EQ(derived->ActorInfo->Class, derived);
	EXPECT_EQ(PClass::m_RuntimeActors.Size(), actors + 1);
	EXPECT_EQ(PClass::m_RuntimeActors.Last(), derived);
	EXPECT_EQ(derived->Defaults[sizeof(DTypeTestBase)], 0x5A);
	for (unsigned int i = sizeof(DTypeTestShare); i < 500; ++i)
	{
		ASSERT_EQ(derived->Defaults[i], 0) << "byte " << i;
	}

	// Extend: the old size is where the new field goes; the new bytes are zero.
	EXPECT_EQ(derived->Extend(12), 500u);
	EXPECT_EQ(derived->Size, 512u);
	for (unsigned int i = 500; i < 512; ++i)
	{
		EXPECT_EQ(derived->Defaults[i], 0) << "byte " << i;
	}

	// New instances start from the default image, then the native constructor runs.
	derived->Defaults[505] = 0x33;
	DObject *obj = derived->CreateNew();
	EXPECT_EQ(obj->GetClass(), derived);
	EXPECT_TRUE(obj->IsKindOf(base));
	EXPECT_EQ(static_cast<DTypeTestShare *>(obj)->Value, 42);
	// Byte 505 lies in the 12 bytes added by Extend (500 to 511), beyond anything the native
	// constructor writes, so the value from the default image survives.
	EXPECT_EQ(((BYTE *)obj)[505], 0x33);
	obj->Destroy();
}

TEST_F(ClassRegistry, MetadataKeysAreSeparatePerType)
{
	FMetaTable meta;
	meta.SetMetaInt(1, 10);
	meta.SetMetaFixed(1, 0x18000);
	meta.SetMetaString(1, "first");
	// Setting a key again replaces its value. The integer and the fixed-point value under the same
	// key 1 are untouched, as the checks below show.
	meta.SetMetaString(1, "second");
	EXPECT_EQ(meta.GetMetaInt(1), 10);
	EXPECT_EQ(meta.GetMetaFixed(1), 0x18000);
	EXPECT_STREQ(meta.GetMetaString(1), "second");
	EXPECT_EQ(meta.GetMetaInt(2, -3), -3);
	EXPECT_EQ(meta.GetMetaString(2), nullptr);

	FMetaTable copy(meta);
	// Changes the original after the copy was made, to show that the copy has its own string and
	// does not point into the first table.
	meta.SetMetaString(1, "changed");
	EXPECT_STREQ(copy.GetMetaString(1), "second");
	EXPECT_EQ(copy.GetMetaFixed(1), 0x18000);
	copy = meta;
	EXPECT_STREQ(copy.GetMetaString(1), "changed");
}

TEST_F(ClassRegistry, SymbolTablesKeepOneSymbolPerNameAndSearchParents)
{
	PSymbolTable parent, child;
	child.SetParentTable(&parent);
	PSymbolConst *inParent = new PSymbolConst("TypeTestSymA");
	ASSERT_EQ(parent.AddSymbol(inParent), inParent);
	const char *names[] = { "TypeTestSymD", "TypeTestSymB", "TypeTestSymC", "TypeTestSymE" };
	for (const char *name : names)
	{
		PSymbolVariable *var = new PSymbolVariable(name);
		ASSERT_EQ(child.AddSymbol(var), var) << name;
	}
	// A local object will do here because the table refuses it and does not keep it; the accepted
	// symbols are made with new.
	PSymbolVariable dupe("TypeTestSymC");
	EXPECT_EQ(child.AddSymbol(&dupe), nullptr);
	EXPECT_EQ(child.Size(), 4u);
	for (unsigned int i = 1; i < child.Size(); ++i)
	{
		// The table is ordered by name index, not by spelling, and strict order also rules out two
		// symbols with one name.
		EXPECT_LT(child[i - 1]->SymbolName.GetIndex(), child[i]->SymbolName.GetIndex());
	}
	for (const char *name : names)
	{
		PSymbol *sym = child.FindSymbol(name, false);
		ASSERT_NE(sym, nullptr) << name;
		EXPECT_STREQ(sym->SymbolName.GetChars(), name);
	}
	EXPECT_EQ(child.FindSymbol("TypeTestSymA", false), nullptr);
	EXPECT_EQ(child.FindSymbol("TypeTestSymA", true), inParent);
	EXPECT_EQ(child.FindSymbol("TypeTestSymZ", true), nullptr);
}

TEST_F(ClassRegistry, DumpClassesDrawsTheTreeUnderTheNamedClass)
{
	FString out = Capture(PClass::DumpClasses, { "dumpclasses", "TypeTree" });
	FString expected;
	// Children are put at the front of their parent's list: the later visit prints first.
	expected.Format("  TypeTree\n    TypeTreeKidB\n    TypeTreeKidA\n3 classes shown, %u omitted\n",
		PClass::m_Types.Size() - 3);
	EXPECT_STREQ(out.GetChars(), expected.GetChars());

	out = Capture(PClass::DumpClasses, { "dumpclasses", "NoSuchClassHere" });
	EXPECT_STREQ(out.GetChars(), "Class 'NoSuchClassHere' not found\n");

	// With no class named, the listing starts at the root, so Object comes first and nothing is
	// omitted.
	out = Capture(PClass::DumpClasses, { "dumpclasses" });
	EXPECT_EQ(out.IndexOf("  Object\n"), 0);
	expected.Format("%u classes shown, 0 omitted\n", PClass::m_Types.Size());
	EXPECT_NE(out.IndexOf(expected), -1) << out.GetChars();
}

TEST_F(ClassRegistry, DumpCommandsRunFromCommandText)
{
	testsupport::ScopedStartedConsole started;
	// The direct call gives the expected text for the same command run from the console. No class
	// may be made between the two, or the omitted count would differ.
	FString classes = Capture(PClass::DumpClasses, { "dumpclasses", "TypeTree" });
	EXPECT_EQ(testsupport::RunConsole("dumpclasses TypeTree"), classes.GetChars());
	FString actors = Capture(DObject::DumpActors, { "dumpactors" });
	EXPECT_EQ(testsupport::RunConsole("dumpactors"), actors.GetChars());
}

TEST_F(ClassRegistry, DumpClassesOfActorLeavesOutClassesSharingItsActorInfo)
{
	InstallFakeActorInfo();
	PClass *actor = const_cast<PClass *>(PClass::FindClass("Actor"));
	if (actor == nullptr)
	{
		PClass *base = RUNTIME_CLASS(DTypeTestPlain);
		if (base->ActorInfo == nullptr)
		{
			base->InitializeActorInfo();
		}
		actor = base->CreateDerivedClass("Actor", base->Size);
	}
	else if (actor->ActorInfo == nullptr)
	{
		// The program's own actor class, before any definition gave it information.
		actor->InitializeActorInfo();
	}
	actor->CreateDerivedClass("TypeTestOwnInfo", actor->Size);
	PClass *shared = actor->CreateDerivedClass("TypeTestSharedInfo", actor->Size);
	FActorInfo *sharedInfo = shared->ActorInfo;
	// Makes the child look like a class without information of its own by pointing it at Actor's.
	// Its own pointer is kept in sharedInfo and put back at the end, so that two classes are not
	// left owning one record. The checks in between use EXPECT, which carries on after a failure,
	// so the restoring line is still reached.
	shared->ActorInfo = actor->ActorInfo;

	FString out = Capture(PClass::DumpClasses, { "dumpclasses", "actor" });
	EXPECT_NE(out.IndexOf("    TypeTestOwnInfo\n"), -1) << out.GetChars();
	EXPECT_EQ(out.IndexOf("TypeTestSharedInfo"), -1) << out.GetChars();

	// The extra argument makes the listing include the classes that the plain form leaves out.
	out = Capture(PClass::DumpClasses, { "dumpclasses", "Actor", "ALL" });
	EXPECT_NE(out.IndexOf("    TypeTestSharedInfo\n"), -1) << out.GetChars();

	shared->ActorInfo = sharedInfo;
}

TEST_F(ClassRegistry, DumpActorsPrintsOneLinePerClass)
{
	InstallFakeActorInfo();
	PClass *base = RUNTIME_CLASS(DTypeTestMore);
	if (base->ActorInfo == nullptr)
	{
		base->InitializeActorInfo();
	}
	base->ActorInfo->EdNum = 3004;
	// 70000 does not fit in 16 bits: 70000 - 65536 = 4464, the number expected in the line below.
	base->ActorInfo->SpawnID = 70000;	// shown as unsigned 16-bit
	base->ActorInfo->GameFilter = 15;
	// The Source column shows the string stored under this key.
	base->Meta.SetMetaString(0x83009, "tarvel.pk3:actors/test.txt");

	FString out = Capture(DObject::DumpActors, { "dumpactors" });
	FString header;
	header.Format("%u object class types total\nActor\tEd Num\tSpawnID\tFilter\tSource\n", PClass::m_Types.Size());
	EXPECT_EQ(out.IndexOf(header), 0) << out.GetChars();
	EXPECT_NE(out.IndexOf("\nTypeTestMore\t3004\t4464\t15:NotPlim\ttarvel.pk3:actors/test.txt\n"), -1) << out.GetChars();
	EXPECT_NE(out.IndexOf("\nThinker\tn/a\tn/a\tn/a\tEngine (not an actor type)\n"), -1);
	int lines = 0;
	for (unsigned int i = 0; i < out.Len(); ++i)
	{
		lines += out[i] == '\n';
	}
	// One line for each class, plus the total line and the column headings.
	EXPECT_EQ(unsigned(lines), PClass::m_Types.Size() + 2);
}

// Last: it drops every run-time class and registers the native ones again.
TEST_F(ClassRegistry, ClearRuntimeDataKeepsOnlyTheNativeClasses)
{
	InstallFakeActorInfo();
	PClass *base = RUNTIME_CLASS(DTypeTestMore);
	if (base->ActorInfo == nullptr)
	{
		base->InitializeActorInfo();
	}
	// One finished class and one placeholder, since both kinds must be gone afterwards.
	base->CreateDerivedClass("TypeTestDoomed", base->Size);
	RUNTIME_CLASS(DTypeTestBase)->FindClassTentative("TypeTestAlsoDoomed");
	// Shared flat lists must be freed once each (the sanitizer build checks).
	RUNTIME_CLASS(DTypeTestMore)->BuildFlatPointers();
	RUNTIME_CLASS(DTypeTestShare)->BuildFlatPointers();
	WORD thinkerIndex = RUNTIME_CLASS(DThinker)->ClassIndex;

	PClass::ClearRuntimeData();

	EXPECT_FALSE(PClass::bShutdown);
	EXPECT_EQ(PClass::m_RuntimeActors.Size(), 0u);
	EXPECT_EQ(PClass::FindClass("TypeTestDoomed"), nullptr);
	EXPECT_EQ(PClass::FindClass("TypeTestAlsoDoomed"), nullptr);
	EXPECT_EQ(PClass::FindClass("Thinker"), RUNTIME_CLASS(DThinker));
	// The native classes are registered again in the same byte order, so each gets back the index
	// it had.
	EXPECT_EQ(RUNTIME_CLASS(DThinker)->ClassIndex, thinkerIndex);
	// The native record itself survives and base stays usable, but the data attached at run time
	// has been released and its pointers cleared.
	EXPECT_EQ(base->ActorInfo, nullptr);
	EXPECT_EQ(base->Defaults, nullptr);
	EXPECT_EQ(base->FlatPointers, nullptr);
	for (unsigned int i = 0; i < PClass::m_Types.Size(); ++i)
	{
		EXPECT_FALSE(PClass::m_Types[i]->bRuntimeClass) << PClass::m_Types[i]->TypeName.GetChars();
	}
	// The lists can be built afresh after the restart. Entry 2 is Third, behind the two offsets
	// inherited from DTypeTestBase.
	base->BuildFlatPointers();
	EXPECT_EQ(base->FlatPointers[2], DTypeTestMore::PointerOffsets[0]);
}

// A class index has 16 bits: once 65536 records exist, no further class is made, so no two
// classes share an index (and the savegame entry it numbers). Runs last and restarts the registry.
TEST_F(ClassRegistry, NoClassIsMadePastTheLastClassIndex)
{
	InstallFakeActorInfo();
	PClass *base = RUNTIME_CLASS(DTypeTestShare);
	if (base->ActorInfo == nullptr)
	{
		base->InitializeActorInfo();
	}
	FString name;
	// The loop ends on the number of records, not on i, because the native classes already take up
	// part of the 65536.
	for (unsigned int i = 0; PClass::m_Types.Size() < 0x10000; ++i)
	{
		name.Format("TypeTestFiller%u", i);
		base->FindClassTentative(name.GetChars());
	}
	// 0xFFFF is the highest value a 16-bit index can hold; one more record would wrap round to 0,
	// the index of the first class.
	EXPECT_EQ(PClass::m_Types.Last()->ClassIndex, 0xFFFF);

	// Each row: a way of making one more class.
	struct { const char *what; PClass *(*make)(PClass *); } cases[] = {
		{ "placeholder", [](PClass *p) { return p->FindClassTentative("TypeTestOneTooMany"); } },
		{ "derived class", [](PClass *p) { return p->CreateDerivedClass("TypeTestOneTooMany", p->Size); } },
	};
	for (const auto &c : cases)
	{
		try
		{
			c.make(base);
			// Unlike FAIL, this does not leave the test, so the second row is still tried.
			ADD_FAILURE() << c.what << ": no error";
		}
		catch (CRecoverableError &err)
		{
			EXPECT_STREQ(err.GetMessage(), "Cannot define class 'TypeTestOneTooMany': there are already 65536 classes.") << c.what;
		}
		// A refused class leaves nothing behind, neither a record nor a name that can be found as
		// a class.
		EXPECT_EQ(PClass::m_Types.Size(), 0x10000u) << c.what;
		EXPECT_EQ(PClass::FindClass("TypeTestOneTooMany"), nullptr) << c.what;
	}
	// A placeholder is still defined in place: it needs no new record.
	PClass *filler = PClass::m_Types.Last();
	EXPECT_EQ(base->CreateDerivedClass(filler->TypeName, base->Size), filler);

	// Empties the full registry, so that later tests in this process can make classes again.
	PClass::ClearRuntimeData();
}
